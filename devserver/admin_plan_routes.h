#pragma once

// The console's plan catalogue and advertisement review (admin_plan_routes.cpp), and what
// they share with the billing routes: the campaigns as the companies see them.

#include <boost/json.hpp>

#include <QtGlobal>

class DevServer;

void registerAdminPlanRoutes(DevServer &server);

namespace BillingRoutes {
// A stored campaign as the company's advertising page shows it, and its daily figures.
boost::json::object campaign(DevServer &server, const boost::json::object &ad);
boost::json::array campaignMetrics(DevServer &server, qint64 advertisementId);
} // namespace BillingRoutes
