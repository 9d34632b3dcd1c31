// The inbox: read marks that the server may not know yet, new entries it may not show yet.
//
// Marking an entry read shows it read at once and sends the mark. An inbox answer can still
// arrive afterwards from a request the server answered before the mark: without care it
// would show the entry unread again, although the mark went through. Each mark is kept with
// the time (a counter) it was made and the time its request was answered; an answer to a
// request sent before that is overlaid with the mark. Once an answer to a request sent after
// the confirmation arrives, the server's word stands and the mark is forgotten. A mark the
// server refused is dropped at once; its caller reloads the inbox.
//
// New entries that the realtime client brings meet the same race the other way round: an
// answer read before the entry was stored comes after its event. Each is kept with the time
// it came and laid over the answers to requests sent before that.

#include "base/clock.h"
#include "core/state/app_state.h"

namespace {

// Read times set on this device: local time, no zone designator.
QString localIsoText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// Sent also for an entry that was read already: the server may not know it yet. An id that
// makes no path fails the task as the request would.
QCoro::Task<void> postNotificationRead(ApiClient *api, QString notificationId)
{
    const QString path = QStringLiteral("/notifications/") +
                         ApiClient::pathSegment(notificationId) + QStringLiteral("/read");
    QCoro::Task<Json::Object> request = api->post(path, Json::Object());
    co_await std::move(request);
}

} // namespace

QCoro::Task<void> AppState::refreshInbox()
{
    const Epoch epoch = _epochNow();
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("50")}};
    const quint64 sentAt = _inboxRequestSent();
    QCoro::Task<Json::Object> request = _api->get(QStringLiteral("/notifications"), query);
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    _applyInboxAnswer(reply, Json::recordList<AppNotification>(reply, "data"), sentAt);
    notify();
}

bool AppState::_markLocalNotificationRead(const QString &notificationId)
{
    const QList<AppNotification> &items = _notifications.items;
    qsizetype found = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == notificationId) {
            found = i;
            break;
        }
    }
    if (found < 0 || items.at(found).readAt) {
        return false;
    }
    QList<AppNotification> next = items;
    next[found] = items.at(found).copyWith(localIsoText(_clock->now()));
    _noteInboxMark(notificationId);
    if (_unreadNotificationCount > 0) {
        --_unreadNotificationCount;
    } else {
        _unreadNotificationCount = 0;
        for (const AppNotification &n : std::as_const(next)) {
            _unreadNotificationCount += n.readAt ? 0 : 1;
        }
    }
    _notifications.assign(std::move(next));
    notify();
    return true;
}

bool AppState::_markAllLocalNotificationsRead(QStringList &marked)
{
    bool anyUnread = false;
    for (const AppNotification &n : std::as_const(_notifications.items)) {
        anyUnread = anyUnread || !n.readAt;
    }
    if (!anyUnread && _unreadNotificationCount == 0) {
        return false;
    }
    if (anyUnread) {
        const QString readAt = localIsoText(_clock->now());
        QList<AppNotification> next;
        next.reserve(_notifications.items.size());
        for (const AppNotification &n : std::as_const(_notifications.items)) {
            if (!n.readAt) {
                _noteInboxMark(n.id);
                marked.append(n.id);
            }
            next.append(n.readAt ? n : n.copyWith(readAt));
        }
        _notifications.assign(std::move(next));
    }
    _unreadNotificationCount = 0;
    notify();
    return true;
}

QCoro::Task<void> AppState::markNotificationRead(QString notificationId)
{
    const Epoch epoch = _epochNow();
    const bool markedLocally = _markLocalNotificationRead(notificationId);
    QCoro::Task<void> request = postNotificationRead(_api, notificationId);
    const Outcome<void> sent = co_await attempt(this, std::move(request));
    if (_stale(epoch)) {
        sent.rethrow();
        co_return;
    }
    if (!sent.failed()) {
        _confirmInboxMarks({notificationId});
        co_return;
    }
    _dropInboxMarks({notificationId});
    if (markedLocally) {
        // The server's read state replaces the optimistic mark; a failure of this refresh
        // is what the caller gets.
        QCoro::Task<void> refresh = refreshInbox();
        co_await std::move(refresh);
    }
    sent.rethrow();
}

QCoro::Task<void> AppState::markAllNotificationsRead()
{
    const Epoch epoch = _epochNow();
    QStringList marked;
    const bool markedLocally = _markAllLocalNotificationsRead(marked);
    QCoro::Task<Json::Object> request =
        _api->post(QStringLiteral("/notifications/read-all"), Json::Object());
    const Outcome<Json::Object> sent = co_await attempt(this, std::move(request));
    if (_stale(epoch)) {
        sent.rethrow();
        co_return;
    }
    if (!sent.failed()) {
        _confirmInboxMarks(marked);
        co_return;
    }
    _dropInboxMarks(marked);
    if (markedLocally) {
        QCoro::Task<void> refresh = refreshInbox();
        co_await std::move(refresh);
    }
    sent.rethrow();
}

void AppState::_noteInboxMark(const QString &notificationId)
{
    _inboxMarks.insert(notificationId, InboxMark{++_inboxClock, std::nullopt});
}

void AppState::_confirmInboxMarks(const QStringList &notificationIds)
{
    const quint64 now = ++_inboxClock;
    for (const QString &id : notificationIds) {
        const auto mark = _inboxMarks.find(id);
        if (mark != _inboxMarks.end() && !mark->confirmedAt) {
            mark->confirmedAt = now;
        }
    }
}

void AppState::_dropInboxMarks(const QStringList &notificationIds)
{
    for (const QString &id : notificationIds) {
        _inboxMarks.remove(id);
    }
}

void AppState::_noteLiveNotification(const AppNotification &notification)
{
    _liveNotifications.removeIf(
        [&](const LiveNotification &live) { return live.notification.id == notification.id; });
    _liveNotifications.append(LiveNotification{++_inboxClock, notification});
}

void AppState::_applyInboxAnswer(const Json::Object &reply, QList<AppNotification> items,
                                 quint64 sentAt)
{
    qint64 unread = 0;
    if (const Json::Object *meta = Json::nestedObject(reply, "meta")) {
        if (const Json::Value *count = Json::find(*meta, "unread_count")) {
            unread = Json::parseInteger(Json::textFormUtf8(*count)).value_or(0);
        }
    }
    // What came live after the request was sent and the answer does not hold yet stays on
    // top, counted; an answer to a request sent after it came is the server's word.
    for (const LiveNotification &live : std::as_const(_liveNotifications)) {
        const bool held = std::any_of(items.begin(), items.end(), [&](const AppNotification &n) {
            return n.id == live.notification.id;
        });
        if (live.arrivedAt > sentAt && !held) {
            items.prepend(live.notification);
            unread += live.notification.readAt ? 0 : 1;
        }
    }
    _liveNotifications.removeIf(
        [&](const LiveNotification &live) { return live.arrivedAt < sentAt; });
    if (!_inboxMarks.isEmpty()) {
        QString readAt;
        for (AppNotification &item : items) {
            const auto mark = _inboxMarks.constFind(item.id);
            if (item.readAt || mark == _inboxMarks.constEnd()) {
                continue;
            }
            // Confirmed before this request was sent: the server has it, and its answer
            // stands.
            if (mark->confirmedAt && *mark->confirmedAt < sentAt) {
                continue;
            }
            if (readAt.isEmpty()) {
                readAt = localIsoText(_clock->now());
            }
            item = item.copyWith(readAt);
            unread = std::max<qint64>(0, unread - 1);
        }
        for (auto mark = _inboxMarks.begin(); mark != _inboxMarks.end();) {
            if (mark->confirmedAt && *mark->confirmedAt < sentAt) {
                mark = _inboxMarks.erase(mark);
            } else {
                ++mark;
            }
        }
    }
    _notifications.assign(std::move(items));
    _unreadNotificationCount = unread;
}
