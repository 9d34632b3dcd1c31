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

} // namespace TestSupport
