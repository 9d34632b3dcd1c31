#pragma once

// Records of the inbox, the company team and the user's devices and account activity.

#include "base/json.h"
#include "core/models/user_models.h"

#include <QString>
#include <optional>

struct AppNotification
{
    QString id;
    QString category = QStringLiteral("general");
    QString title;
    QString body;
    std::optional<QString> deepLink;
    // None while unread.
    std::optional<QString> readAt;
    QString createdAt;

    static AppNotification fromJson(const Json::Object &json);
    // A copy marked read at the given time.
    AppNotification copyWith(const QString &readAt) const;
};

struct CompanyInvitation
{
    qint64 id = 0;
    std::optional<QString> companyName;
    QString phone;
    std::optional<QString> name;
    QString role = QStringLiteral("dispatcher");
    std::optional<QString> roleLabel;
    std::optional<QString> expiresAt;

    static CompanyInvitation fromJson(const Json::Object &json);
};

struct CompanyMember
{
    qint64 userId = 0;
    QString role = QStringLiteral("dispatcher");
    std::optional<QString> roleLabel;
    std::optional<UserProfile> user;
    std::optional<QString> lastActiveAt;

    static CompanyMember fromJson(const Json::Object &json);
};

struct DeviceSession
{
    QString id;
    QString deviceName = QStringLiteral("Unknown device");
    bool isCurrent = false;
    std::optional<QString> platform;
    std::optional<QString> ipAddress;
    std::optional<QString> country;
    std::optional<QString> city;

    static DeviceSession fromJson(const Json::Object &json);
};

// A passkey of the account; each value is its text form, and a missing or null one is empty
// (name: none).
struct Passkey
{
    QString id;
    std::optional<QString> name;
    QString authenticator;
    QString lastUsedAt;

    static Passkey fromJson(const Json::Object &json);
};

struct ActivityItem
{
    QString action;
    QString createdAt;
    QString device = QStringLiteral("Unknown device");
    std::optional<QString> ipAddress;
    std::optional<QString> location;

    static ActivityItem fromJson(const Json::Object &json);
};
