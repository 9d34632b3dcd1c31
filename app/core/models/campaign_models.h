#pragma once

// Advertising: a campaign as the console reviews it, a campaign as its advertiser follows it
// (with the advertising balance and the campaign's days), and the platform's advertisement
// rates. The console and the advertiser read different fields of a campaign, with different
// defaults, so each has its record.
//
// None of these fails to read: a value of another kind than expected reads as the field's
// default. Cents and counts are whole numbers read from their text form (12 and "12"; 12.0,
// "abc", null or nothing give 0).

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A campaign in the console's advertisement review.
struct AdminCampaign
{
    QString id;     // its text form; empty when absent or null
    QString title;  // "Ad" when absent or null
    QString status; // empty when absent or null, as are the type, times and reason
    QString type;
    QString companyName; // "Unknown company" unless the company is an object with a name
    QString creatorName; // empty unless created_by is an object with a name
    qint64 budgetCents = 0;
    qint64 spentCents = 0;
    // The sums over the daily metrics: the objects of a "metrics" list (anything else has
    // none).
    qint64 impressions = 0;
    qint64 clicks = 0;
    qint64 chatsStarted = 0;
    // As the server wrote them.
    QString startsAt;
    QString endsAt;
    // The text form of each element of a list; none unless a list.
    QStringList targetCountries;
    QString rejectionReason;

    static AdminCampaign fromJson(const Json::Object &row);
};

// A counter as the advertiser sees it: its text form ("0" when absent or null), and the
// whole number in it (0 when the text holds none).
struct CampaignCount
{
    QString text = QStringLiteral("0");
    qint64 value = 0;
};

// One of the company's own campaigns, as the advertising page and its statistics page show
// it.
struct AdvertiserCampaign
{
    QString id;                    // its text form; empty when absent or null
    std::optional<qint64> wholeId; // the id when it is a whole number ("77" too, not 5.0)
    QString title;                 // empty when absent or null, as are the texts below
    QString status;
    QString type;
    qint64 budgetCents = 0;
    qint64 spentCents = 0;
    qint64 remainingCents = 0;
    qint64 unspentCents = 0;
    CampaignCount impressions;
    CampaignCount clicks;
    CampaignCount chatsStarted;
    QString startsAt;
    QString endsAt;
    // The text form of each element of a list; none unless a list.
    QStringList targetCountries;
    QString rejectionReason;

    static AdvertiserCampaign fromJson(const Json::Object &json);
};

// The company's advertising money.
struct AdvertisingBalance
{
    qint64 availableCents = 0;
    qint64 lockedCents = 0;
    qint64 spentCents = 0;
    qint64 paidCents = 0;

    static AdvertisingBalance fromJson(const Json::Object &json);
};

// One day of a campaign's figures.
struct CampaignDay
{
    QString date; // as the server wrote it; empty when absent or null
    CampaignCount impressions;
    CampaignCount clicks;
    CampaignCount chatsStarted;

    static CampaignDay fromJson(const Json::Object &json);
};

// What the platform charges advertisers, and the colour of sponsored entries.
struct AdvertisementRates
{
    qint64 impressionCents = 0;
    qint64 clickCents = 0;
    qint64 chatStartedCents = 0;
    std::optional<QString> highlightColor; // its text form; none when absent or null

    static AdvertisementRates fromJson(const Json::Object &json);
};
