#pragma once

// What a plan's limits and entitlements read as, for the plans the user chooses from and for
// the console's plan cards alike.

#include <QString>

namespace PlanLabels {

// How a key without a label of its own reads; each screen keeps its own rule for codes.
using KeyWords = QString (*)(const QString &key);

// "Active loads: 5"; "loads" and "active_loads" are one limit, as are "vehicles" and
// "active_vehicles".
QString limit(const QString &key, const QString &value, KeyWords words);
// "Campaign analytics" for "analytics"; an unknown key in the caller's words.
QString entitlement(const QString &key, KeyWords words);

} // namespace PlanLabels
