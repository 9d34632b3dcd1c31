/*
 * Reads the administration console's records from JSON and derives the short labels shown for
 * them. How strictly a value is read depends on the helper: exactInt and objectElementList throw
 * on the wrong kind and fail the record around them, while nestedObject and arrayOrEmpty treat a
 * wrong kind as missing. A report gathers its evidence through the pointer overloads of fromJson,
 * which accept nestedObject's null result directly. The label methods work only on stored fields
 * and fall back from the most specific text to a fixed one or an id.
 */
#include "core/models/admin_models.h"

namespace {
// Treats a present but empty text like a missing one, so the label methods move on to their next
// choice.
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The value's text form read as a whole decimal number; anything else, null and absence give 0.
qint64 wholeNumber(const Json::Object &json, std::string_view key)
{
    return Json::parsedInt(json, key).value_or(0);
}

// The elements of the list under key; anything but a list gives none.
const Json::Array &arrayOrEmpty(const Json::Object &json, std::string_view key)
{
    // Static because the function returns a reference, which must stay valid after the call. The
    // other result points into json, so json must outlive its use.
    static const Json::Array none;
    const Json::Value *value = Json::find(json, key);
    return value && value->is_array() ? value->get_array() : none;
}
} // namespace

AuditEntry AuditEntry::fromJson(const Json::Object &json)
{
    // The entry's id is not kept, but one of the wrong kind still throws. The ids below are read
    // more leniently: a user_id of "12" is a text, so it gives none and the entry survives.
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
        // The copy lives on the default heap, so the entry can outlast the memory of the parsed
        // reply. Metadata of any other kind leaves the map empty.
        a.metadata = Json::detachedCopy(*metadata);
    }
    a.createdAt = Json::textForm(json, "created_at");
    return a;
}

// One record serves both loads and vehicles, so keys belonging to the other kind of post simply
// stay none. Numbers become text too: a rate of 12.0 is kept as "12.0".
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

// Takes the result of nestedObject as it comes, so a linked post that is absent, null or not an
// object gives none instead of failing the evidence.
std::optional<ReportPostEvidence> ReportPostEvidence::fromJson(const Json::Object *json)
{
    if (!json) {
        return std::nullopt;
    }
    return fromJson(*json);
}

// The reference number wins over the truck type. With an empty referenceNumber and a truckType of
// "Van" the title is "Van"; with neither filled it is the fixed text.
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
    // Trimming comes before the emptiness test, so a body of blanks alone counts as no text and
    // the attachment name gets its turn.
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
    // Elements that are not objects are skipped in both lists, but a value that is present and not
    // an array throws. That differs from load and vehicle, where a wrong kind only gives none.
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
    // A chat_room that is not an object is ignored, yet an object whose id is of the wrong kind
    // fails the whole report. The load and the vehicle are reduced to the one text each that
    // subjectLabel needs.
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
    // Missing evidence gives empty evidence, but an error inside an evidence object passes through
    // and fails the report.
    r.evidence = ReportEvidence::fromJson(Json::nestedObject(json, "evidence"));
    return r;
}

// Picks the first available of the user's name, load reference, truck type and chat room. A report
// with id 42 gives "Chat #7" when only chat room 7 is known, and "Report #42" when nothing is.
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
    // This test must stay ahead of the last return, which dereferences chatRoomId.
    if (!chatRoomId) {
        return QStringLiteral("Report #") + QString::number(id);
    }
    return QStringLiteral("Chat #") + QString::number(*chatRoomId);
}

AdminCompanyPerson AdminCompanyPerson::fromJson(const Json::Object *json)
{
    AdminCompanyPerson p;
    if (json) {
        p.name = Json::textOf(*json, "name");
        p.phone = Json::textForm(*json, "phone");
    }
    return p;
}

AdminCompanyMember AdminCompanyMember::fromJson(const Json::Object &json)
{
    AdminCompanyMember m;
    m.userId = Json::textOf(json, "user_id");
    // The value keeps its JSON kind here, so a number stays a number although userId holds text. A
    // key holding null is copied as null, the same result as a missing key.
    if (const Json::Value *userId = json.if_contains("user_id")) {
        // Copied off the reply's memory, which may be a parse arena.
        m.userIdValue = Json::Value(*userId, boost::json::storage_ptr());
    }
    m.role = Json::textOf(json, "role");
    m.user = AdminCompanyPerson::fromJson(Json::nestedObject(json, "user"));
    return m;
}

AdminCompany AdminCompany::fromJson(const Json::Object &json)
{
    AdminCompany c;
    c.id = Json::textOf(json, "id");
    c.companyName = Json::textForm(json, "company_name");
    c.city = Json::textOf(json, "city");
    c.country = Json::textOf(json, "country");
    c.vatNumber = Json::textOf(json, "vat_number");
    c.eoriNumber = Json::textOf(json, "eori_number");
    c.verificationLevel = Json::textForm(json, "verification_level").value_or(c.verificationLevel);
    c.verificationStatus =
        Json::textForm(json, "verification_status").value_or(c.verificationStatus);
    c.owner = AdminCompanyPerson::fromJson(Json::nestedObject(json, "owner"));
    // This refers into json or to the shared empty array, and its size is needed again for the
    // count below.
    const Json::Array &members = arrayOrEmpty(json, "members");
    c.members.reserve(qsizetype(members.size()));
    for (const Json::Value &member : members) {
        // An element that is not an object is read from an empty object instead of being skipped,
        // so the list keeps one entry per array element.
        c.members.append(AdminCompanyMember::fromJson(member.is_object() ? member.get_object()
                                                                         : Json::emptyObject()));
    }
    // A members_count of "12" with three members listed gives 12. One that cannot be read as a
    // whole number gives 0, not 3; the listed members are counted only when the key is absent or
    // null.
    c.memberCount = Json::find(json, "members_count") ? wholeNumber(json, "members_count")
                                                      : qint64(members.size());
    // Only the number of elements is used, whatever their kind; the invitations themselves are not
    // kept. The documents are counted the same way.
    c.pendingInvitationCount = qint64(arrayOrEmpty(json, "pending_invitations").size());
    c.loadCount = wholeNumber(json, "loads_count");
    c.vehicleCount = wholeNumber(json, "vehicles_count");
    c.documentCount = qint64(arrayOrEmpty(json, "documents").size());
    return c;
}

QString AdminCompany::title() const
{
    return companyName.value_or(QStringLiteral("Company"));
}

AdminVerificationDocument AdminVerificationDocument::fromJson(const Json::Object &json)
{
    AdminVerificationDocument d;
    // Tests the kind by hand so that an id that is not an integer leaves 0 instead of throwing.
    // Boost.JSON holds signed and unsigned integers as separate kinds, hence the two branches.
    if (const Json::Value *id = Json::find(json, "id"); id && id->is_int64()) {
        d.id = id->get_int64();
    } else if (id && id->is_uint64()) {
        d.id = qint64(id->get_uint64());
    }
    // A company that is not an object, or has no company_name, keeps the default name; the
    // uploader below works alike.
    if (const Json::Object *company = Json::nestedObject(json, "company")) {
        d.companyName = Json::textForm(*company, "company_name").value_or(d.companyName);
    }
    d.documentType = Json::textForm(json, "document_type").value_or(d.documentType);
    d.version = Json::parsedInt(json, "version").value_or(d.version);
    d.status = Json::textForm(json, "status").value_or(d.status);
    d.originalName = Json::textForm(json, "original_name").value_or(d.originalName);
    d.mimeType = Json::textForm(json, "mime_type").value_or(d.mimeType);
    if (const Json::Object *uploader = Json::nestedObject(json, "uploader")) {
        d.uploaderName = Json::textForm(*uploader, "name").value_or(d.uploaderName);
    }
    d.rejectionReason = Json::textForm(json, "rejection_reason");
    return d;
}

QString AdminVerificationDocument::title() const
{
    return companyName + QStringLiteral("  - ") + documentType;
}

// Gives three lines, and a fourth with the reason only when that is not empty, so a blank
// "Reason:" line is never shown.
QString AdminVerificationDocument::subtitle() const
{
    QStringList lines{QStringLiteral("Version ") + QString::number(version), originalName,
                      QStringLiteral("Uploaded by ") + uploaderName};
    if (rejectionReason && !rejectionReason->isEmpty()) {
        lines.append(QStringLiteral("Reason: ") + *rejectionReason);
    }
    return lines.join(QLatin1Char('\n'));
}

// The comparison is exact and case-sensitive: "Approved" gets the same "schedule" icon as
// "pending" or an unknown status.
QString AdminVerificationDocument::statusIcon() const
{
    if (status == QLatin1String("approved")) {
        return QStringLiteral("verified");
    }
    if (status == QLatin1String("rejected")) {
        return QStringLiteral("error");
    }
    return QStringLiteral("schedule");
}
