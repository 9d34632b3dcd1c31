// The one-pass field reading must find exactly what a lookup per key finds (absent, present
// null, unknown keys, keys that land in the same slot), and shared texts must equal a plain
// conversion.
#include "base/json.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_record_fields {

using TestSupport::object;

namespace {

// Keys of equal length with equal first, middle and last characters share a home slot, so
// the probing is exercised; plus keys of a real record and an empty one.
// clang-format off
constexpr auto kKeys = std::to_array<std::string_view>({
    "xaqbx", "xbqax", "xcqcx", "xdqdx", "xeqex", "id", "status", "company", "origin_city",
    "origin_country", "destination_city", "destination_city_id", "destination_country", "pickup_at",
    "pickup_date", "k01", "k02", "k03", "k04", "k05", "k06", "k07", "k08", "k09", "k10", "k11",
    "k12", "k13", "k14", "k15", "k16", "k17", "k18", "k19", "k20", ""});
// clang-format on

} // namespace

class TestRecordFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fieldsMatchLookup_data();
    void fieldsMatchLookup();
    void sharedText_data();
    void sharedText();
    void equalShortTextsShareOneString();
};

void TestRecordFields::fieldsMatchLookup_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("empty") << "{}";
    QTest::newRow("nulls and unknown keys")
        << R"({"xbqax":null,"created_at":"x","status":null,"xeqex":1,"zzz":2,"k0":3})";
    QTest::newRow("neighbours in one slot") << R"({"xaqbx":1,"xcqcx":2,"xdqdx":3,"k07":4})";
    QTest::newRow("every key")
        << R"({"xaqbx":1,"xbqax":2,"xcqcx":3,"xdqdx":4,"xeqex":5,"id":6,"status":7,)"
           R"("company":{},"origin_city":9,"origin_country":10,"destination_city":11,)"
           R"("destination_city_id":12,"destination_country":13,"pickup_at":14,)"
           R"("pickup_date":15,"k01":1,"k02":2,"k03":3,"k04":4,"k05":5,"k06":6,"k07":7,)"
           R"("k08":8,"k09":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,)"
           R"("k17":17,"k18":18,"k19":19,"k20":20,"":21,"extra":22})";
    QTest::newRow("a large object")
        << R"({"u1":1,"u2":2,"u3":3,"u4":4,"u5":5,"u6":6,"u7":7,"u8":8,"u9":9,"u10":10,)"
           R"("u11":11,"u12":12,"u13":13,"u14":14,"u15":15,"u16":16,"u17":17,"u18":18,)"
           R"("u19":19,"u20":20,"k20":"last","destination_city_id":null})";
}

void TestRecordFields::fieldsMatchLookup()
{
    QFETCH(QString, json);
    const Json::Object o = object(json.toStdString());
    const Json::Fields<kKeys> fields(o);
    // clang-format off
    const Json::Field byKey[] = {
        fields["xaqbx"], fields["xbqax"], fields["xcqcx"], fields["xdqdx"], fields["xeqex"],
        fields["id"], fields["status"], fields["company"], fields["origin_city"],
        fields["origin_country"], fields["destination_city"], fields["destination_city_id"],
        fields["destination_country"], fields["pickup_at"], fields["pickup_date"], fields["k01"],
        fields["k02"], fields["k03"], fields["k04"], fields["k05"], fields["k06"], fields["k07"],
        fields["k08"], fields["k09"], fields["k10"], fields["k11"], fields["k12"], fields["k13"],
        fields["k14"], fields["k15"], fields["k16"], fields["k17"], fields["k18"], fields["k19"],
        fields["k20"], fields[""]};
    // clang-format on
    static_assert(std::size(byKey) == kKeys.size());
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        QCOMPARE(byKey[i].key, kKeys[i]);
        QCOMPARE(byKey[i].value, o.if_contains(kKeys[i]));
    }
}

void TestRecordFields::sharedText_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("EUR");
    QTest::newRow("eight bytes") << QByteArray("verified");
    QTest::newRow("non-ASCII") << QByteArray("Durrës → München 👍");
    QTest::newRow("at the limit") << QByteArray(Json::kSharedTextMaxBytes, 'x');
    QTest::newRow("over the limit") << QByteArray(Json::kSharedTextMaxBytes + 1, 'y');
    QTest::newRow("same ends, other middle") << QByteArray("Tirana-AAAAAAAA-Tirana");
    QTest::newRow("same ends, other middle 2") << QByteArray("Tirana-BBBBBBBB-Tirana");
}

void TestRecordFields::sharedText()
{
    QFETCH(QByteArray, utf8);
    const std::string_view text(utf8.constData(), size_t(utf8.size()));
    // Twice: a miss fills the slot, the second read is the hit.
    QCOMPARE(Json::sharedText(text), QString::fromUtf8(utf8));
    QCOMPARE(Json::sharedText(text), QString::fromUtf8(utf8));
}

void TestRecordFields::equalShortTextsShareOneString()
{
    const Json::Object o = object(R"({"a":"Germany","b":"Germany","c":"Albania"})");
    const QString a = *Json::exactText(o, "a");
    const QString b = *Json::textForm(o, "b");
    QCOMPARE(a, QStringLiteral("Germany"));
    QCOMPARE(a.constData(), b.constData());
    QCOMPARE(*Json::exactText(o, "c"), QStringLiteral("Albania"));

    // A copy that changes detaches; the shared text stays as it was.
    QString changed = b;
    changed.append(QStringLiteral("!"));
    QCOMPARE(*Json::exactText(o, "a"), QStringLiteral("Germany"));
}

VARNEL_TEST_MAIN(TestRecordFields)

} // namespace tst_record_fields

#include "tst_record_fields.moc"
