#pragma once

// The one source of the current time. The store reads the time through a Clock so that
// tests can fix it; delays still go through QTimer.

#include <QDateTime>
#include <QTimeZone>

class Clock
{
public:
    virtual ~Clock() = default;
    // The current moment in the local time zone.
    virtual QDateTime now() const;
    virtual QTimeZone timeZone() const;

    // The process-wide clock of the system.
    static Clock *system();
};

// A clock that stands still until a test moves it.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start, QTimeZone zone = QTimeZone::systemTimeZone());
    QDateTime now() const override { return _now; }
    QTimeZone timeZone() const override { return _zone; }

    void set(QDateTime moment) { _now = moment.toTimeZone(_zone); }
    void advance(qint64 ms) { _now = _now.addMSecs(ms); }

private:
    QDateTime _now;
    QTimeZone _zone;
};
