#include "base/clock.h"

#include <QElapsedTimer>

QDateTime Clock::now() const
{
    // Through the zone kept below: the local time of the C library reads the zone's file
    // again on every call, a file system look-up for each time shown.
    return QDateTime::currentDateTimeUtc().toTimeZone(timeZone());
}

QTimeZone Clock::timeZone() const
{
    // The system's zone is read from disk: once a second at most (per thread), not once per
    // time shown, so that a list of a thousand times reads it once, and a change of the
    // system's zone still shows a second later.
    thread_local QTimeZone zone;
    thread_local QElapsedTimer age;
    if (!age.isValid() || age.elapsed() >= 1000) {
        zone = QTimeZone::systemTimeZone();
        age.start();
    }
    return zone;
}

Clock *Clock::system()
{
    static Clock clock;
    return &clock;
}

ManualClock::ManualClock(QDateTime start, QTimeZone zone)
    : _now(start.toTimeZone(zone)), _zone(std::move(zone))
{
}
