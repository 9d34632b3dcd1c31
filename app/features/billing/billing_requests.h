#pragma once

// The billing and advertising pages' requests to the server, each giving what its page
// shows. The pages decide what a failure means; the reading rules of the replies live here.

#include "base/json.h"
#include "core/models/billing_models.h"
#include "core/models/board_models.h"
#include "core/models/campaign_models.h"
#include "core/models/plan_models.h"
#include "features/billing/billing_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class ApiClient;

namespace BillingRequests {

// One campaign with its daily figures, as its statistics page shows them.
struct CampaignStats
{
    AdvertiserCampaign campaign;
    QList<CampaignDay> metrics;
};

// The billing page: the plans, the company's subscription and team usage (none unless
// objects), and the payment and invoice history.
struct BillingOverview
{
    QList<SubscriptionPlan> plans;
    std::optional<BillingSubscription> subscription;
    std::optional<TeamUsage> teamUsage;
    QList<BillingPayment> payments;
    QList<BillingInvoice> invoices;
};

// The three are asked for together; the first failure fails the whole, and so does a plan,
// payment or invoice that is no object (TypeError).
QCoro::Task<BillingOverview> billingOverview(ApiClient &api);
// Where the plan is paid; empty when the plan became active without a payment.
QCoro::Task<QString> planCheckout(ApiClient &api, qint64 planId);
QCoro::Task<void> cancelSubscription(ApiClient &api);

// The advertising page: the user's campaigns and balance, and the loads and vehicles a new
// campaign can promote.
struct Advertising
{
    QList<AdvertiserCampaign> campaigns;
    AdvertisingBalance balance;
    QList<FreightLoad> loads;
    QList<VehiclePost> vehicles;
};

// The four are asked for together; the first failure fails the whole, and so do campaigns
// that are no list and a balance that is no object (TypeError).
QCoro::Task<Advertising> advertising(ApiClient &api);
// A campaign whose "data" is no object, or whose "metrics" are no list, fails (TypeError).
QCoro::Task<CampaignStats> campaignStats(ApiClient &api, qint64 id);
// "pause", "resume" or "complete".
QCoro::Task<void> campaignAction(ApiClient &api, QString id, QString action);
// Where the campaign is paid: its checkout page.
QCoro::Task<QString> campaignCheckout(ApiClient &api, QString id);
// Where the top-up is paid: its checkout page.
QCoro::Task<QString> balanceCheckout(ApiClient &api, qint64 cents);
QCoro::Task<void> createCampaign(ApiClient &api, Billing::CampaignDraft draft);

} // namespace BillingRequests
