// The record a route's {id} names, or the 404 a route answers when there is none.
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_path_record {

namespace {

// The fallback text handed to every pathRecord call in these tests. fromTheCollection expects it
// back word for word inside the 404's JSON body, so that literal has to change together with this
// one.
const QString kMissing = QStringLiteral("Invoice not found.");

DevRequest requestFor(const QString &id)
{
    DevRequest request;
    request.params.insert(QStringLiteral("id"), id);
    return request;
}

} // namespace

// The lookups are called directly on a DevServer that is never started, so these tests need no
// port and no client.
class TestPathRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fromTheCollection_data();
    void fromTheCollection();
    void fromAFinder();
    void otherSegment();

private:
    std::unique_ptr<DevServer> server;
};

void TestPathRecord::init()
{
    server = std::make_unique<DevServer>();
    // Three cases in one collection: 7 belongs to company 1, 8 to company 2, and the last id is
    // the text "9" instead of a number.
    server->data()["invoices"] = TestSupport::value(R"([
        {"id": 7, "company_id": 1}, {"id": 8, "company_id": 2}, {"id": "9", "company_id": 1}])");
}

void TestPathRecord::fromTheCollection_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<bool>("ownCompanyOnly");
    QTest::addColumn<bool>("stored");  // what recordAt finds, whatever the filter says
    QTest::addColumn<qint64>("found"); // 0: the 404

    QTest::newRow("an id") << "7" << false << true << qint64(7);
    QTest::newRow("another id") << "8" << false << true << qint64(8);
    QTest::newRow("no such id") << "10" << false << false << qint64(0);
    // The segment reads as the number 9 while the stored id is a JSON string, and the two must not
    // match.
    QTest::newRow("an id stored as text") << "9" << false << false << qint64(0);
    // The leading 7 must not be enough to find invoice 7.
    QTest::newRow("not a number") << "7a" << false << false << qint64(0);
    QTest::newRow("empty") << "" << false << false << qint64(0);
    QTest::newRow("accepted") << "7" << true << true << qint64(7);
    // Invoice 8 exists but belongs to company 2, so stored is true while found is 0.
    QTest::newRow("refused") << "8" << true << true << qint64(0);
}

void TestPathRecord::fromTheCollection()
{
    QFETCH(QString, segment);
    QFETCH(bool, ownCompanyOnly);
    QFETCH(bool, stored);
    QFETCH(qint64, found);

    // Left empty unless the row asks for the filter. An empty one refuses nothing, which is why
    // "another id" still gets invoice 8.
    DevData::RecordFilter accept;
    if (ownCompanyOnly) {
        accept = [](const boost::json::object &invoice) {
            return DevData::integer(invoice, "company_id") == 1;
        };
    }
    const DevRequest request = requestFor(segment);
    const DevData::PathRecord answer =
        DevData::pathRecord(*server, request, "invoices", kMissing, accept);
    QCOMPARE(DevData::recordAt(*server, request, "invoices") != nullptr, stored);
    // Zero can mark the 404 because no invoice in the collection has that id.
    if (found) {
        QVERIFY(answer.record);
        QCOMPARE(DevData::integer(*answer.record, "id"), found);
        QVERIFY(!answer.missing);
        // The record itself, not a copy: a route changes it in place.
        QCOMPARE(answer.record, server->findById("invoices", found));
        return;
    }
    QVERIFY(!answer.record);
    QVERIFY(answer.missing);
    QCOMPARE(answer.missing->status, 404);
    QCOMPARE(answer.missing->body, QByteArray(R"({"message":"Invoice not found."})"));
}

void TestPathRecord::fromAFinder()
{
    QList<qint64> asked;
    boost::json::object stored{{"id", 42}};
    const auto find = [&](qint64 id) -> boost::json::object * {
        asked << id;
        return id == 42 ? &stored : nullptr;
    };
    // Comparing addresses shows that the finder's own pointer is handed on.
    QCOMPARE(DevData::pathRecord(requestFor(QStringLiteral("42")), find, kMissing).record, &stored);
    QVERIFY(DevData::pathRecord(requestFor(QStringLiteral("41")), find, kMissing).missing);
    // A segment that is not a number is not looked for.
    QVERIFY(DevData::pathRecord(requestFor(QStringLiteral("x")), find, kMissing).missing);
    // Three lookups but two calls: "x" was turned away before the finder ran. The parentheses keep
    // the comma in the list from splitting the macro's arguments.
    QCOMPARE(asked, (QList<qint64>{42, 41}));
}

void TestPathRecord::otherSegment()
{
    DevRequest request = requestFor(QStringLiteral("3"));
    request.params.insert(QStringLiteral("attachment"), QStringLiteral("12"));
    QCOMPARE(DevData::pathId(request), std::optional<qint64>(3));
    QCOMPARE(DevData::pathId(request, QStringLiteral("attachment")), std::optional<qint64>(12));
    // A parameter the request lacks gives no value, not 0.
    QCOMPARE(DevData::pathId(request, QStringLiteral("other")), std::nullopt);
}

VARNEL_TEST_MAIN(TestPathRecord)

} // namespace tst_path_record

#include "tst_path_record.moc"
