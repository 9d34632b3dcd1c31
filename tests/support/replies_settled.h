#pragma once

#include "support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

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
