#pragma once

// Records of the administration console: the audit log and user reports with the
// evidence the server attaches to them.

#include "base/json.h"
#include "core/models/user_models.h"

#include <QList>
#include <QString>
#include <optional>

struct AuditEntry
{
    QString action;
    std::optional<qint64> userId;
    std::optional<UserProfile> user;
    std::optional<QString> auditableType;
    std::optional<qint64> auditableId;
    std::optional<QString> ipAddress;
    std::optional<QString> userAgent;
    Json::Object metadata;
    std::optional<QString> createdAt;

    static AuditEntry fromJson(const Json::Object &json);
};

// The load or vehicle linked to a report; every value is kept as text.
struct ReportPostEvidence
{
    std::optional<QString> referenceNumber;
    std::optional<QString> origin;
    std::optional<QString> destination;
    std::optional<QString> truckType;
    std::optional<QString> currentCity;
    std::optional<QString> destinationPreference;
    std::optional<QString> equipmentType;
    std::optional<QString> status;
    std::optional<QString> company;
    std::optional<QString> rate;
    std::optional<QString> currency;
    std::optional<QString> weight;
    std::optional<QString> capacity;
    std::optional<QString> pickupAt;
    std::optional<QString> expiresAt;
    std::optional<UserProfile> postedBy;

    static ReportPostEvidence fromJson(const Json::Object &json);
    // None gives none.
    static std::optional<ReportPostEvidence> fromJson(const Json::Object *json);

    QString title() const;
};

struct ReportMessageEvidence
{
    std::optional<QString> senderName;
    std::optional<QString> senderCompany;
    std::optional<QString> messageType;
    std::optional<QString> body;
    std::optional<QString> attachmentName;
    std::optional<QString> attachmentMime;
    std::optional<QString> createdAt;

    static ReportMessageEvidence fromJson(const Json::Object &json);

    QString preview() const;
};

struct ReportEvidence
{
    QList<UserProfile> participants;
    QList<ReportMessageEvidence> recentMessages;
    std::optional<ReportPostEvidence> load;
    std::optional<ReportPostEvidence> vehicle;

    static ReportEvidence fromJson(const Json::Object &json);
    // None gives the empty evidence.
    static ReportEvidence fromJson(const Json::Object *json);
};

struct AdminReport
{
    qint64 id = 0;
    QString reason;
    std::optional<QString> details;
    QString status = QStringLiteral("pending");
    std::optional<UserProfile> reporter;
    std::optional<UserProfile> reportedUser;
    std::optional<UserProfile> reviewer;
    std::optional<qint64> chatRoomId;
    std::optional<QString> loadReference;
    std::optional<QString> vehicleTruckType;
    std::optional<QString> reviewedAt;
    std::optional<QString> createdAt;
    ReportEvidence evidence;

    static AdminReport fromJson(const Json::Object &json);

    QString subjectLabel() const;
};
