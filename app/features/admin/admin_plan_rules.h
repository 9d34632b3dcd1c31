#pragma once

// The rules of the console's plan catalogue and advertisement review: the texts of their
// cards, the dialogs' first values, and the request bodies the dialogs make of what was
// typed. No widgets; the tests drive these as tables.
//
// Amounts typed in currency units become whole cents digit by digit (MoneyText), halves
// away from zero; a text that is not a number, not finite or beyond what 64-bit cents hold
// is refused with a field error and nothing is sent.

#include "features/admin/admin_rules.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct AdminCampaign;
struct AdvertisementRates;
struct SubscriptionPlan;

namespace Admin {

// --- Plans ---------------------------------------------------------------------------

QString planLimitLabel(const QString &key, const QString &value);
QString planEntitlementLabel(const QString &key);

struct PlanCardModel
{
    bool active = false; // is_active exactly true
    QString title;
    QString subtitle; // lines joined by line feeds, empty lines left out
};
PlanCardModel planCard(const SubscriptionPlan &plan);

// The plan dialog's fields as texts.
struct PlanForm
{
    QString code;
    QString name;
    QString description;
    QString price;
    QString currency;
    QString interval;
    QString stripePrice;
    QString limits;
    QString entitlements;
    QString highlightColor;
    QString sortOrder;
    bool active = true;
};
// The dialog's first values for a stored plan, or for a new one (none).
PlanForm planForm(const std::optional<SubscriptionPlan> &plan);

// "key=value" lines into an object: the first "=" splits, blank keys and lines without a
// key are skipped, integers (decimal, or 0x hexadecimal, within 64 bits) become numbers,
// and a repeated key replaces its value at its first position.
Json::Object parsePlanLimits(const QString &text);
// The entitlements text split at ",", parts trimmed, empty ones dropped.
QStringList parsePlanEntitlements(const QString &text);

// What Save makes of the form: the body, or why nothing is sent.
struct PlanSave
{
    enum class Problem { none, missingCode, missingName, badColor, badNumber };
    Problem problem = Problem::none;
    // Field errors for the number fields that do not read ("price", "sortOrder").
    QString priceError;
    QString sortOrderError;
    Json::Object body; // keys in the order the server documents
    bool ok() const { return problem == Problem::none; }
};
PlanSave planSave(const PlanForm &form);
inline constexpr const char *kPlanColorMessage = "Enter a valid plan color, for example #F59E0B.";

// The request of a save: POST for a new plan (none, or a plan without an id), else PUT on
// the plan's id as one path segment. A stored plan whose id is empty gives none.
struct PlanRequest
{
    QString method;
    QString path;
};
std::optional<PlanRequest> planRequest(const std::optional<SubscriptionPlan> &plan);

// --- Advertisements ----------------------------------------------------------------

QStringList advertisementStatuses(); // the filter's values, "all" first
ApiQuery advertisementsQuery(const QString &status);
QString advertisementStatusIcon(const QString &status);
// Whether the status icon is the filled one (live campaigns); the others are drawn muted.
bool advertisementStatusLive(const QString &status);

struct CampaignCardModel
{
    QString id;
    QString title;
    QString status;
    QString icon;
    QStringList lines; // the subtitle's lines, in order
};
CampaignCardModel campaignCard(const AdminCampaign &campaign);
QList<MenuEntry> campaignMenu();

// The campaign's review path, or none without a usable id.
std::optional<QString> reviewPath(const AdminCampaign &campaign);

// "#RRGGBB" of the colour (the alpha dropped).
QString hexString(const QColor &color);
// The rates card's pills: "Impression: 3 cents" ..., and the highlight text.
QStringList ratePillTexts(const AdvertisementRates &rates);
QColor rateHighlight(const AdvertisementRates &rates);

struct RatesForm
{
    QString impression;
    QString click;
    QString chatStarted;
    QString highlightColor;
};
RatesForm ratesForm(const AdvertisementRates &rates);
struct RatesSave
{
    enum class Problem { none, badRate, badColor };
    Problem problem = Problem::none;
    // Field errors of the rate fields, in the form's order (empty where the field is fine).
    QStringList rateErrors;
    Json::Object body;
    bool ok() const { return problem == Problem::none; }
};
RatesSave ratesSave(const RatesForm &form);
inline constexpr const char *kRatesMessage = "Rates must be zero or positive cents.";
inline constexpr const char *kRatesColorMessage = "Enter a valid hex color, for example #31C48D.";

} // namespace Admin
