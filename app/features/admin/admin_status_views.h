#pragma once

// The console's delivery and health dashboards (the Notifications and Health tabs): the rules
// that turn the server's loosely shaped monitoring replies into texts, and the views built
// from them (status cards with their detail rows, the recent delivery failures, the staff
// roles). Both tabs are AdminDashboardTabs; they show and offer no action.

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

class AdminDashboardTab;
class AdminScreen;
class ApiClient;
class QWidget;

namespace Admin {

// The text of a detail value: an object's first 3 entries ("Key: value" lines), a list's first
// 4 items (an object item as its first 2 entries joined by ", "; "None" for an empty list),
// anything else its text form.
QString displayValue(const Json::Value *value);
// The detail rows of a map: without "status", "message" and "last_failure", at most 14, each
// key with "_" as blanks and its first character upper-cased.
QList<std::pair<QString, QString>> detailRows(const Json::Object &details);

struct StatusCardModel
{
    QString title;
    QString icon;
    QString status;
    QString message;
    Json::Object details;
};
// A delivery channel: "ok" while "failed" is below 1, else "warning", and its counts line.
StatusCardModel deliveryCard(const QString &title, const QString &icon,
                             const Json::Object &channel);
// A status item (a health entry, the queue): status "unknown" and no message when missing.
StatusCardModel statusItemCard(const QString &title, const QString &icon, const Json::Value *item);

struct FailureRow
{
    QString title;
    QString subtitle;
    QString trailing;
};
FailureRow failureRow(const Json::Object &failure);
// The "recent_failures" list, each element through asMap; missing or null gives none.
QList<Json::Object> failureList(const Json::Object &data);

struct RoleRow
{
    QString title;
    QString subtitle;
    QString count;
};
QList<RoleRow> roleRows(const Json::Object &adminRoles);

struct HealthItem
{
    QString label;
    QString key;
    QString icon;
};
const QList<HealthItem> &healthItems();
QString checkedLine(const Json::Object &data);

} // namespace Admin

// Views, public for the tests.
QWidget *makeStatusCard(const Admin::StatusCardModel &model);
QWidget *buildNotificationsDashboard(const Json::Object &data);
QWidget *buildHealthDashboard(const Json::Object &data);

AdminDashboardTab *makeNotificationsTab(AdminScreen &screen);
AdminDashboardTab *makeHealthTab(AdminScreen &screen);
AdminDashboardTab *makeNotificationsTab(ApiClient &api);
AdminDashboardTab *makeHealthTab(ApiClient &api);
