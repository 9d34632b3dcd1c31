#pragma once

// A text field that offers suggestions while the user types (city lookup, country
// search). The owner supplies the look-up as a coroutine; the field decides when to ask:
//  - every change of the text, and every cursor move, restarts a wait of debounceMs
//    (300 ms); a query (the trimmed text) shorter than minimumQueryLength (2) sends
//    nothing and clears the suggestions;
//  - when the wait ends, the look-up runs; its answer is kept only while the trimmed text
//    still equals its query (an answer for an older query is dropped). A failed look-up
//    keeps the previous suggestions and goes to the debug log;
//  - the suggestions open in a list below the field (at most 190 px high) while the field
//    has focus; 160 ms after the field loses focus they are cleared unless the focus came
//    back, so that a press on a suggestion still lands;
//  - choosing a suggestion (click, or arrow keys and Return) writes its title into the
//    field, emits selected(), takes the focus away and clears the list. The new text
//    starts a look-up like any change; its answer is kept, shown once focus returns.
//
//   auto *city = new AutocompleteField(tr("Origin city"));
//   city->setIdleIcon("location_city");
//   city->setLookup([state](QString q) -> QCoro::Task<QList<AutocompleteSuggestion>> { ... });
//   connect(city, &AutocompleteField::selected, this, &Dialog::setOrigin);

#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>

class CircularProgress;
class Icon;
class TextField;
class SuggestionPopup;

struct AutocompleteSuggestion
{
    QString title;    // written into the field when chosen
    QString subtitle; // second line (a country name), may be empty
    QVariant value;   // the owner's record
};
Q_DECLARE_METATYPE(AutocompleteSuggestion)

class AutocompleteField : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kBlurClearMs = 160;
    static constexpr int kMinimumQueryLength = 2;
    static constexpr int kPopupMaxHeight = 190;

    using Lookup = std::function<QCoro::Task<QList<AutocompleteSuggestion>>(QString query)>;

    explicit AutocompleteField(const QString &label = {}, QWidget *parent = nullptr);
    ~AutocompleteField() override;

    void setLookup(Lookup lookup) { _lookup = std::move(lookup); }
    void setClock(KitClock *clock);
    void setDebounceMs(int ms) { _debounceMs = ms; }
    void setBlurClearMs(int ms) { _blurClearMs = ms; }
    void setMinimumQueryLength(int length) { _minimumLength = length; }
    // The icon at the field's end while no look-up runs, and the icon of each row.
    void setIdleIcon(const QString &name);
    void setSuggestionIcon(const QString &name);

    TextField *textField() const { return _field; }
    QString text() const;
    void setText(const QString &text);

    QList<AutocompleteSuggestion> suggestions() const { return _results; }
    bool isLoading() const { return _running > 0; }
    bool isPopupVisible() const;
    // The list's row in keyboard focus, -1 for none.
    int highlightedRow() const { return _highlight; }
    // Chooses suggestion `index` as a click on its row does.
    void choose(int index);

    QSize sizeHint() const override;

signals:
    void selected(const AutocompleteSuggestion &suggestion);
    // A look-up starts for this query (after the wait).
    void lookupStarted(const QString &query);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void _search();
    QCoro::Task<void> _run(QString query);
    void _setResults(QList<AutocompleteSuggestion> results);
    void _onFocusChanged(bool focused);
    void _updatePopup();
    void _updateBusy();
    void _setHighlight(int row);

    TextField *_field;
    CircularProgress *_spinner;
    Icon *_icon;
    QPointer<SuggestionPopup> _popup;
    QPointer<QWidget> _popupWindow;
    Lookup _lookup;
    KitTimer _debounce{this};
    KitTimer _blur{this};
    int _debounceMs = kDebounceMs;
    int _blurClearMs = kBlurClearMs;
    int _minimumLength = kMinimumQueryLength;
    QString _rowIcon = QStringLiteral("location_on");
    QList<AutocompleteSuggestion> _results;
    int _running = 0;
    int _highlight = -1;
};
