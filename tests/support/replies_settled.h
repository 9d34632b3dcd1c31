#pragma once

#include "core/api/api_client.h"
#include "support/test_support.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <functional>

namespace TestSupport {

// Every reply of the client's network manager has ended and what they posted has run. Qt
// sends nothing more for a reply that has ended (its own resend of a request happens inside
// the reply), so from then on the stand-in's log tells how often a request arrived.
inline bool repliesSettled(const QNetworkAccessManager *manager)
{
    if (!drainPostedEvents()) {
        return false;
    }
    const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
    return std::all_of(replies.begin(), replies.end(),
                       [](const QNetworkReply *r) { return r->isFinished(); }) &&
           drainPostedEvents();
}

// Every request of the client has been answered and what it answered has been read, the
// changes its callers made on it included. A reply ends before its answer is read: a large
// answer is read on a worker thread, and the answers after it wait for it.
inline bool answersSettled(const ApiClient &api)
{
    return repliesSettled(api.client()) && api.answersInReading() == 0 && drainPostedEvents();
}

// Waits until answersSettled(api) and `also()` hold at once. The answers of a step come one
// after another, and on a crowded machine all of them together take many times as long as
// on an idle one: the wait gives up only once `quietMs` passed in which no reply of the client
// ended and no answer was read, however long they all take.
inline bool waitForAnswers(const ApiClient &api, const std::function<bool()> &also, int quietMs)
{
    int ended = 0;
    const QMetaObject::Connection counting = QObject::connect(
        api.client(), &QNetworkAccessManager::finished, [&ended](QNetworkReply *) { ++ended; });
    std::pair<int, int> seen{ended, api.answersInReading()};
    QDeadlineTimer quiet(quietMs);
    const auto settledOrStalled = [&] {
        if (answersSettled(api) && also()) {
            return true;
        }
        const std::pair<int, int> now{ended, api.answersInReading()};
        if (now != seen) {
            seen = now;
            quiet.setRemainingTime(quietMs);
        }
        return quiet.hasExpired();
    };
    // The outer bound only ends a wait whose answers never stop coming.
    QTRY_LOOP_IMPL_PUBLIC(settledOrStalled(), 30 * quietMs);
    QObject::disconnect(counting);
    return answersSettled(api) && also();
}

// No reply of the manager to `path` (the URL's path, "/api/chats/7/messages") is still
// running: a request to it has gone as often as it ever will, whatever else the client is
// still asking meanwhile.
inline bool repliesToPathEnded(const QNetworkAccessManager *manager, const QString &path)
{
    if (!drainPostedEvents()) {
        return false;
    }
    const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
    return std::none_of(replies.begin(), replies.end(), [&path](const QNetworkReply *r) {
        return !r->isFinished() && r->url().path() == path;
    });
}

} // namespace TestSupport
