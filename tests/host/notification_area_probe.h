#pragma once

#include "host/platform/notification_area_watch.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

// A notification-area watch whose question the test answers: how often it was asked, and how
// often it passed a change on.
struct NotificationAreaProbe
{
    explicit NotificationAreaProbe(bool initialAnswer) : answer(initialAnswer) {}

    // Nothing of the watch runs while nothing happens.
    bool keepsNoTimer()
    {
        return watch.findChildren<QTimer *>().isEmpty() &&
               QAbstractEventDispatcher::instance()->registeredTimers(&watch).isEmpty();
    }

    bool answer;
    int asked = 0;
    int changes = 0;
    NotificationAreaWatch watch{[this] {
                                    ++asked;
                                    return answer;
                                },
                                [this] { ++changes; }};
};
