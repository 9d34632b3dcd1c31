#pragma once

// A Material date picker as dialog content: a headline with the chosen day, a month view
// with arrows (and a year menu on the month label), and Cancel / OK. Only days within
// [first, last] can be chosen; the initial day is clamped into that range (a range whose
// first day lies after its last counts as the first day alone). Its own texts, month and
// day names are those of the app's language.
//
//   const std::optional<QDate> day = co_await DatePickerDialog::pick(this, initial, first, last);

#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

class Button;
class IconButton;
class TextLabel;
class DayGrid;

// Texts a caller gives the picker instead of its own (empty: the kit's, in the app's
// language).
struct DatePickerTexts
{
    QString title;
    QString cancel;
    QString confirm;
};

class DatePickerDialog : public ThemedWidget
{
    Q_OBJECT
public:
    using Texts = DatePickerTexts;

    DatePickerDialog(const QDate &initial, const QDate &first, const QDate &last,
                     const Texts &texts = Texts(), QWidget *parent = nullptr);

    // Clamps a day into [first, last]; when first > last the result is first.
    static QDate clampDate(const QDate &day, const QDate &first, const QDate &last);

    QDate firstDate() const { return _first; }
    QDate lastDate() const { return _last; }
    QDate selectedDate() const { return _selected; }
    // Ignored for days outside the range.
    bool setSelectedDate(const QDate &day);
    bool isSelectable(const QDate &day) const;
    // The month shown (its first day); kept within the range's months.
    QDate shownMonth() const { return _month; }
    void showMonth(int year, int month);
    void showNextMonth() { showMonth(_month.addMonths(1).year(), _month.addMonths(1).month()); }
    void showPreviousMonth()
    {
        showMonth(_month.addMonths(-1).year(), _month.addMonths(-1).month());
    }

    // The weekday letters over the days, Monday first, in the app's language.
    static QStringList weekdayLetters();
    // A day as assistive technologies read it ("Thursday, 17 December 2026").
    static QString spokenDate(const QDate &day);

    // The grid of days (assistive technologies see its days as its parts) and where a day of
    // the shown month lies in it.
    QWidget *dayGrid() const;
    QRect dayRect(const QDate &day) const;

    // Closes the dialog with the chosen day (as OK does).
    void accept();

    static QCoro::Task<std::optional<QDate>> pick(QWidget *context, const QDate &initial,
                                                  const QDate &first, const QDate &last,
                                                  const Texts &texts = Texts());

    QSize sizeHint() const override;

signals:
    void selectedDateChanged(const QDate &day);

private:
    void _refresh();
    void _chooseYear();

    QDate _first;
    QDate _last;
    QDate _selected;
    QDate _month;
    TextLabel *_headline;
    Button *_monthButton;
    IconButton *_previous;
    IconButton *_next;
    DayGrid *_grid;
};
