#pragma once

// A Material 24-hour time picker as dialog content: hour and minute fields over a clock
// dial (hours 00–11 on the outer ring, 12–23 on the inner ring; minutes in steps of one,
// labelled every five), with Cancel / OK. An optional range [minimum, maximum] greys
// out the hours and minutes outside it; the chosen time always stays inside.
//
//   const std::optional<QTime> at = co_await TimePickerDialog::pick(this, QTime(9, 0));

#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <optional>

class ClockDial;
class TimeSegment;

// Texts a caller gives the picker instead of its own (empty: the kit's, in the app's
// language).
struct TimePickerTexts
{
    QString title;
    QString cancel;
    QString confirm;
};

class TimePickerDialog : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Mode { hours, minutes };
    using Texts = TimePickerTexts;

    explicit TimePickerDialog(const QTime &initial, const Texts &texts = Texts(),
                              QWidget *parent = nullptr);

    // Limits the choice (both ends included); invalid times leave that end open.
    void setRange(const QTime &minimum, const QTime &maximum);
    bool isAllowed(const QTime &time) const;
    bool isHourAllowed(int hour) const;

    QTime selectedTime() const { return _time; }
    // Out-of-range times are clamped into the range.
    void setSelectedTime(const QTime &time);
    void setHour(int hour);
    void setMinute(int minute);
    Mode mode() const { return _mode; }
    void setMode(Mode mode);

    void accept();

    static QCoro::Task<std::optional<QTime>> pick(QWidget *context, const QTime &initial,
                                                  const QTime &minimum = {},
                                                  const QTime &maximum = {},
                                                  const Texts &texts = Texts());

signals:
    void selectedTimeChanged(const QTime &time);

private:
    QTime _clamp(const QTime &time) const;
    void _refresh();

    QTime _time;
    QTime _min;
    QTime _max;
    Mode _mode = Mode::hours;
    TimeSegment *_hourField;
    TimeSegment *_minuteField;
    ClockDial *_dial;
};
