/*
 * Feeds a text field's suggestions from the store's city search and turns the picked suggestion
 * back into a city. The whole LocationOption travels inside each suggestion as a QVariant, so a
 * choice needs no second lookup.
 */
#include "features/posts/city_autocomplete.h"

#include "core/state/app_state.h"
#include "features/posts/post_forms.h"
#include "ui/text_field.h"

#include <QPointer>

namespace {

// The store is held by QPointer and the query by value, because the coroutine can outlive the
// caller's arguments. If the store has gone before the lookup starts, the answer is an empty list.
QCoro::Task<QList<AutocompleteSuggestion>> lookUpCities(QPointer<AppState> state, QString query)
{
    if (!state) {
        co_return QList<AutocompleteSuggestion>();
    }
    QCoro::Task<QList<LocationOption>> request = state->searchCities(query);
    const QList<LocationOption> cities = co_await std::move(request);
    QList<AutocompleteSuggestion> out;
    out.reserve(cities.size());
    for (const LocationOption &city : cities) {
        out.append({city.name, city.countryName, QVariant::fromValue(city)});
    }
    co_return out;
}

} // namespace

CityAutocomplete::CityAutocomplete(AppState &state, const QString &label, QWidget *parent)
    : AutocompleteField(label, parent)
{
    setFixedWidth(kWidth);
    setIdleIcon(QStringLiteral("location_city"));
    setSuggestionIcon(QStringLiteral("location_on"));
    QPointer<AppState> store(&state);
    setLookup([store](QString query) { return lookUpCities(store, std::move(query)); });
    connect(this, &AutocompleteField::selected, this,
            [this](const AutocompleteSuggestion &suggestion) {
                emit citySelected(suggestion.value.value<LocationOption>());
            });
    connect(textField(), &TextField::textEdited, this, &CityAutocomplete::cityTextEdited);
}

#include "moc_city_autocomplete.cpp"
