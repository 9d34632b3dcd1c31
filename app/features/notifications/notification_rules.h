#pragma once

// The inbox's pure rules: which entries a query keeps, the icon of a category and the time
// text of an entry.

#include "core/models/account_models.h"

#include <QList>
#include <QString>

namespace Inbox {

// The entries whose title, body or category contains the trimmed, lower-cased query, in
// the store's order; an empty query keeps every entry.
QList<AppNotification> filtered(const QList<AppNotification> &items, const QString &query);
// The Material icon of a category; the empty bell for "general" and anything unknown.
QString categoryIcon(const QString &category);
// "5 Mar\n14:07" in local time with English month names; empty when the text is not
// ISO-8601.
QString timeText(const QString &createdAt);
// The English month abbreviations the inbox, support and feedback dates use.
QString englishDate(const QDateTime &local, const QString &pattern);

} // namespace Inbox
