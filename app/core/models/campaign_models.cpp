/*
 * Builds the advertising records from JSON objects, with three local helpers setting the shared
 * rules for whole numbers, counters and text lists. The console's campaign adds up its
 * impressions, clicks and chats from daily metrics, while the advertiser's campaign takes them as
 * ready totals. Each fromJson() starts from a record of defaults and keeps no state between calls.
 */
#include "core/models/campaign_models.h"

namespace {

qint64 wholeOrZero(const Json::Object &json, std::string_view key)
{
    return Json::parsedInt(json, key).value_or(0);
}

// Keeps the text to show and the number to calculate with side by side: "12" gives "12" and 12,
// "abc" gives "abc" and 0. Without a value the defaults of CampaignCount stay, "0" and 0.
CampaignCount count(const Json::Object &json, std::string_view key)
{
    CampaignCount out;
    if (const Json::Value *value = Json::find(json, key)) {
        out.text = Json::textFormOf(*value);
        out.value = Json::parsedInt(Json::Field{value, key}).value_or(0);
    }
    return out;
}

QStringList textsOfList(const Json::Object &json, std::string_view key)
{
    QStringList out;
    const Json::Value *value = json.if_contains(key);
    // Anything but an array, null included, gives an empty list; elements keep their order and
    // duplicates.
    if (value && value->is_array()) {
        for (const Json::Value &item : value->get_array()) {
            out.append(Json::textFormOf(item));
        }
    }
    return out;
}

} // namespace

AdminCampaign AdminCampaign::fromJson(const Json::Object &row)
{
    AdminCampaign c;
    c.id = Json::textOf(row, "id");
    c.title = Json::textForm(row, "title").value_or(QStringLiteral("Ad"));
    c.status = Json::textOf(row, "status");
    c.type = Json::textOf(row, "type");
    const Json::Object *company = Json::nestedObject(row, "company");
    // The fallback stands twice because the name can be missing in two ways: no company object, or
    // a company object without a name.
    c.companyName =
        company
            ? Json::textForm(*company, "company_name").value_or(QStringLiteral("Unknown company"))
            : QStringLiteral("Unknown company");
    const Json::Object *creator = Json::nestedObject(row, "created_by");
    c.creatorName = creator ? Json::textOf(*creator, "name") : QString();
    c.budgetCents = wholeOrZero(row, "budget_cents");
    c.spentCents = wholeOrZero(row, "spent_cents");
    const Json::Value *metrics = row.if_contains("metrics");
    if (metrics && metrics->is_array()) {
        for (const Json::Value &day : metrics->get_array()) {
            // Elements that are not objects are skipped, and a day lacking a figure adds 0 to it:
            // impressions of 10, none and 5 sum to 15.
            if (day.is_object()) {
                const Json::Object &figures = day.get_object();
                c.impressions += wholeOrZero(figures, "impressions");
                c.clicks += wholeOrZero(figures, "clicks");
                c.chatsStarted += wholeOrZero(figures, "chats_started");
            }
        }
    }
    c.startsAt = Json::textOf(row, "starts_at");
    c.endsAt = Json::textOf(row, "ends_at");
    c.targetCountries = textsOfList(row, "target_countries");
    c.rejectionReason = Json::textOf(row, "rejection_reason");
    return c;
}

AdvertiserCampaign AdvertiserCampaign::fromJson(const Json::Object &json)
{
    AdvertiserCampaign c;
    c.id = Json::textOf(json, "id");
    // The same key read a second time as a number: an id of "abc" still fills the text but leaves
    // wholeId without a value.
    c.wholeId = Json::parsedInt(json, "id");
    c.title = Json::textOf(json, "title");
    c.status = Json::textOf(json, "status");
    c.type = Json::textOf(json, "type");
    c.budgetCents = wholeOrZero(json, "budget_cents");
    c.spentCents = wholeOrZero(json, "spent_cents");
    // Taken as sent, not worked out as budget less spent, so the figures need not agree with each
    // other.
    c.remainingCents = wholeOrZero(json, "remaining_cents");
    c.unspentCents = wholeOrZero(json, "unspent_cents");
    c.impressions = count(json, "impressions");
    c.clicks = count(json, "clicks");
    c.chatsStarted = count(json, "chats_started");
    c.startsAt = Json::textOf(json, "starts_at");
    c.endsAt = Json::textOf(json, "ends_at");
    c.targetCountries = textsOfList(json, "target_countries");
    c.rejectionReason = Json::textOf(json, "rejection_reason");
    return c;
}

AdvertisingBalance AdvertisingBalance::fromJson(const Json::Object &json)
{
    AdvertisingBalance b;
    b.availableCents = wholeOrZero(json, "available_cents");
    b.lockedCents = wholeOrZero(json, "locked_cents");
    b.spentCents = wholeOrZero(json, "spent_cents");
    b.paidCents = wholeOrZero(json, "paid_cents");
    return b;
}

CampaignDay CampaignDay::fromJson(const Json::Object &json)
{
    CampaignDay d;
    d.date = Json::textOf(json, "metric_date");
    d.impressions = count(json, "impressions");
    d.clicks = count(json, "clicks");
    d.chatsStarted = count(json, "chats_started");
    return d;
}

AdvertisementRates AdvertisementRates::fromJson(const Json::Object &json)
{
    AdvertisementRates r;
    r.impressionCents = wholeOrZero(json, "impression_cents");
    r.clickCents = wholeOrZero(json, "click_cents");
    r.chatStartedCents = wholeOrZero(json, "chat_started_cents");
    // Stays optional so that callers can tell a missing colour and choose their own.
    r.highlightColor = Json::textForm(json, "highlight_color");
    return r;
}
