/*
 * Turns stored notifications into what the inbox shows: a query narrows the list, a category picks
 * an icon and an ISO time becomes a two-line label. The functions keep nothing between calls and
 * leave their input as it is, so they can be called again on each rebuild.
 */
#include "features/notifications/notification_rules.h"

#include "base/english_dates.h"

#include <QDateTime>
#include <QLocale>

namespace Inbox {

QList<AppNotification> filtered(const QList<AppNotification> &items, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return items;
    }
    QList<AppNotification> out;
    for (const AppNotification &n : items) {
        if (n.title.toLower().contains(q) || n.body.toLower().contains(q) ||
            n.category.toLower().contains(q)) {
            out.append(n);
        }
    }
    return out;
}

QString categoryIcon(const QString &category)
{
    static const QList<std::pair<QString, QString>> icons{
        {QStringLiteral("message"), QStringLiteral("chat_bubble_outline")},
        {QStringLiteral("security"), QStringLiteral("security")},
        {QStringLiteral("billing"), QStringLiteral("receipt_long")},
        {QStringLiteral("verification"), QStringLiteral("verified")},
        {QStringLiteral("expiry"), QStringLiteral("timer_off")},
        {QStringLiteral("support"), QStringLiteral("support_agent")},
        {QStringLiteral("advertising"), QStringLiteral("campaign")},
    };
    for (const auto &[key, icon] : icons) {
        if (category == key) {
            return icon;
        }
    }
    return QStringLiteral("notifications_none");
}

QString englishDate(const QDateTime &local, const QString &pattern)
{
    return EnglishDates::locale().toString(local, pattern);
}

// A time that carries an offset is moved to local time before it is formatted: 12:07Z on 5 March
// reads "5 Mar" above "14:07" for a viewer at UTC+2. Text that gives neither a time nor a date
// ends as an empty string.
QString timeText(const QString &createdAt)
{
    QDateTime t = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!t.isValid()) {
        t = QDate::fromString(createdAt, Qt::ISODate).startOfDay();
    }
    if (!t.isValid()) {
        return {};
    }
    return englishDate(t.toLocalTime(), QStringLiteral("d MMM\nHH:mm"));
}

} // namespace Inbox
