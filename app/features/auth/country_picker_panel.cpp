/*
 * Shows a searchable list of countries and closes its overlay with the one that is clicked. The
 * search text is turned into _shown, the filtered list, and a virtual list draws its rows from
 * that through the callbacks in _rows. Row widgets are bound to countries as needed, so a row
 * carries its country's code as a property and a click looks the country up again. The callbacks
 * read _shown directly, which means it must be updated before the list is reloaded.
 */
#include "features/auth/country_picker_panel.h"

#include "features/auth/flag_emoji.h"
#include "ui/control.h"
#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kPadding = 20;

// One country: flag, name over code, and at the end a check for the chosen country or
// the dial code.
class CountryRow : public Control
{
public:
    explicit CountryRow(QWidget *parent) : Control(parent)
    {
        setObjectName(QStringLiteral("countryRow"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(CountryPickerPanel::kRowHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(12);
        _flag = new FlagEmoji(22, this);
        row->addWidget(_flag);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        _name = new TextLabel({}, TextRole::bodyLarge, ColorRole::onSurface, this);
        _name->setObjectName(QStringLiteral("countryRowName"));
        _name->setWeight(800);
        _name->setElided(true);
        texts->addWidget(_name);
        _code = new TextLabel({}, TextRole::bodySmall, ColorRole::onSurfaceVariant, this);
        _code->setObjectName(QStringLiteral("countryRowCode"));
        texts->addWidget(_code);
        row->addLayout(texts, 1);
        _check = new Icon(QStringLiteral("check"), 22, ColorRole::primary, this);
        _check->setObjectName(QStringLiteral("countryRowCheck"));
        _check->setColor(CountryPickerPanel::kSelectedGreen);
        row->addWidget(_check);
        _dial = new TextLabel({}, TextRole::bodyLarge, ColorRole::onSurface, this);
        _dial->setObjectName(QStringLiteral("countryRowDialCode"));
        _dial->setWeight(800);
        _dial->setColor(CountryPickerPanel::kMutedGrey);
        row->addWidget(_dial);
    }

    // Can run many times on one widget, so it sets every visible part, including those an earlier
    // country left behind. The code is stored as a property for the click handler. Check mark and
    // dial code share the end of the row, and exactly one of them is visible.
    void bind(const DialCountry &country, bool selected)
    {
        setProperty("iso2", country.iso2);
        _flag->setFlag(country.flagEmoji());
        _name->setText(country.name);
        _code->setText(country.iso2);
        _check->setVisible(selected);
        _dial->setVisible(!selected);
        _dial->setText(country.dialCode);
        setAccessibleName(country.name + QLatin1Char(' ') + country.dialCode);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the rounded highlight of the interaction state is painted here; the labels are
        // child widgets and draw themselves. At zero opacity there is nothing to draw.
        if (stateOpacity() <= 0) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors().onSurface, stateOpacity()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    FlagEmoji *_flag;
    TextLabel *_name;
    TextLabel *_code;
    Icon *_check;
    TextLabel *_dial;
};

} // namespace

CountryPickerPanel::CountryPickerPanel(QList<DialCountry> countries,
                                       std::optional<DialCountry> selected, QWidget *parent)
    : ThemedWidget(parent), _countries(std::move(countries)), _selected(std::move(selected))
{
    setObjectName(QStringLiteral("countryPickerPanel"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    // The column keeps its maximum width even if the panel itself is made wider.
    column->setMaximumWidth(kMaxWidth);
    outer->addWidget(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kPadding, kPadding, kPadding, 12);
    layout->setSpacing(12);

    _search = new TextField({}, column);
    _search->setObjectName(QStringLiteral("countrySearchField"));
    _search->setHint(QStringLiteral("Search country or code"));
    _search->setPrefixIcon(QStringLiteral("search"));
    layout->addWidget(_search);
    connect(_search, &TextField::textChanged, this, &CountryPickerPanel::_filter);

    _rows.count = [this] { return int(_shown.size()); };
    // Identifies a row by its content, not its position, so a country keeps its id when filtering
    // moves it, for example "XK:Kosovo" at row 90 or row 0.
    _rows.id = [this](int row) {
        return _shown.at(row).iso2 + QLatin1Char(':') + _shown.at(row).name;
    };
    _rows.create = [](int, QWidget *parent) -> QWidget * {
        auto *row = new CountryRow(parent);
        return row;
    };
    _rows.bind = [this](QWidget *widget, int row) {
        // The cast relies on create above, which returns nothing but CountryRow widgets.
        auto *countryRow = static_cast<CountryRow *>(widget);
        const DialCountry &country = _shown.at(row);
        countryRow->bind(country, _selected && _selected->iso2 == country.iso2);
        // Removes the connection of an earlier bind. Without this, a row bound three times would
        // call choose three times on one click.
        countryRow->disconnect(this);
        connect(countryRow, &Control::clicked, this, [this, countryRow] {
            // Looked up at click time, because _filter may have replaced _shown since the row was
            // bound and a reference or row number kept from then could be stale.
            const QString iso2 = countryRow->property("iso2").toString();
            for (const DialCountry &c : std::as_const(_shown)) {
                if (c.iso2 == iso2) {
                    choose(c);
                    return;
                }
            }
        });
    };
    _rows.estimate = [](int) { return kRowHeight; };
    _list = new VirtualList(column);
    _list->setObjectName(QStringLiteral("countryList"));
    _list->setAdapter(&_rows);
    layout->addWidget(_list, 1);

    _empty = new TextLabel(QStringLiteral("No countries found"), TextRole::bodyLarge,
                           ColorRole::onSurfaceVariant, column);
    _empty->setObjectName(QStringLiteral("noCountriesFound"));
    _empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(_empty, 1);
    // The first, empty query fills _shown and sets which of list and notice is visible. It comes
    // last because _filter uses both widgets.
    _filter({});
}

// Runs on each change of the search text. The list and the "No countries found" notice occupy the
// same place, and one of them is always hidden.
void CountryPickerPanel::_filter(const QString &query)
{
    _shown = DialCountries::search(_countries, query);
    _list->reload();
    _list->setVisible(!_shown.isEmpty());
    _empty->setVisible(_shown.isEmpty());
}

// The country travels to the opener as the overlay's result, wrapped in a QVariant. Outside an
// overlay there is no entry to close, and the call does nothing.
void CountryPickerPanel::choose(const DialCountry &country)
{
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->close(QVariant::fromValue(country));
    }
}

// The height follows the full country list, not the filtered one, so typing does not change it.
// The fixed parts add up to 100: with 2 countries it asks for 100 plus 3 rows, the minimum. The
// result is capped at a share of the window's height, taken as 900 while the panel has no window
// around it.
QSize CountryPickerPanel::sizeHint() const
{
    const QWidget *frame = window();
    const int windowHeight = frame && frame != this ? frame->height() : 900;
    const int content =
        kPadding + 56 + 12 + int(std::max<qsizetype>(_countries.size(), 3)) * kRowHeight + 12;
    return QSize(kMaxWidth, std::min(content, int(windowHeight * kMaxHeightShare)));
}

QSize CountryPickerPanel::minimumSizeHint() const
{
    return QSize(240, 200);
}

void CountryPickerPanel::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Focused when it opens, once the overlay has placed it.
    QTimer::singleShot(0, this, [this] { _search->focusEditor(); });
}

#include "moc_country_picker_panel.cpp"
