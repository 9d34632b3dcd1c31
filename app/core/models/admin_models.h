#pragma once

// Records of the administration console: the audit log, user reports with the evidence the
// server attaches to them, companies with their members, and companies' verification
// documents.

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

// A person as a company row names them (its owner, a member's user); values are kept as
// their text form.
struct AdminCompanyPerson
{
    QString name;
    std::optional<QString> phone;

    // None (or anything that is not an object) gives the nameless person.
    static AdminCompanyPerson fromJson(const Json::Object *json);
};

// A member of a company; every value is kept as its text form, and an element of the
// members that is not an object reads as a member with none of them.
struct AdminCompanyMember
{
    QString userId;
    // The user id as the row gave it (null when missing): an ownership transfer sends it back
    // as it came.
    Json::Value userIdValue;
    QString role;
    AdminCompanyPerson user;

    static AdminCompanyMember fromJson(const Json::Object &json);
};

// A company as the console lists it. Reading never fails: values are kept as their text
// form, counts are whole numbers read from their text form (anything else counts as 0), and
// lists that are not lists count as empty.
struct AdminCompany
{
    QString id;
    std::optional<QString> companyName;
    QString city;
    QString country;
    QString vatNumber;
    QString eoriNumber;
    QString verificationLevel = QStringLiteral("bronze");
    QString verificationStatus = QStringLiteral("pending");
    AdminCompanyPerson owner;
    QList<AdminCompanyMember> members;
    // The server's "members_count"; without one, the members listed.
    qint64 memberCount = 0;
    qint64 pendingInvitationCount = 0;
    qint64 loadCount = 0;
    qint64 vehicleCount = 0;
    qint64 documentCount = 0;

    static AdminCompany fromJson(const Json::Object &json);

    // The company's name, or "Company" when it has none.
    QString title() const;
};

// A company's verification document waiting for (or past) a staff review.
struct AdminVerificationDocument
{
    qint64 id = 0; // 0 unless a JSON integer
    QString companyName = QStringLiteral("Unknown company");
    QString documentType = QStringLiteral("Document");
    // A whole number read from its text form; anything else gives 1.
    qint64 version = 1;
    QString status = QStringLiteral("pending");
    QString originalName = QStringLiteral("Document");
    QString mimeType = QStringLiteral("application/octet-stream");
    QString uploaderName = QStringLiteral("Unknown user");
    std::optional<QString> rejectionReason;

    static AdminVerificationDocument fromJson(const Json::Object &json);
    QString title() const;
    QString subtitle() const;
    QString statusIcon() const;
};
