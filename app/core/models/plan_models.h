#pragma once

// A subscription plan as the server sends it, for the plans the user chooses from and for the
// console's plan catalogue alike, and what its limits and entitlements read as.

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace PlanLabels {

// How a key without a label of its own reads; each screen keeps its own rule for codes.
using KeyWords = QString (*)(const QString &key);

// "Active loads: 5"; "loads" and "active_loads" are one limit, as are "vehicles" and
// "active_vehicles".
QString limit(const QString &key, const QString &value, KeyWords words);
// "Campaign analytics" for "analytics"; an unknown key in the caller's words.
QString entitlement(const QString &key, KeyWords words);

} // namespace PlanLabels

// One limit of a plan: its key and its value's text form ("5", "gold tier", "" for null).
struct PlanLimit
{
    QString key;
    QString value;
};

// Nothing in a plan fails to read: a value of another kind reads by its text form, and the
// texts read empty where absent or null unless said otherwise.
struct SubscriptionPlan
{
    std::optional<QString> id; // the text form; none when absent or null
    QString code;
    QString name;
    QString description;
    qint64 priceCents = 0; // 0 when its text form is no whole number
    // None when absent or null: the screens choose their own default.
    std::optional<QString> currency;
    std::optional<QString> billingInterval;
    QString stripePriceId;
    // In the server's order; none when "limits" is no object.
    QList<PlanLimit> limits;
    QStringList entitlements;
    std::optional<QString> highlightColor;
    std::optional<QString> sortOrder;
    // What "is_active" says when it is a boolean; none for anything else.
    std::optional<bool> isActive;

    static SubscriptionPlan fromJson(const Json::Object &json);
    // The entitlement keys of a value: a list (each entry's text form), or an object whose keys
    // with the value exactly true count, in the object's order; anything else gives none.
    static QStringList entitlementKeys(const Json::Value *entitlements);

    // The id when its text form is a whole number.
    std::optional<qint64> numericId() const;
    // The value of the limit under key in its text form; none when the plan has no such limit.
    std::optional<QString> limit(QStringView key) const;
};
