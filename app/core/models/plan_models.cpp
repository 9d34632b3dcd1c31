/*
 * Reads a subscription plan from JSON and puts its limits and entitlements into words.
 * SubscriptionPlan::fromJson keeps both under their raw keys, and the PlanLabels functions turn
 * such keys into labels, asking the caller's function about those they do not know. The plan's
 * numericId and limit work on the stored texts and do not need the JSON object any more.
 */
#include "core/models/plan_models.h"

#include <QHash>

namespace PlanLabels {

QString limit(const QString &key, const QString &value, KeyWords words)
{
    if (key == QLatin1String("active_campaigns")) {
        return QStringLiteral("Active campaigns: ") + value;
    }
    if (key == QLatin1String("loads") || key == QLatin1String("active_loads")) {
        return QStringLiteral("Active loads: ") + value;
    }
    if (key == QLatin1String("vehicles") || key == QLatin1String("active_vehicles")) {
        return QStringLiteral("Active vehicles: ") + value;
    }
    if (key == QLatin1String("members")) {
        return QStringLiteral("Members: ") + value;
    }
    // An unknown key keeps the same shape: "seats" with "3" gives words("seats") followed by ":
    // 3". The pointer is called unchecked, so callers must pass a real function.
    return words(key) + QStringLiteral(": ") + value;
}

QString entitlement(const QString &key, KeyWords words)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("sponsored_posts"),
         QStringLiteral("Sponsored campaigns, paid from ad balance")},
        {QStringLiteral("analytics"), QStringLiteral("Campaign analytics")},
        {QStringLiteral("team_access"), QStringLiteral("Team access")},
        {QStringLiteral("post_diruzada"), QStringLiteral("Post loads and vehicles")},
        {QStringLiteral("browse_diruzada"), QStringLiteral("Browse exchange")},
    };
    const auto known = labels.constFind(key);
    // The caller's function runs only when the table has no label for the exact key.
    return known != labels.constEnd() ? *known : words(key);
}

} // namespace PlanLabels

SubscriptionPlan SubscriptionPlan::fromJson(const Json::Object &json)
{
    SubscriptionPlan p;
    p.id = Json::textForm(json, "id");
    p.code = Json::textOf(json, "code");
    p.name = Json::textOf(json, "name");
    p.description = Json::textOf(json, "description");
    // An absent or unreadable price becomes 0 and can no longer be told from a price of 0.
    p.priceCents = Json::parsedInt(json, "price_cents").value_or(0);
    p.currency = Json::textForm(json, "currency");
    p.billingInterval = Json::textForm(json, "billing_interval");
    p.stripePriceId = Json::textOf(json, "stripe_price_id");
    if (const Json::Object *limits = Json::nestedObject(json, "limits")) {
        // Appended to a list to keep the object's order: {"loads": 5, "members": null} becomes
        // ("loads", "5") and ("members", "").
        for (const auto &entry : *limits) {
            p.limits.append({Json::toQString(entry.key()), Json::textFormOf(entry.value())});
        }
    }
    p.entitlements = entitlementKeys(Json::find(json, "entitlements"));
    p.highlightColor = Json::textForm(json, "highlight_color");
    p.sortOrder = Json::textForm(json, "sort_order");
    // Checked for a real boolean by hand, so that 1 or "true" leaves isActive unset instead of
    // counting as either answer.
    const Json::Value *active = json.if_contains("is_active");
    if (active && active->is_bool()) {
        p.isActive = active->get_bool();
    }
    return p;
}

QStringList SubscriptionPlan::entitlementKeys(const Json::Value *entitlements)
{
    QStringList out;
    if (!entitlements) {
        return out;
    }
    // Accepts both shapes: ["analytics"] and {"analytics": true, "team_access": false} each give
    // just "analytics". List entries are taken as they come, duplicates included.
    if (entitlements->is_array()) {
        for (const Json::Value &item : entitlements->get_array()) {
            out.append(Json::textFormOf(item));
        }
    } else if (entitlements->is_object()) {
        for (const auto &entry : entitlements->get_object()) {
            if (entry.value().is_bool() && entry.value().get_bool()) {
                out.append(Json::toQString(entry.key()));
            }
        }
    }
    return out;
}

std::optional<qint64> SubscriptionPlan::numericId() const
{
    if (!id) {
        return std::nullopt;
    }
    // The string_view below does not own its bytes, so the converted text has to stay in a local
    // until the parsing is done.
    const QByteArray utf8 = id->toUtf8();
    return Json::parseInteger(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<QString> SubscriptionPlan::limit(QStringView key) const
{
    // The first match wins should a key occur twice. A limit whose value was null is found and
    // returns an empty text, which differs from none.
    for (const PlanLimit &l : limits) {
        if (l.key == key) {
            return l.value;
        }
    }
    return std::nullopt;
}
