/*
 * Gives the system's current time and zone through one shared Clock, and a ManualClock's start
 * converted to its own zone.
 */
#include "core/clock.h"

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

QTimeZone Clock::timeZone() const
{
    return QTimeZone::systemTimeZone();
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
