#include "core/models/admin_models.h"

namespace {
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}
} // namespace

AuditEntry AuditEntry::fromJson(const Json::Object &json)
{
    Json::exactInt(json, "id");
    AuditEntry a;
    a.action = Json::textForm(json, "action").value_or(QString());
    a.userId = Json::integerIfInteger(json, "user_id");
    a.user = Json::personOrNone<UserProfile>(json, "user");
    a.auditableType = Json::textForm(json, "auditable_type");
    a.auditableId = Json::integerIfInteger(json, "auditable_id");
    a.ipAddress = Json::textForm(json, "ip_address");
    a.userAgent = Json::textForm(json, "user_agent");
    if (const Json::Object *metadata = Json::nestedObject(json, "metadata")) {
        a.metadata = Json::detachedCopy(*metadata);
    }
    a.createdAt = Json::textForm(json, "created_at");
    return a;
}

ReportPostEvidence ReportPostEvidence::fromJson(const Json::Object &json)
{
    ReportPostEvidence p;
    p.referenceNumber = Json::textForm(json, "reference_number");
    p.origin = Json::textForm(json, "origin");
    p.destination = Json::textForm(json, "destination");
    p.truckType = Json::textForm(json, "truck_type");
    p.currentCity = Json::textForm(json, "current_city");
    p.destinationPreference = Json::textForm(json, "destination_preference");
    p.equipmentType = Json::textForm(json, "equipment_type");
    p.status = Json::textForm(json, "status");
    p.company = Json::textForm(json, "company");
    p.rate = Json::textForm(json, "rate");
    p.currency = Json::textForm(json, "currency");
    p.weight = Json::textForm(json, "weight");
    p.capacity = Json::textForm(json, "capacity");
    p.pickupAt = Json::textForm(json, "pickup_at");
    p.expiresAt = Json::textForm(json, "expires_at");
    p.postedBy = Json::personOrNone<UserProfile>(json, "posted_by");
    return p;
}

std::optional<ReportPostEvidence> ReportPostEvidence::fromJson(const Json::Object *json)
{
    if (!json) {
        return std::nullopt;
    }
    return fromJson(*json);
}

QString ReportPostEvidence::title() const
{
    if (filled(referenceNumber)) {
        return QStringLiteral("Load ") + *referenceNumber;
    }
    if (filled(truckType)) {
        return *truckType;
    }
    return QStringLiteral("Linked post");
}

ReportMessageEvidence ReportMessageEvidence::fromJson(const Json::Object &json)
{
    Json::exactInt(json, "id");
    ReportMessageEvidence m;
    m.senderName = Json::textForm(json, "sender_name");
    m.senderCompany = Json::textForm(json, "sender_company");
    m.messageType = Json::textForm(json, "message_type");
    m.body = Json::textForm(json, "body");
    m.attachmentName = Json::textForm(json, "attachment_name");
    m.attachmentMime = Json::textForm(json, "attachment_mime");
    m.createdAt = Json::textForm(json, "created_at");
    return m;
}

QString ReportMessageEvidence::preview() const
{
    const QString text = body ? body->trimmed() : QString();
    if (!text.isEmpty()) {
        return text;
    }
    if (filled(attachmentName)) {
        return QStringLiteral("Attachment: ") + *attachmentName;
    }
    // A message type is shown even when it is an empty text.
    return messageType.value_or(QStringLiteral("Message"));
}

ReportEvidence ReportEvidence::fromJson(const Json::Object &json)
{
    ReportEvidence e;
    e.participants = Json::objectElementList<UserProfile>(json, "participants");
    e.recentMessages = Json::objectElementList<ReportMessageEvidence>(json, "recent_messages");
    e.load = ReportPostEvidence::fromJson(Json::nestedObject(json, "load"));
    e.vehicle = ReportPostEvidence::fromJson(Json::nestedObject(json, "vehicle"));
    return e;
}

ReportEvidence ReportEvidence::fromJson(const Json::Object *json)
{
    return json ? fromJson(*json) : ReportEvidence();
}

AdminReport AdminReport::fromJson(const Json::Object &json)
{
    AdminReport r;
    r.id = Json::exactInt(json, "id").value_or(0);
    r.reason = Json::textForm(json, "reason").value_or(QString());
    r.details = Json::textForm(json, "details");
    r.status = Json::textForm(json, "status").value_or(r.status);
    r.reporter = Json::personOrNone<UserProfile>(json, "reporter");
    r.reportedUser = Json::personOrNone<UserProfile>(json, "reported_user");
    r.reviewer = Json::personOrNone<UserProfile>(json, "reviewer");
    if (const Json::Object *chatRoom = Json::nestedObject(json, "chat_room")) {
        r.chatRoomId = Json::exactInt(*chatRoom, "id");
    }
    if (const Json::Object *load = Json::nestedObject(json, "freight_load")) {
        r.loadReference = Json::textForm(*load, "reference_number");
    }
    if (const Json::Object *vehicle = Json::nestedObject(json, "vehicle")) {
        r.vehicleTruckType = Json::textForm(*vehicle, "truck_type");
    }
    r.reviewedAt = Json::textForm(json, "reviewed_at");
    r.createdAt = Json::textForm(json, "created_at");
    r.evidence = ReportEvidence::fromJson(Json::nestedObject(json, "evidence"));
    return r;
}

QString AdminReport::subjectLabel() const
{
    if (reportedUser && !reportedUser->name.isEmpty()) {
        return reportedUser->name;
    }
    if (filled(loadReference)) {
        return QStringLiteral("Load ") + *loadReference;
    }
    if (filled(vehicleTruckType)) {
        return *vehicleTruckType;
    }
    if (!chatRoomId) {
        return QStringLiteral("Report #") + QString::number(id);
    }
    return QStringLiteral("Chat #") + QString::number(*chatRoomId);
}
