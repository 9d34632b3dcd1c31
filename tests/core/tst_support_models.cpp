// Records of support tickets and feedback: the sender fallbacks, canReply, attachments, the
// ticket's message list failing the ticket, and feedback ratings.
#include "core/models/support_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_support_models {

using TestSupport::object;

// Each test parses a record from JSON text. The rows separate fields that fall back quietly when
// their type is wrong from those that make fromJson throw a TypeError.
class TestSupportModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTicketHasDefaults();
    void ticketFailures_data();
    void ticketFailures();
    void sender_data();
    void sender();
    void canReply_data();
    void canReply();
    void hasAttachment_data();
    void hasAttachment();
    void feedback_data();
    void feedback();
};

void TestSupportModels::emptyTicketHasDefaults()
{
    // Absent fields are no error, unlike fields of a wrong type: without an id the ticket gets 0,
    // while an id sent as text throws.
    const SupportTicket t = SupportTicket::fromJson(object("{}"));
    QCOMPARE(t.id, 0);
    QVERIFY(t.reference.isEmpty() && t.subject.isEmpty() && t.createdAt.isEmpty());
    QCOMPARE(t.category, QStringLiteral("other"));
    QCOMPARE(t.priority, QStringLiteral("normal"));
    QCOMPARE(t.status, QStringLiteral("open"));
    QVERIFY(t.messages.isEmpty() && !t.user && !t.assignedToName);

    // Only the name is taken from assigned_to. The second message has nothing but an id and still
    // counts, so the list holds two.
    const SupportTicket full = SupportTicket::fromJson(
        object(R"({"id":5,"reference":"SUP-0005","assigned_to":{"id":2,"name":"Era"},)"
               R"("user":{"id":9,"name":"Ana"},"messages":[{"id":1,"body":"Help"},{"id":2}]})"));
    QCOMPARE(full.reference, QStringLiteral("SUP-0005"));
    QCOMPARE(full.assignedToName, QStringLiteral("Era"));
    QCOMPARE(full.user->name, QStringLiteral("Ana"));
    QCOMPARE(full.messages.size(), 2);
    QCOMPARE(full.messages.first().body, QStringLiteral("Help"));
}

void TestSupportModels::ticketFailures_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");

    QTest::newRow("id as text") << R"({"id":"5"})" << true;
    QTest::newRow("messages as object") << R"({"messages":{}})" << true;
    // One bad element fails the whole ticket; it is not skipped to keep the good message before
    // it.
    QTest::newRow("message not an object") << R"({"messages":[{"id":1},"hi"]})" << true;
    QTest::newRow("message with text id") << R"({"messages":[{"id":"1"}]})" << true;
    QTest::newRow("author fails its own parse") << R"({"user":{"email":3}})" << true;
    // The assignee is lenient where messages are strict: a plain text here is passed over without
    // an exception.
    QTest::newRow("assignee as text is no name") << R"({"assigned_to":"Era"})" << false;
    QTest::newRow("texts by text form") << R"({"subject":1,"status":2,"reference":true})" << false;
}

void TestSupportModels::ticketFailures()
{
    QFETCH(QString, json);
    bool failed = false;
    try {
        // The parsed ticket is dropped, since only the exception matters. Catching TypeError alone
        // keeps any other exception from passing as the expected failure.
        SupportTicket::fromJson(object(json.toStdString()));
    } catch (const TypeError &) {
        failed = true;
    }
    // QTEST fetches the expected value from the named column itself, so this column needs no
    // QFETCH.
    QTEST(failed, "fails");
}

void TestSupportModels::sender_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("senderId"); // -1: none
    QTest::addColumn<QString>("senderName");

    QTest::newRow("no sender") << "{}" << qint64(-1) << "Support";
    // A null sender_id counts as absent, so the id comes from the object: 9. The null name gives
    // the default, Support.
    QTest::newRow("sender id null, object with id and null name")
        << R"({"sender_id":null,"sender":{"id":9,"name":null}})" << qint64(9) << "Support";
    // Id and name are settled separately: the id 4 is read from the text in sender_id, yet the
    // name still comes from the object.
    QTest::newRow("sender id wins over the object")
        << R"({"sender_id":"4","sender":{"id":9,"name":"Ana"}})" << qint64(4) << "Ana";
    QTest::newRow("sender as text") << R"({"sender":"Ana"})" << qint64(-1) << "Support";
    QTest::newRow("sender as text, id given")
        << R"({"sender_id":3,"sender":"Ana"})" << qint64(3) << "Support";
    QTest::newRow("object id as text") << R"({"sender":{"id":"12","name":7}})" << qint64(12) << "7";
    // A sender_id that is present but unreadable ends the search: the result is no id, not the
    // object's 9. Only a null or absent one falls through.
    QTest::newRow("unreadable sender id")
        << R"({"sender_id":"x","sender":{"id":9}})" << qint64(-1) << "Support";
}

void TestSupportModels::sender()
{
    QFETCH(QString, json);
    const SupportMessage m = SupportMessage::fromJson(object(json.toStdString()));
    QTEST(m.senderId.value_or(-1), "senderId");
    QTEST(m.senderName, "senderName");
}

void TestSupportModels::canReply_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("canReply");
    QTest::newRow("open") << "open" << true;
    QTest::newRow("resolved") << "resolved" << true;
    QTest::newRow("closed") << "closed" << false;
    // Only the exact text closed bars a reply, so Closed still allows one.
    QTest::newRow("other letter case") << "Closed" << true;
}

void TestSupportModels::canReply()
{
    QFETCH(QString, status);
    // The status is pasted into the JSON without escaping, so a row's status must not contain a
    // quote or a backslash.
    const SupportTicket t = SupportTicket::fromJson(
        object(QStringLiteral(R"({"status":"%1"})").arg(status).toStdString()));
    QTEST(t.canReply(), "canReply");
}

void TestSupportModels::hasAttachment_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("hasAttachment");
    QTest::addColumn<bool>("isInternal");
    QTest::newRow("none") << "{}" << false << false;
    QTest::newRow("named") << R"({"attachment_name":"invoice.pdf"})" << true << false;
    // The name must have text in it; the key being present is not enough.
    QTest::newRow("empty name") << R"({"attachment_name":""})" << false << false;
    QTest::newRow("internal note") << R"({"is_internal":true})" << false << true;
    // Only a JSON true marks a note as internal. The text "true" reads as false and does not
    // throw.
    QTest::newRow("internal as text is not internal")
        << R"({"is_internal":"true"})" << false << false;
}

void TestSupportModels::hasAttachment()
{
    QFETCH(QString, json);
    const SupportMessage m = SupportMessage::fromJson(object(json.toStdString()));
    QTEST(m.hasAttachment(), "hasAttachment");
    QTEST(m.isInternal, "isInternal");
}

void TestSupportModels::feedback_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("rating"); // -1: none
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<bool>("fails");

    QTest::newRow("defaults") << "{}" << qint64(-1) << false << false;
    QTest::newRow("rating as text") << R"({"rating":"4"})" << qint64(4) << false << false;
    // A rating of 4.0 is dropped, not rounded to 4, while the text "4" in the row above is
    // accepted.
    QTest::newRow("rating as fraction") << R"({"rating":4.0})" << qint64(-1) << false << false;
    QTest::newRow("user with a key")
        << R"({"rating":5,"user":{"id":2}})" << qint64(5) << true << false;
    // An empty object reads as no user at all; the row above shows that a single key is enough to
    // get one.
    QTest::newRow("empty user") << R"({"user":{}})" << qint64(-1) << false << false;
    // The parse throws before rating and user are compared, so those two columns are only fillers
    // in this row.
    QTest::newRow("id as text") << R"({"id":"2"})" << qint64(-1) << false << true;
}

void TestSupportModels::feedback()
{
    QFETCH(QString, json);
    QFETCH(bool, fails);
    try {
        const FeedbackEntry f = FeedbackEntry::fromJson(object(json.toStdString()));
        // Reaching this line means the parse succeeded, so a row that should fail is caught here.
        // The catch below covers the opposite case, an exception in a row that should parse.
        QVERIFY(!fails);
        QTEST(f.rating.value_or(-1), "rating");
        QTEST(f.user.has_value(), "hasUser");
        // No row sets a category or status, so these defaults must hold for every entry that
        // parses.
        QCOMPARE(f.category, QStringLiteral("other"));
        QCOMPARE(f.status, QStringLiteral("new"));
    } catch (const TypeError &) {
        QVERIFY(fails);
    }
}

VARNEL_TEST_MAIN(TestSupportModels)

} // namespace tst_support_models

#include "tst_support_models.moc"
