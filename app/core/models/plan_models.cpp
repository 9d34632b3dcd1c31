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
    return known != labels.constEnd() ? *known : words(key);
}

} // namespace PlanLabels
