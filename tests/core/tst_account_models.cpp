// Records of the inbox, the company team, devices and account activity: text ids, defaults,
// the ids that fail a record though it does not keep them, and the read mark.
#include "core/models/account_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_account_models {

using TestSupport::object;

namespace {

// Runs the reader registered under the given record name on the JSON and answers "ok" or "fails",
// so one table can drive five record types. The names in this list must match the "record" column
// of failures_data letter for letter.
QString parseAs(const QString &record, const QString &json)
{
    return TestSupport::parseAs({TestSupport::reader<AppNotification>("notification"),
                                 TestSupport::reader<CompanyInvitation>("invitation"),
                                 TestSupport::reader<CompanyMember>("member"),
                                 TestSupport::reader<DeviceSession>("session"),
                                 TestSupport::reader<ActivityItem>("activity")},
                                record, json);
}

} // namespace

class TestAccountModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failures_data();
    void failures();
    void notificationTexts();
    void notificationCopyWith();
    void defaults();
    void memberUser_data();
    void memberUser();
};

void TestAccountModels::failures_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");

    // An object as id, a number as title and false as read time all pass, because the notification
    // takes even its id as text. The invitation and member rows below are stricter about theirs.
    QTest::newRow("notification reads every value as text")
        << "notification"
        << R"({"id":{"a":1},"title":5,"read_at":false,"created_at":1})"
        << "ok";
    QTest::newRow("session reads every value as text")
        << "session"
        << R"({"id":7.5,"device_name":1,"is_current":"yes","city":[]})"
        << "ok";
    // The invitation's id has to be a JSON integer: the quoted "3" fails, while the plain 3 of the
    // next row passes along with a numeric phone and role.
    QTest::newRow("invitation id as text") << "invitation"
                                           << R"({"id":"3"})"
                                           << "fails";
    QTest::newRow("invitation texts by text form") << "invitation"
                                                   << R"({"id":3,"phone":38269123,"role":1})"
                                                   << "ok";
    QTest::newRow("member user id as text") << "member"
                                            << R"({"user_id":"4"})"
                                            << "fails";
    // The user_id is a valid 4 here, so the failure can only come from the quoted "9".
    QTest::newRow("member own id as text, though not kept") << "member"
                                                            << R"({"id":"9","user_id":4})"
                                                            << "fails";
    // Null counts as no id rather than as a value of the wrong kind.
    QTest::newRow("member own id null") << "member"
                                        << R"({"id":null,"user_id":4})"
                                        << "ok";
    // An error in the nested user passes out through the member's own parse. A user that is no
    // object at all, as in the next row, is dropped instead.
    QTest::newRow("member user fails its own parse") << "member"
                                                     << R"({"user":{"id":"4"}})"
                                                     << "fails";
    QTest::newRow("member user as text is none") << "member"
                                                 << R"({"user":"Ana"})"
                                                 << "ok";
    QTest::newRow("activity id as text, though not kept") << "activity"
                                                          << R"({"id":"1"})"
                                                          << "fails";
    QTest::newRow("activity texts by text form")
        << "activity"
        << R"({"id":1,"action":3,"device":null,"location":true})"
        << "ok";
}

void TestAccountModels::failures()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QTEST(parseAs(record, json), "result");
}

void TestAccountModels::notificationTexts()
{
    // The integer 42 becomes the text "42", the category left out reads as "general", and without
    // a read_at the notification is unread.
    const AppNotification n = AppNotification::fromJson(
        object(R"({"id":42,"title":"Load matched","deep_link":"/my-posts"})"));
    QCOMPARE(n.id, QStringLiteral("42"));
    QCOMPARE(n.category, QStringLiteral("general"));
    QCOMPARE(n.title, QStringLiteral("Load matched"));
    QVERIFY(n.body.isEmpty() && n.createdAt.isEmpty());
    QCOMPARE(n.deepLink, QStringLiteral("/my-posts"));
    QVERIFY(!n.readAt);

    const AppNotification uuid = AppNotification::fromJson(
        object(R"({"id":"9b2f6c1e-4d7a","category":"billing","read_at":"2025-03-04T08:30:00Z"})"));
    QCOMPARE(uuid.id, QStringLiteral("9b2f6c1e-4d7a"));
    QCOMPARE(uuid.category, QStringLiteral("billing"));
    QVERIFY(uuid.readAt);
}

// The copy must differ from its source in the read mark alone, so each other field is compared
// with the original.
void TestAccountModels::notificationCopyWith()
{
    // Each text is filled, and the category is not the default "general", so a field that copyWith
    // failed to carry over would show as a difference.
    const AppNotification unread = AppNotification::fromJson(
        object(R"({"id":"n1","category":"support","title":"Reply","body":"We answered",)"
               R"("deep_link":"/profile","created_at":"2025-03-01T10:00:00Z"})"));
    const AppNotification read = unread.copyWith(QStringLiteral("2025-03-04T09:15:00.000"));
    QCOMPARE(read.readAt, QStringLiteral("2025-03-04T09:15:00.000"));
    // The source stays unread: copyWith returns a new record and leaves the one it is called on as
    // it was.
    QVERIFY(!unread.readAt);
    QCOMPARE(read.id, unread.id);
    QCOMPARE(read.category, unread.category);
    QCOMPARE(read.title, unread.title);
    QCOMPARE(read.body, unread.body);
    QCOMPARE(read.deepLink, unread.deepLink);
    QCOMPARE(read.createdAt, unread.createdAt);
}

void TestAccountModels::defaults()
{
    const DeviceSession s = DeviceSession::fromJson(object(R"({"id":17,"is_current":true})"));
    QCOMPARE(s.id, QStringLiteral("17"));
    QCOMPARE(s.deviceName, QStringLiteral("Unknown device"));
    QVERIFY(s.isCurrent);
    QVERIFY(!s.platform && !s.ipAddress && !s.country && !s.city);

    // An empty object parses. The device gets a name to show, the required texts become empty, and
    // address and location stay unset.
    const ActivityItem a = ActivityItem::fromJson(object("{}"));
    QCOMPARE(a.device, QStringLiteral("Unknown device"));
    QVERIFY(a.action.isEmpty() && a.createdAt.isEmpty() && !a.ipAddress && !a.location);

    const CompanyInvitation i = CompanyInvitation::fromJson(object(R"({"id":2})"));
    QCOMPARE(i.role, QStringLiteral("dispatcher"));
    QVERIFY(i.phone.isEmpty() && !i.name && !i.companyName && !i.expiresAt);

    // A user_id left out reads as 0 and does not fail the member, unlike one of the wrong kind.
    const CompanyMember m = CompanyMember::fromJson(object("{}"));
    QCOMPARE(m.userId, 0);
    QCOMPARE(m.role, QStringLiteral("dispatcher"));
    QVERIFY(!m.roleLabel && !m.user && !m.lastActiveAt);
}

// The "user" column is a piece of JSON text that memberUser() puts before the closing brace, so
// each filled one starts with a comma and the empty one leaves the key out.
void TestAccountModels::memberUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name"); // "none": no user

    QTest::newRow("absent") << ""
                            << "none";
    QTest::newRow("null") << R"(,"user":null)"
                          << "none";
    // An object without keys counts as no user; a single key is enough to make one, as the last
    // row shows.
    QTest::newRow("empty object") << R"(,"user":{})"
                                  << "none";
    QTest::newRow("number") << R"(,"user":7)"
                            << "none";
    QTest::newRow("a person") << R"(,"user":{"id":4,"name":"Ana"})"
                              << "Ana";
    // The user exists but has no name, so the expected text is empty and not "none".
    QTest::newRow("a person with one key") << R"(,"user":{"id":4})"
                                           << "";
}

void TestAccountModels::memberUser()
{
    QFETCH(QString, user);
    // The literal lacks its closing brace on purpose. For the "null" row the joined text is
    // {"user_id":4,"role":"owner","user":null}.
    const CompanyMember m = CompanyMember::fromJson(object(
        QStringLiteral(R"({"user_id":4,"role":"owner")").append(user).append('}').toStdString()));
    QCOMPARE(m.role, QStringLiteral("owner"));
    QTEST(m.user ? m.user->name : QStringLiteral("none"), "name");
}

VARNEL_TEST_MAIN(TestAccountModels)

} // namespace tst_account_models

#include "tst_account_models.moc"
