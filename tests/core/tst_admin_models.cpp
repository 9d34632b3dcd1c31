// Records of the console: audit entries that never fail on their values, reports with their
// nested values and evidence, and the derived subject, title and preview texts; companies
// whose odd values read as their defaults.
#include "core/models/admin_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_admin_models {

using TestSupport::object;

namespace {

// Tells whether a record of type T accepts the JSON. Only a TypeError counts as "fails"; an
// exception of another type leaves the function and ends the test differently.
template <class T> QString parsed(const QString &json)
{
    try {
        T::fromJson(object(json.toStdString()));
    } catch (const TypeError &) {
        return QStringLiteral("fails");
    }
    return QStringLiteral("ok");
}

} // namespace

class TestAdminModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void auditEntry_data();
    void auditEntry();
    void auditMetadataOutlivesTheReply();
    void reportFailures_data();
    void reportFailures();
    void reportNestedValues();
    void evidenceLists();
    void subjectLabel_data();
    void subjectLabel();
    void postTitle_data();
    void postTitle();
    void messagePreview_data();
    void messagePreview();
    void company_data();
    void company();
    void memberUserIdOutlivesTheReply();
};

void TestAdminModels::auditEntry_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qint64>("userId"); // -1: none
    QTest::addColumn<QString>("metadata");

    QTest::newRow("empty") << "{}"
                           << "ok" << qint64(-1) << "{}";
    QTest::newRow("integer user id") << R"({"user_id":12,"auditable_id":4})"
                                     << "ok" << qint64(12) << "{}";
    // A quoted number is not converted: the entry parses and simply has no user id.
    QTest::newRow("user id as text") << R"({"user_id":"12"})"
                                     << "ok" << qint64(-1) << "{}";
    // JSON written with a fraction is parsed as a floating-point number, so 12.0 is no integer
    // user id although its value is whole.
    QTest::newRow("user id as fraction") << R"({"user_id":12.0})"
                                         << "ok" << qint64(-1) << "{}";
    // Metadata that is no object reads as an empty object, for a list and for a text alike.
    QTest::newRow("metadata as list") << R"({"metadata":[1,2]})"
                                      << "ok" << qint64(-1) << "{}";
    QTest::newRow("metadata as text") << R"({"metadata":"x"})"
                                      << "ok" << qint64(-1) << "{}";
    // The comparison is made on serialized text, so it also checks that the keys keep the order in
    // which they came.
    QTest::newRow("metadata object") << R"({"metadata":{"plan":"pro","old":1}})"
                                     << "ok" << qint64(-1) << R"({"plan":"pro","old":1})";
    // The last two columns only fill the row here, since auditEntry() stops after the outcome when
    // the parse is expected to fail.
    QTest::newRow("own id as text, though not kept") << R"({"id":"3"})"
                                                     << "fails" << qint64(-1) << "";
    QTest::newRow("user fails its own parse") << R"({"user":{"id":"3"}})"
                                              << "fails" << qint64(-1) << "";
}

void TestAdminModels::auditEntry()
{
    QFETCH(QString, json);
    QFETCH(QString, result);
    QCOMPARE(parsed<AuditEntry>(json), result);
    // Parsing a failing row again would throw out of the test, so the fields are looked at only
    // where a record exists.
    if (result == QLatin1String("ok")) {
        const AuditEntry a = AuditEntry::fromJson(object(json.toStdString()));
        // An absent user id is turned into the -1 that the table uses for "none".
        QTEST(a.userId.value_or(-1), "userId");
        QTEST(QString::fromStdString(Json::serialize(a.metadata)), "metadata");
    }
}

// The reply is parsed into a memory arena that ends before the entry is used, so metadata that
// still pointed into the arena would be read after its memory had gone.
void TestAdminModels::auditMetadataOutlivesTheReply()
{
    AuditEntry entry;
    {
        // A monotonic resource gives back all its memory at once when it is destroyed, here at the
        // end of the block. The parsed reply uses it without owning it.
        boost::json::monotonic_resource arena;
        const boost::json::value reply = boost::json::parse(
            R"({"action":"plan.changed","metadata":{"from":"basic","to":{"name":"pro"}}})", &arena);
        // The entry is declared outside the block and is the one thing that outlives the arena.
        entry = AuditEntry::fromJson(reply.as_object());
    }
    // A default storage_ptr refers to the default memory resource, so equal pointers show that the
    // metadata was copied out of the arena. The text comparison alone could pass by chance on
    // freed memory.
    QCOMPARE(entry.metadata.storage().get(), boost::json::storage_ptr().get());
    QCOMPARE(Json::serialize(entry.metadata),
             std::string(R"({"from":"basic","to":{"name":"pro"}})"));
    QCOMPARE(entry.action, QStringLiteral("plan.changed"));
}

void TestAdminModels::reportFailures_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");

    QTest::newRow("id as text") << R"({"id":"1"})"
                                << "fails";
    // A chat room that is no object is ignored. Once it is an object, its id must be an integer or
    // null, as the next two rows show.
    QTest::newRow("chat room as text") << R"({"chat_room":"5"})"
                                       << "ok";
    QTest::newRow("chat room id as text") << R"({"chat_room":{"id":"5"}})"
                                          << "fails";
    QTest::newRow("chat room id null") << R"({"chat_room":{"id":null}})"
                                       << "ok";
    QTest::newRow("evidence as text") << R"({"evidence":"none"})"
                                      << "ok";
    // Evidence given as a text is passed over, but inside an evidence object the two lists are
    // strict: a participants value of another kind fails the whole report.
    QTest::newRow("participants as object") << R"({"evidence":{"participants":{}}})"
                                            << "fails";
    QTest::newRow("recent messages as text") << R"({"evidence":{"recent_messages":"x"}})"
                                             << "fails";
    // List elements that are objects are parsed by their own rules, and an error there fails the
    // report. Elements that are no objects are skipped, as evidenceLists() shows.
    QTest::newRow("recent message with text id")
        << R"({"evidence":{"recent_messages":[{"id":"1"}]}})"
        << "fails";
    QTest::newRow("participant fails its own parse")
        << R"({"evidence":{"participants":[{"id":"1"}]}})"
        << "fails";
    // The linked post is more lenient than the lists beside it: a value of the wrong kind means no
    // post.
    QTest::newRow("post evidence as list is none") << R"({"evidence":{"load":[]}})"
                                                   << "ok";
    // A nested user needs a text as name, while the report's own texts in the last row accept a
    // number, a boolean or a list.
    QTest::newRow("reporter fails its own parse") << R"({"reporter":{"name":2}})"
                                                  << "fails";
    QTest::newRow("texts by text form") << R"({"reason":1,"status":true,"details":[1]})"
                                        << "ok";
}

void TestAdminModels::reportFailures()
{
    QFETCH(QString, json);
    QTEST(parsed<AdminReport>(json), "result");
}

void TestAdminModels::reportNestedValues()
{
    // The status is left out to show its default, the reported user is an empty object to show
    // that it counts as none, and the numeric reference 1042 comes back as text.
    const AdminReport r = AdminReport::fromJson(object(R"({
        "id": 8, "reason": "spam", "reporter": {"id": 1, "name": "Ana"}, "reported_user": {},
        "chat_room": {"id": 31}, "freight_load": {"reference_number": 1042},
        "vehicle": {"truck_type": "Reefer"}, "created_at": "2025-03-04"})"));
    QCOMPARE(r.status, QStringLiteral("pending"));
    QCOMPARE(r.reporter->name, QStringLiteral("Ana"));
    QVERIFY(!r.reportedUser && !r.reviewer);
    QCOMPARE(r.chatRoomId, 31);
    QCOMPARE(r.loadReference, QStringLiteral("1042"));
    QCOMPARE(r.vehicleTruckType, QStringLiteral("Reefer"));

    // Values that are no objects leave the derived fields unset, and a report without evidence
    // still has an evidence record, with empty lists and no posts.
    const AdminReport bare = AdminReport::fromJson(object(R"({"chat_room":"5","vehicle":3})"));
    QVERIFY(!bare.chatRoomId && !bare.vehicleTruckType && !bare.loadReference);
    QVERIFY(bare.evidence.participants.isEmpty() && bare.evidence.recentMessages.isEmpty());
    QVERIFY(!bare.evidence.load && !bare.evidence.vehicle);
}

void TestAdminModels::evidenceLists()
{
    // Of the four participants the 7 and the null are skipped, so Ben moves to index 1. Of the two
    // recent messages only the object remains.
    const ReportEvidence e = ReportEvidence::fromJson(object(R"({
        "participants": [{"id": 1, "name": "Ana"}, 7, {"id": 2, "name": "Ben"}, null],
        "recent_messages": ["x", {"body": "hello", "sender_name": "Ana"}],
        "load": {"reference_number": "L-9", "rate": 1250.5, "weight": 24000,
                 "posted_by": {"id": 1, "name": "Ana"}},
        "vehicle": "none"})"));
    QCOMPARE(e.participants.size(), 2);
    QCOMPARE(e.participants.at(1).name, QStringLiteral("Ben"));
    QCOMPARE(e.recentMessages.size(), 1);
    QCOMPARE(e.recentMessages.first().senderName, QStringLiteral("Ana"));
    QVERIFY(e.load && !e.vehicle);
    // Amounts are kept as text in the form the number had: 1250.5 keeps its fraction and 24000
    // gains none.
    QCOMPARE(e.load->rate, QStringLiteral("1250.5"));
    QCOMPARE(e.load->weight, QStringLiteral("24000"));
    QCOMPARE(e.load->postedBy->name, QStringLiteral("Ana"));

    // A null pointer stands for evidence that did not come and gives an empty record, so callers
    // need no check of their own.
    const ReportEvidence none = ReportEvidence::fromJson(nullptr);
    QVERIFY(none.participants.isEmpty() && !none.load);
    // The cast picks the overload taking a pointer, whose result can be empty; the one taking an
    // object, used in postTitle(), returns a record directly.
    QVERIFY(!ReportPostEvidence::fromJson(static_cast<const Json::Object *>(nullptr)));
}

// The label falls from the reported user's name to the load, the vehicle, the chat and at last the
// report's own id. The rows blank out the earlier choices, since an empty text must be passed over
// like an absent one.
void TestAdminModels::subjectLabel_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("label");

    // Both a name and a load reference are present, and the name wins.
    QTest::newRow("reported user's name")
        << R"({"id":3,"reported_user":{"id":5,"name":"Ben"},"freight_load":{"reference_number":"L-1"}})"
        << "Ben";
    QTest::newRow("reported user without a name, a load")
        << R"({"id":3,"reported_user":{"id":5,"name":""},"freight_load":{"reference_number":"L-1"}})"
        << "Load L-1";
    // An empty reference must not give a bare "Load " with nothing after it.
    QTest::newRow("empty load reference, a vehicle")
        << R"({"id":3,"freight_load":{"reference_number":""},"vehicle":{"truck_type":"Reefer"}})"
        << "Reefer";
    QTest::newRow("chat only")
        << R"({"id":3,"reported_user":{"id":5,"name":""},"chat_room":{"id":31}})"
        << "Chat #31";
    QTest::newRow("nothing") << R"({"id":3,"reported_user":{"id":5,"name":""}})"
                             << "Report #3";
    // The chat room is there but has no number to show, so the label falls back to the report's
    // id.
    QTest::newRow("chat object without id") << R"({"id":3,"chat_room":{}})"
                                            << "Report #3";
}

void TestAdminModels::subjectLabel()
{
    QFETCH(QString, json);
    QTEST(AdminReport::fromJson(object(json.toStdString())).subjectLabel(), "label");
}

// The title takes the load reference, then the truck type, then a fixed text, and passes over an
// empty value at either step.
void TestAdminModels::postTitle_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    QTest::newRow("reference") << R"({"reference_number":"L-7","truck_type":"Reefer"})"
                               << "Load L-7";
    QTest::newRow("numeric reference") << R"({"reference_number":1042})"
                                       << "Load 1042";
    QTest::newRow("empty reference, truck type")
        << R"({"reference_number":"","truck_type":"Reefer"})"
        << "Reefer";
    QTest::newRow("neither") << R"({"truck_type":""})"
                             << "Linked post";
}

void TestAdminModels::postTitle()
{
    QFETCH(QString, json);
    QTEST(ReportPostEvidence::fromJson(object(json.toStdString())).title(), "title");
}

void TestAdminModels::messagePreview_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("preview");
    // The body wins over the attachment and is shown without the blanks and the line break around
    // it.
    QTest::newRow("body trimmed") << R"({"body":"  hello \n","attachment_name":"a.pdf"})"
                                  << "hello";
    // The body is trimmed before it is tested, so three blanks count as no body.
    QTest::newRow("blank body, attachment") << R"({"body":"   ","attachment_name":"cmr.pdf"})"
                                            << "Attachment: cmr.pdf";
    QTest::newRow("empty attachment, type") << R"({"attachment_name":"","message_type":"voice"})"
                                            << "voice";
    // The message type is treated differently from body and attachment: once present it is shown
    // even when empty, and only its absence leads to "Message".
    QTest::newRow("empty type is shown") << R"({"message_type":""})"
                                         << "";
    QTest::newRow("blank body, nothing else") << R"({"body":"  "})"
                                              << "Message";
}

void TestAdminModels::messagePreview()
{
    QFETCH(QString, json);
    QTEST(ReportMessageEvidence::fromJson(object(json.toStdString())).preview(), "preview");
}

// Each member's id is expected in two forms: as text for display, and as the JSON value that is
// sent back. A missing id is an empty text in the first and null in the second.
void TestAdminModels::company_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("userIds");
    QTest::addColumn<QStringList>("sentUserIds"); // as an ownership transfer sends them
    QTest::addColumn<qint64>("memberCount");
    QTest::addColumn<qint64>("loadCount");
    QTest::addColumn<QString>("ownerPhone"); // "-": none

    QTest::newRow("nothing known")
        << "{}"
        << "Company" << QStringList() << QStringList() << qint64(0) << qint64(0) << "-";
    QTest::newRow("members not a list, count null")
        << R"({"company_name":null,"members":{"user_id":1},"members_count":null})"
        << "Company" << QStringList() << QStringList() << qint64(0) << qint64(0) << "-";
    // The 7 and the null each become a member without an id, so the count taken from the list is
    // 3. The empty company name is kept as it is, where a null one in the row above gives
    // "Company".
    QTest::newRow("elements that are no objects count as members")
        << R"({"company_name":"","members":[7,null,{"user_id":"9","role":"viewer"}]})"
        << "" << QStringList{"", "", "9"} << QStringList{"null", "null", R"("9")"} << qint64(3)
        << qint64(0) << "-";
    // 12 and 12.0 stay distinct in both forms, so an id goes back exactly as the server wrote it.
    QTest::newRow("user id kept as it came")
        << R"({"members":[{"user_id":12},{"user_id":12.0},{"user_id":null}]})"
        << "Company" << QStringList{"12", "12.0", ""} << QStringList{"12", "12.0", "null"}
        << qint64(3) << qint64(0) << "-";
    // A count may come as text with blanks around it, and " 12 " wins over the list, which has a
    // single element.
    QTest::newRow("counts as text")
        << R"({"members_count":" 12 ","loads_count":"3","members":[{}]})"
        << "Company" << QStringList{""} << QStringList{"null"} << qint64(12) << qint64(3) << "-";
    // Fractions are not taken as counts, not even the whole 12.0, and with no list of members to
    // count the result is 0.
    QTest::newRow("counts as fractions")
        << R"({"members_count":12.0,"loads_count":2.5})"
        << "Company" << QStringList() << QStringList() << qint64(0) << qint64(0) << "-";
    QTest::newRow("owner as text")
        << R"({"owner":"Ana"})"
        << "Company" << QStringList() << QStringList() << qint64(0) << qint64(0) << "-";
    // The numeric phone is read as text, and the empty name beside it does not cost the owner the
    // phone.
    QTest::newRow("owner phone as number, empty name")
        << R"({"owner":{"name":"","phone":38349}})"
        << "Company" << QStringList() << QStringList() << qint64(0) << qint64(0) << "38349";
}

void TestAdminModels::company()
{
    QFETCH(QString, json);
    const AdminCompany c = AdminCompany::fromJson(object(json.toStdString()));
    QStringList userIds;
    QStringList sent;
    for (const AdminCompanyMember &m : c.members) {
        userIds.append(m.userId);
        // Serializing keeps the kind of the value visible: a text id shows its quotes, and 12.0
        // differs from 12.
        sent.append(QString::fromStdString(Json::serialize(m.userIdValue)));
    }
    QTEST(c.title(), "title");
    QTEST(userIds, "userIds");
    QTEST(sent, "sentUserIds");
    QTEST(c.memberCount, "memberCount");
    QTEST(c.loadCount, "loadCount");
    QTEST(c.owner.phone.value_or("-"), "ownerPhone");
}

// The counterpart of auditMetadataOutlivesTheReply() for the JSON value each member keeps of its
// id.
void TestAdminModels::memberUserIdOutlivesTheReply()
{
    AdminCompany company;
    {
        boost::json::monotonic_resource arena;
        // A text of this length keeps its characters in memory taken from the arena, whereas a
        // number would lie inside the value itself and survive unnoticed.
        const boost::json::value reply =
            boost::json::parse(R"({"members":[{"user_id":"u-1234567890abcdef"}]})", &arena);
        company = AdminCompany::fromJson(reply.as_object());
    }
    QCOMPARE(company.members.size(), 1);
    // The kept id must use the default memory resource, which shows that it no longer depends on
    // the arena.
    QCOMPARE(company.members[0].userIdValue.storage().get(), boost::json::storage_ptr().get());
    QCOMPARE(Json::serialize(company.members[0].userIdValue),
             std::string(R"("u-1234567890abcdef")"));
}

VARNEL_TEST_MAIN(TestAdminModels)

} // namespace tst_admin_models

#include "tst_admin_models.moc"
