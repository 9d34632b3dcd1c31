/*
 * Holds the display and validation rules of the billing and advertising pages as free functions
 * without state of their own. Server texts such as dates, colours and status codes are turned into
 * labels, icons and allowed actions, with a fallback or an empty result where a text cannot be
 * read. Layout helpers work out columns, widths and heights from the space or the plans given. A
 * new campaign goes through draftProblem first, and only a draft without a problem is meant to
 * reach campaignFields and campaignUploads, which build the request. Replies are unwrapped by
 * listItems.
 */
#include "features/billing/billing_rules.h"

#include "base/english_dates.h"
#include "base/money_text.h"
#include "core/models/billing_models.h"
#include "core/models/campaign_models.h"
#include "core/models/plan_models.h"
#include "l10n/app_localizations.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace Billing {

namespace {

// Tries the ISO form with milliseconds, then the plain one, then a bare date taken as the start of
// that day in local time. Blank or unreadable text gives nullopt.
std::optional<QDateTime> parseWhen(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid()) {
        when = QDateTime::fromString(t, Qt::ISODate);
    }
    if (!when.isValid()) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (!day.isValid()) {
            return std::nullopt;
        }
        when = day.startOfDay();
    }
    // The day shown is the reader's own: 2024-05-31T23:30:00Z becomes 1 June on a machine two
    // hours ahead of UTC.
    return when.toLocalTime();
}

} // namespace

// Month names come from the English locale whatever the system language is, so "2024-03-05" gives
// "5 Mar 2024". Unreadable text gives nullopt, and each caller picks its own fallback.
std::optional<QString> formatDate(const QString &text)
{
    const std::optional<QDateTime> when = parseWhen(text);
    if (!when) {
        return std::nullopt;
    }
    return EnglishDates::locale().toString(*when, QStringLiteral("d MMM yyyy"));
}

QString cancelDate(const QString &text)
{
    return formatDate(text).value_or(QStringLiteral("the billing period end"));
}

// The separator belongs to the result, so a caller can append it blindly: with no readable date
// nothing is added, not even the dash.
QString dateSuffix(const QString &text)
{
    const std::optional<QString> date = formatDate(text);
    return date ? QStringLiteral(" - ") + *date : QString();
}

QString period(const BillingSubscription &subscription)
{
    const std::optional<QString> date = formatDate(subscription.currentPeriodEndsAt);
    return date ? QStringLiteral(" - renews ") + *date : QString();
}

// Null means there is no subscription to cancel, and a filled cancelAt means a cancellation is
// already set. Both spellings of the cancelled status are refused; a status not listed here stays
// cancellable.
bool canCancel(const BillingSubscription *subscription)
{
    if (!subscription || !subscription->cancelAt.isEmpty()) {
        return false;
    }
    // A subscription without a status reads as one with an empty status: cancellable.
    const QString &s = subscription->status;
    return s != QLatin1String("canceled") && s != QLatin1String("cancelled") &&
           s != QLatin1String("inactive");
}

QString money(qint64 cents, const QString &currency)
{
    return MoneyText::centsText(cents) + QLatin1Char(' ') +
           (currency.isEmpty() ? QStringLiteral("EUR") : currency);
}

// Accepts either a bare array or an object holding the array under "data", and unwraps one level
// only. Anything else, null included, gives null. The pointer leads into the given value, so it
// must not be used after that value is gone.
const Json::Array *listItems(const Json::Value *value)
{
    if (value && value->is_object()) {
        const Json::Value *data = Json::find(value->get_object(), "data");
        value = data && data->is_array() ? data : nullptr;
    }
    return value && value->is_array() ? &value->get_array() : nullptr;
}

void failListItem()
{
    throw TypeError(QStringLiteral("A list item is not an object."));
}

QString planLimitLabel(const QString &key, const QString &value)
{
    return PlanLabels::limit(key, value, codeAsTitle);
}

QString planEntitlementLabel(const QString &key)
{
    return PlanLabels::entitlement(key, codeAsTitle);
}

namespace {

// Takes exactly six hex digits, with or without one leading '#'; short forms such as "#abc" give
// nullopt.
std::optional<QColor> readColor(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#'))) {
        t.remove(0, 1);
    }
    if (t.size() != 6) {
        return std::nullopt;
    }
    bool ok = false;
    // fromRgba reads the top byte as alpha, so FF is put in front to make the colour opaque:
    // "#1A2B3C" is parsed as FF1A2B3C. The prefix also makes a sign or "0x" inside the text fail
    // to parse.
    const uint rgb = (QStringLiteral("FF") + t).toUInt(&ok, 16);
    return ok ? std::optional<QColor>(QColor::fromRgba(rgb)) : std::nullopt;
}

} // namespace

// The fallback is read by the same rule, so the result is still nullopt when neither text is a
// colour.
std::optional<QColor> highlightColor(const QString &text, const QString &fallback)
{
    if (std::optional<QColor> color = readColor(text)) {
        return color;
    }
    return readColor(fallback);
}

// Only a price of exactly zero reads "Free". An absent currency or interval is treated like an
// empty one, giving "EUR" and "month".
QString planPriceText(const SubscriptionPlan &plan)
{
    const qint64 price = plan.priceCents;
    if (price == 0) {
        return QStringLiteral("Free");
    }
    const QString currency = plan.currency.value_or(QString());
    const QString interval = plan.billingInterval.value_or(QString());
    return MoneyText::centsText(price) + QLatin1Char(' ') +
           (currency.isEmpty() ? QStringLiteral("EUR") : currency) + QStringLiteral(" / ") +
           (interval.isEmpty() ? QStringLiteral("month") : interval);
}

// Either the entitlement or a positive campaign limit is enough. A limit of "3" counts and "0"
// does not; text that gives no integer is taken as 0.
bool planIsSponsored(const SubscriptionPlan &plan)
{
    if (plan.entitlements.contains(QStringLiteral("sponsored_posts"))) {
        return true;
    }
    const std::optional<QString> campaigns = plan.limit(u"active_campaigns");
    if (!campaigns) {
        return false;
    }
    // The bytes need a named local, because the string_view passed below only points at them.
    const QByteArray utf8 = campaigns->toUtf8();
    return Json::parseInteger(std::string_view(utf8.constData(), size_t(utf8.size()))).value_or(0) >
           0;
}

int planColumns(double width)
{
    return width >= 980 ? 3 : width >= 620 ? 2 : 1;
}

// Takes off the 12-pixel gaps between cards before dividing: a width of 1000 with 3 columns gives
// (1000 - 24) / 3, about 325. The column count must be at least 1, as planColumns ensures.
double planCardWidth(double width, int columns)
{
    return (width - 12.0 * (columns - 1)) / columns;
}

// One height serves all cards, set by the plan with the most limit and entitlement lines. Five
// lines give 190 + 150 = 340; four or fewer, or no plans, stay at 310, and from eleven lines on it
// stays at 520.
int availablePlanCardHeight(const QList<SubscriptionPlan> &plans)
{
    qsizetype lines = 0;
    for (const SubscriptionPlan &plan : plans) {
        lines = std::max(lines, plan.limits.size() + plan.entitlements.size());
    }
    return int(std::clamp<qsizetype>(190 + 30 * lines, 310, 520));
}

QString adMoney(qint64 cents)
{
    return MoneyText::centsText(cents) + QStringLiteral(" EUR");
}

QString amountRefusal(MoneyText::Refusal refusal)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // There is no default case, so a compiler can warn when a new refusal is added without a text.
    // The return after the switch covers values outside the enum.
    switch (refusal) {
    case MoneyText::Refusal::none:
        return {};
    case MoneyText::Refusal::empty:
        return l10n.enterAnAmount();
    case MoneyText::Refusal::notANumber:
        return l10n.enterTheAmountAsANumber();
    case MoneyText::Refusal::notFinite:
        return l10n.enterAFiniteAmount();
    case MoneyText::Refusal::negative:
        return l10n.amountCannotBeNegative();
    case MoneyText::Refusal::tooLarge:
        return l10n.amountIsTooLarge();
    }
    return {};
}

QString adDate(const QString &text)
{
    return formatDate(text).value_or(QString());
}

// Adds payment to the rules shared with the statistics page. A campaign in "pending_payment" can
// be paid from the list but not paused, resumed or ended.
CampaignActions listActions(const QString &status)
{
    CampaignActions out = detailActions(status);
    out.pay = status == QLatin1String("pending_payment");
    return out;
}

// Pause and resume exclude each other, and ending is possible whenever either is: "active" gives
// pause and end, "paused" gives resume and end, "completed" gives none of them.
CampaignActions detailActions(const QString &status)
{
    CampaignActions out;
    const bool live = status == QLatin1String("active") || status == QLatin1String("approved") ||
                      status == QLatin1String("pending_review");
    out.pause = live;
    out.resume = status == QLatin1String("paused");
    out.end = live || out.resume;
    return out;
}

// These are the same four statuses for which detailActions allows ending. A new running status has
// to be added in both places, or the money line and the buttons will disagree.
bool holdsReservation(const QString &status)
{
    return status == QLatin1String("pending_review") || status == QLatin1String("approved") ||
           status == QLatin1String("active") || status == QLatin1String("paused");
}

QString statusIcon(const QString &status)
{
    if (status == QLatin1String("pending_payment")) {
        return QStringLiteral("payments");
    }
    if (status == QLatin1String("pending_review")) {
        return QStringLiteral("fact_check");
    }
    if (status == QLatin1String("approved") || status == QLatin1String("active")) {
        return QStringLiteral("campaign");
    }
    if (status == QLatin1String("paused")) {
        return QStringLiteral("pause_circle");
    }
    if (status == QLatin1String("rejected")) {
        return QStringLiteral("cancel");
    }
    if (status == QLatin1String("completed")) {
        return QStringLiteral("check_circle");
    }
    // An unknown status gets the same icon as a running campaign, so a new server status still
    // shows something.
    return QStringLiteral("campaign");
}

// Gives four lines at least and six at most, since countries and the rejection reason appear only
// when filled.
QString campaignLines(const AdvertiserCampaign &campaign)
{
    QStringList lines;
    lines.append(codeAsTitle(campaign.type));
    // The last amount depends on the status: while money is still held the remaining sum is shown
    // as reserved, afterwards the unspent sum is shown as returned.
    lines.append(QStringLiteral("Budget ") + adMoney(campaign.budgetCents) +
                 QStringLiteral(" - spent ") + adMoney(campaign.spentCents) +
                 QStringLiteral(" - ") +
                 (holdsReservation(campaign.status)
                      ? QStringLiteral("reserved ") + adMoney(campaign.remainingCents)
                      : QStringLiteral("unspent returned ") + adMoney(campaign.unspentCents)));
    lines.append(adDate(campaign.startsAt) + QStringLiteral(" to ") + adDate(campaign.endsAt));
    // The counters are shown through their text, while the charts in dailySeries take the numeric
    // value of the same kind of counter.
    lines.append(campaign.impressions.text + QStringLiteral(" impressions - ") +
                 campaign.clicks.text + QStringLiteral(" clicks - ") + campaign.chatsStarted.text +
                 QStringLiteral(" chats started"));
    if (!campaign.targetCountries.isEmpty()) {
        lines.append(QStringLiteral("Countries: ") +
                     campaign.targetCountries.join(QStringLiteral(", ")));
    }
    if (!campaign.rejectionReason.isEmpty()) {
        lines.append(QStringLiteral("Reason: ") + campaign.rejectionReason);
    }
    return lines.join(QLatin1Char('\n'));
}

// Wide cards use fixed tiles of 180. Below 560 two tiles share the row with a gap of 10, so an
// inner width of 410 gives 200 each.
double balanceTileWidth(double innerWidth)
{
    return innerWidth >= 560 ? 180.0 : (innerWidth - 10) / 2;
}

// Only the length is checked, not whether the country exists: "de, FR,,pol" gives DE and FR. Order
// and duplicates are kept.
QStringList countryCodes(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString code = part.trimmed().toUpper();
        if (code.size() == 2) {
            out.append(code);
        }
    }
    return out;
}

// The result carries no UTC offset, so it is the local wall-clock time of this machine.
QString localDateTimeText(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

DraftProblem draftProblem(const CampaignDraft &draft, qint64 availableCents)
{
    const MoneyText::Cents budget = MoneyText::fromDecimalText(draft.budgetText);
    const qint64 budgetCents = budget.cents.value_or(0);
    // The balance is checked first, so a draft that costs too much reports that even if its title
    // is missing too. A budget of 5000 cents against 3000 available stops here, while one equal to
    // the balance passes. An unreadable budget counts as 0 at this point.
    if (availableCents < budgetCents) {
        return DraftProblem::balance;
    }
    bool valid =
        !draft.title.trimmed().isEmpty() && budget.atLeastUnits(1) && draft.endsAt > draft.startsAt;
    // Each type needs its own target: a load, a vehicle or an image. A type not listed here is
    // refused, so a new one must be added before it can be created.
    if (draft.type == QLatin1String("sponsored_load")) {
        valid = valid && draft.loadId.has_value();
    } else if (draft.type == QLatin1String("sponsored_vehicle")) {
        valid = valid && draft.vehicleId.has_value();
    } else if (draft.type == QLatin1String("banner")) {
        valid = valid && draft.creative.has_value();
    } else {
        valid = false;
    }
    return valid ? DraftProblem::none : DraftProblem::required;
}

QString draftProblemText(DraftProblem problem)
{
    switch (problem) {
    case DraftProblem::none:
        return {};
    case DraftProblem::balance:
        return QStringLiteral("Add more balance before creating this campaign.");
    case DraftProblem::required:
        return QStringLiteral("Complete the required fields and use a budget of at least 1 EUR.");
    }
    return {};
}

// Expects a draft that draftProblem has accepted, because an unreadable budget would be sent as 0
// here. The optional parts are left out entirely when empty instead of being sent blank.
ApiFields campaignFields(const CampaignDraft &draft)
{
    ApiFields fields;
    const MoneyText::Cents budget = MoneyText::fromDecimalText(draft.budgetText);
    fields.append({QStringLiteral("type"), draft.type});
    fields.append({QStringLiteral("title"), draft.title.trimmed()});
    fields.append({QStringLiteral("budget_cents"), QString::number(budget.cents.value_or(0))});
    fields.append({QStringLiteral("starts_at"), localDateTimeText(draft.startsAt)});
    fields.append({QStringLiteral("ends_at"), localDateTimeText(draft.endsAt)});
    if (draft.loadId) {
        fields.append({QStringLiteral("load_id"), QString::number(*draft.loadId)});
    }
    if (draft.vehicleId) {
        fields.append({QStringLiteral("vehicle_id"), QString::number(*draft.vehicleId)});
    }
    const QString url = draft.destinationUrl.trimmed();
    if (!url.isEmpty()) {
        fields.append({QStringLiteral("destination_url"), url});
    }
    const QStringList codes = countryCodes(draft.countriesText);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // The index counts the codes that survived the filter, so the numbering has no gaps: "DE,
        // x, FR" sends target_countries[0] as DE and target_countries[1] as FR.
        fields.append({QStringLiteral("target_countries[%1]").arg(i), codes.at(i)});
    }
    return fields;
}

QList<ApiUpload> campaignUploads(const CampaignDraft &draft)
{
    // The type is checked as well, so an image still held by a draft of another type is not
    // uploaded.
    if (draft.creative && draft.type == QLatin1String("banner")) {
        return {*draft.creative};
    }
    return {};
}

// Builds parallel lists in which position i is the same day throughout, in the order received.
// Every list has to grow in each pass, or the figures would shift against their dates.
DailySeries dailySeries(const QList<CampaignDay> &days)
{
    DailySeries out;
    for (const CampaignDay &day : days) {
        out.days.append(day.date);
        out.impressions.append(day.impressions.value);
        out.clicks.append(day.clicks.value);
        out.chats.append(day.chatsStarted.value);
    }
    return out;
}

QList<AdvertiserCampaign> advertiserCampaigns(const Json::Value *value)
{
    return recordsOf<AdvertiserCampaign>(value);
}

QList<CampaignDay> campaignDays(const Json::Value *value)
{
    return recordsOf<CampaignDay>(value);
}

} // namespace Billing
