#include "core/models/admin_models.h"

using namespace Json;

namespace {
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}
} // namespace

AuditEntry AuditEntry::fromJson(const Object &json)
{
    exactInt(json, "id");
    AuditEntry a;
    a.action = textForm(json, "action").value_or(QString());
    a.userId = integerIfInteger(json, "user_id");
    a.user = personOrNone<UserProfile>(json, "user");
    a.auditableType = textForm(json, "auditable_type");
    a.auditableId = integerIfInteger(json, "auditable_id");
    a.ipAddress = textForm(json, "ip_address");
    a.userAgent = textForm(json, "user_agent");
    if (const Object *metadata = nestedObject(json, "metadata")) {
        a.metadata = detachedCopy(*metadata);
    }
    a.createdAt = textForm(json, "created_at");
    return a;
}

ReportPostEvidence ReportPostEvidence::fromJson(const Object &json)
{
    ReportPostEvidence p;
    p.referenceNumber = textForm(json, "reference_number");
    p.origin = textForm(json, "origin");
    p.destination = textForm(json, "destination");
    p.truckType = textForm(json, "truck_type");
    p.currentCity = textForm(json, "current_city");
    p.destinationPreference = textForm(json, "destination_preference");
    p.equipmentType = textForm(json, "equipment_type");
    p.status = textForm(json, "status");
    p.company = textForm(json, "company");
    p.rate = textForm(json, "rate");
    p.currency = textForm(json, "currency");
    p.weight = textForm(json, "weight");
    p.capacity = textForm(json, "capacity");
    p.pickupAt = textForm(json, "pickup_at");
    p.expiresAt = textForm(json, "expires_at");
    p.postedBy = personOrNone<UserProfile>(json, "posted_by");
    return p;
}

std::optional<ReportPostEvidence> ReportPostEvidence::fromJson(const Object *json)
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

ReportMessageEvidence ReportMessageEvidence::fromJson(const Object &json)
{
    exactInt(json, "id");
    ReportMessageEvidence m;
    m.senderName = textForm(json, "sender_name");
    m.senderCompany = textForm(json, "sender_company");
    m.messageType = textForm(json, "message_type");
    m.body = textForm(json, "body");
    m.attachmentName = textForm(json, "attachment_name");
    m.attachmentMime = textForm(json, "attachment_mime");
    m.createdAt = textForm(json, "created_at");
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

ReportEvidence ReportEvidence::fromJson(const Object &json)
{
    ReportEvidence e;
    e.participants = objectElementList<UserProfile>(json, "participants");
    e.recentMessages = objectElementList<ReportMessageEvidence>(json, "recent_messages");
    e.load = ReportPostEvidence::fromJson(nestedObject(json, "load"));
    e.vehicle = ReportPostEvidence::fromJson(nestedObject(json, "vehicle"));
    return e;
}

ReportEvidence ReportEvidence::fromJson(const Object *json)
{
    return json ? fromJson(*json) : ReportEvidence();
}

AdminReport AdminReport::fromJson(const Object &json)
{
    AdminReport r;
    r.id = exactInt(json, "id").value_or(0);
    r.reason = textForm(json, "reason").value_or(QString());
    r.details = textForm(json, "details");
    r.status = textForm(json, "status").value_or(r.status);
    r.reporter = personOrNone<UserProfile>(json, "reporter");
    r.reportedUser = personOrNone<UserProfile>(json, "reported_user");
    r.reviewer = personOrNone<UserProfile>(json, "reviewer");
    if (const Object *chatRoom = nestedObject(json, "chat_room")) {
        r.chatRoomId = exactInt(*chatRoom, "id");
    }
    if (const Object *load = nestedObject(json, "freight_load")) {
        r.loadReference = textForm(*load, "reference_number");
    }
    if (const Object *vehicle = nestedObject(json, "vehicle")) {
        r.vehicleTruckType = textForm(*vehicle, "truck_type");
    }
    r.reviewedAt = textForm(json, "reviewed_at");
    r.createdAt = textForm(json, "created_at");
    r.evidence = ReportEvidence::fromJson(nestedObject(json, "evidence"));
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
