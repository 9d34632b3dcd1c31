/*
 * Holds user, company and settings data as plain value types with public fields, so a copy is
 * independent of its source. Data comes in through the static fromJson functions; only the two
 * preference records go back out, through toJson. To edit preferences, fill a Changes object and
 * pass it to copyWith, which returns a new record and leaves the old one as it was. The small
 * query methods on UserProfile answer from the stored fields alone.
 */
#pragma once

// Records about the signed-in user (also every other person the app shows), the
// company with its documents, and the two preference records.

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct CompanyDocument
{
    qint64 id = 0;
    // The text initialisers double as fallbacks: fromJson reads them back through value_or, so
    // changing one here also changes what a missing key gives.
    QString documentType = QStringLiteral("Document");
    QString status = QStringLiteral("pending");
    std::optional<QString> createdAt;
    // fromJson repeats this 1 as a literal, so a new default has to be set in both places.
    qint64 version = 1;
    std::optional<QString> originalName;
    std::optional<QString> mimeType;
    std::optional<qint64> sizeBytes;
    std::optional<QString> expiresAt;
    std::optional<QString> expiryStatus;
    std::optional<QString> rejectionReason;
    std::optional<QString> reviewedAt;
    std::optional<QString> downloadUrl;

    static CompanyDocument fromJson(const Json::Object &json);

    // Compares every member, so a field added later takes part without further work; its type
    // needs an operator== of its own, or this one is deleted.
    friend bool operator==(const CompanyDocument &, const CompanyDocument &) = default;
};

struct Company
{
    qint64 id = 0;
    QString companyName = QStringLiteral("Unknown company");
    QString country;
    QString city;
    QString verificationLevel = QStringLiteral("bronze");
    QString verificationStatus = QStringLiteral("pending");
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<QString> vatNumber;
    std::optional<QString> eoriNumber;
    std::optional<QString> address;
    std::optional<qint64> fleetSize;
    std::optional<qint64> yearsInBusiness;
    std::optional<QString> profilePictureUrl;
    std::optional<QString> coverPictureUrl;
    std::optional<QString> about;
    QList<CompanyDocument> documents;

    static Company fromJson(const Json::Object &json);
    // None gives the company with every default.
    static Company fromJson(const Json::Object *json);
};

struct UserProfile
{
    qint64 id = 0;
    QString name;
    QString email;
    std::optional<QString> phone;
    QString userType;
    std::optional<QString> adminRole;
    std::optional<QString> companyRoleLabel;
    QStringList companyPermissions;
    // Held by value, so it can be read without a null check; a company that nothing filled has id
    // 0. Company must therefore be fully defined before UserProfile.
    Company company;
    // isBanned treats an empty text here the same as no value.
    std::optional<QString> bannedUntil;
    bool twoFactorEnabled = false;
    bool mustResetPassword = false;

    static UserProfile fromJson(const Json::Object &json);

    // Present and not empty; the time itself is not compared with the clock.
    bool isBanned() const { return bannedUntil && !bannedUntil->isEmpty(); }
    bool canCompany(const QString &permission) const
    {
        // An exact, case-sensitive match; an empty list grants nothing.
        return companyPermissions.contains(permission);
    }
};

struct AppPreferences
{
    QString themeMode = QStringLiteral("system");
    QString language = QStringLiteral("en");
    // fromJson carries its own literal 100, so change the two together.
    qint64 fontScale = 100;
    QString lastSeenVisibility = QStringLiteral("everyone");
    QString profilePictureVisibility = QStringLiteral("everyone");
    QString aboutVisibility = QStringLiteral("everyone");
    bool enterIsSend = true;
    bool chatWallpaperEnabled = true;
    QString chatWallpaperKey = QStringLiteral("default");
    bool chatWallpaperDoodles = true;
    bool readReceiptsEnabled = true;
    QString startupView = QStringLiteral("diruzada");
    bool startAtLogin = true;
    bool minimizeToSystemTray = true;

    static AppPreferences fromJson(const Json::Object &json);
    Json::Object toJson() const;

    // An empty optional leaves its field alone, while one holding false is a real change to false.
    // Setting just enterIsSend to false and applying it to the defaults gives a record that
    // differs in that one field.
    struct Changes
    {
        std::optional<QString> themeMode;
        std::optional<QString> language;
        std::optional<qint64> fontScale;
        std::optional<QString> lastSeenVisibility;
        std::optional<QString> profilePictureVisibility;
        std::optional<QString> aboutVisibility;
        std::optional<bool> enterIsSend;
        std::optional<bool> chatWallpaperEnabled;
        std::optional<QString> chatWallpaperKey;
        std::optional<bool> chatWallpaperDoodles;
        std::optional<bool> readReceiptsEnabled;
        std::optional<bool> startAtLogin;
        std::optional<bool> minimizeToSystemTray;
    };
    // Each change not given keeps the current value; startupView is always kept.
    AppPreferences copyWith(const Changes &changes) const;
};

// fromJson assigns every switch without consulting these initialisers. A new default must
// therefore be matched there, in the choice between trueOnly and falseOnly.
struct NotificationPreferences
{
    bool newMessages = true;
    bool loadMatches = true;
    bool loadStatusUpdates = true;
    bool safetyAlerts = true;
    bool soundEnabled = true;
    bool verificationUpdates = true;
    bool expiryUpdates = true;
    bool supportUpdates = true;
    bool billingUpdates = true;
    bool advertisingUpdates = true;
    bool securityUpdates = true;
    bool pushEnabled = true;
    bool emailEnabled = false;
    bool inboxEnabled = true;

    static NotificationPreferences fromJson(const Json::Object &json);
    // Null is allowed and reads as an object without keys.
    static NotificationPreferences fromJson(const Json::Object *json);
    Json::Object toJson() const;

    // One optional for each switch above, under the same name.
    struct Changes
    {
        std::optional<bool> newMessages;
        std::optional<bool> loadMatches;
        std::optional<bool> loadStatusUpdates;
        std::optional<bool> safetyAlerts;
        std::optional<bool> soundEnabled;
        std::optional<bool> verificationUpdates;
        std::optional<bool> expiryUpdates;
        std::optional<bool> supportUpdates;
        std::optional<bool> billingUpdates;
        std::optional<bool> advertisingUpdates;
        std::optional<bool> securityUpdates;
        std::optional<bool> pushEnabled;
        std::optional<bool> emailEnabled;
        std::optional<bool> inboxEnabled;
    };
    NotificationPreferences copyWith(const Changes &changes) const;
};
