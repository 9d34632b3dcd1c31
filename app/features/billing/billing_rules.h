#pragma once

// The pure rules of the billing and advertising screens: how server values read, the
// labels, money and date texts, the plan grid's measures, what each campaign status
// allows, and the new-campaign request. They read the records of core/models; only the
// list rule that turns a reply into them and the request bodies see JSON.

#include "base/code_labels.h"
#include "base/json.h"
#include "base/money_text.h"
#include "core/api/api_client.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AdvertiserCampaign;
struct BillingSubscription;
struct CampaignDay;
struct SubscriptionPlan;

namespace Billing {

// Dates in "d MMM yyyy" with English month names, in local time; none when the text does
// not read as an ISO-8601 date or date-time.
std::optional<QString> formatDate(const QString &text);
// "Cancellation scheduled for" wording: the date, or "the billing period end".
QString cancelDate(const QString &text);
// " - " + date, or empty.
QString dateSuffix(const QString &text);
// " - renews " + the period end, or empty.
QString period(const BillingSubscription &subscription);
bool canCancel(const BillingSubscription *subscription);

// "49.00 EUR"; "EUR" when the currency is empty.
QString money(qint64 cents, const QString &currency);
// The array of a list: the value, or the list under its "data"; none for anything else.
const Json::Array *listItems(const Json::Value *value);
[[noreturn]] void failListItem();
// The records of a list's items, or of the items of a list under "data"; anything else is
// empty. An item that is not an object throws TypeError.
template <class T> QList<T> recordsOf(const Json::Value *value)
{
    QList<T> out;
    const Json::Array *items = listItems(value);
    if (!items) {
        return out;
    }
    out.reserve(qsizetype(items->size()));
    for (const Json::Value &item : *items) {
        if (!item.is_object()) {
            failListItem();
        }
        out.append(T::fromJson(item.get_object()));
    }
    return out;
}

QString planLimitLabel(const QString &key, const QString &value);
QString planEntitlementLabel(const QString &key);
// "#RRGGBB" (blanks and the "#" optional); else the fallback read the same way; else none
// (the theme's primary colour).
std::optional<QColor> highlightColor(const QString &text, const QString &fallback);
QString planPriceText(const SubscriptionPlan &plan);
bool planIsSponsored(const SubscriptionPlan &plan);

int planColumns(double width);
double planCardWidth(double width, int columns);
int availablePlanCardHeight(const QList<SubscriptionPlan> &plans);

// --- Advertising: all sums in cents of EUR ---

// "1.50 EUR", "-2.50 EUR".
QString adMoney(qint64 cents);
// Why a typed amount is refused, in the user's language; empty for none.
QString amountRefusal(MoneyText::Refusal refusal);
// Formatted start or end: empty when it does not read.
QString adDate(const QString &text);

struct CampaignActions
{
    bool pay = false;
    bool pause = false;
    bool resume = false;
    bool end = false;
};
// What the list allows for a status; the statistics page never offers Pay.
CampaignActions listActions(const QString &status);
CampaignActions detailActions(const QString &status);
bool holdsReservation(const QString &status);
QString statusIcon(const QString &status);
// The card's lines below the title, joined with line breaks.
QString campaignLines(const AdvertiserCampaign &campaign);
// Width of a balance tile for the width inside the card.
double balanceTileWidth(double innerWidth);

// What the new-campaign dialog answers.
struct CampaignDraft
{
    QString type = QStringLiteral("sponsored_load");
    QString title;
    QString destinationUrl;
    QString budgetText = QStringLiteral("50.00");
    QString countriesText;
    QDateTime startsAt;
    QDateTime endsAt;
    std::optional<qint64> loadId;
    std::optional<qint64> vehicleId;
    std::optional<ApiUpload> creative;
};

// Country codes: split at ",", trimmed, upper-cased, two letters kept, in order.
QStringList countryCodes(const QString &text);
// The local date-time without a zone: 2026-03-10T00:00:00.000 (microseconds never occur in
// a QDateTime).
QString localDateTimeText(const QDateTime &when);

enum class DraftProblem { none, balance, required };
// Why Create refuses the draft: the balance when it falls short, else the required fields.
DraftProblem draftProblem(const CampaignDraft &draft, qint64 availableCents);
QString draftProblemText(DraftProblem problem);
// The multipart text fields, in the order the server reads them; the budget must read.
ApiFields campaignFields(const CampaignDraft &draft);
// The file parts: the banner picture with banner campaigns only.
QList<ApiUpload> campaignUploads(const CampaignDraft &draft);

// The figures of the statistics page's chart, one entry per day in the rows' order.
struct DailySeries
{
    QStringList days;
    QList<qint64> impressions;
    QList<qint64> clicks;
    QList<qint64> chats;
};
DailySeries dailySeries(const QList<CampaignDay> &days);
// The campaigns and the days of a list, read as recordsOf(value) reads them.
QList<AdvertiserCampaign> advertiserCampaigns(const Json::Value *value);
QList<CampaignDay> campaignDays(const Json::Value *value);

} // namespace Billing
