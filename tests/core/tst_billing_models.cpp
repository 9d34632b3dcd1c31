// Records of the billing page: the subscription's plan and plan id, the team's seat usage and
// the history's amounts, whatever kinds the server sends them as.

#include "core/models/billing_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_billing_models {

using TestSupport::object;

// Qt Test runs each _data slot first to fill a table, then the slot of the same name once per row,
// where QFETCH takes the cells by column name. Cells hold JSON text that is parsed and handed to a
// record's fromJson.
class TestBillingModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void subscription_data();
    void subscription();
    void teamUsage_data();
    void teamUsage();
    void amounts_data();
    void amounts();
};

void TestBillingModels::subscription_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("planName");
    QTest::addColumn<qint64>("planId"); // -1: none
    QTest::newRow("plan inside") << R"({"plan":{"name":"Fleet Pro"},"plan_id":3})"
                                 << "Fleet Pro" << qint64(3);
    QTest::newRow("plan id as text") << R"({"plan_id":"3"})"
                                     << "" << qint64(3);
    // Neither wrong kind fails the record: a plan given as text is not taken as the name, which
    // stays empty, and "three" gives no id.
    QTest::newRow("plan no object") << R"({"plan":"Fleet Pro","plan_id":"three"})"
                                    << "" << qint64(-1);
    QTest::newRow("plan without a name") << R"({"plan":{},"plan_id":null})"
                                         << "" << qint64(-1);
}

void TestBillingModels::subscription()
{
    QFETCH(QString, json);
    QFETCH(QString, planName);
    QFETCH(qint64, planId);
    const BillingSubscription s = BillingSubscription::fromJson(object(json.toStdString()));
    QCOMPARE(s.planName, planName);
    // Folding a missing id to -1 lets the column stay a plain qint64, so no row can use -1 as a
    // real id.
    QCOMPARE(s.planId.value_or(-1), planId);
}

void TestBillingModels::teamUsage_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("members");
    QTest::addColumn<qint64>("limit"); // -1: none
    QTest::newRow("numbers") << R"({"members":2,"member_limit":25})" << qint64(2) << qint64(25);
    // Spaces around the digits are accepted, so " 2 " reads as 2.
    QTest::newRow("texts") << R"({"members":" 2 ","member_limit":"1"})" << qint64(2) << qint64(1);
    QTest::newRow("no limit") << R"({"members":2,"member_limit":null})" << qint64(2) << qint64(-1);
    // An unreadable count falls back to 0 while an unreadable limit is left unset. 2.5 is not
    // rounded to 2.
    QTest::newRow("unreadable") << R"({"members":"two","member_limit":2.5})" << qint64(0)
                                << qint64(-1);
    QTest::newRow("empty") << R"({})" << qint64(0) << qint64(-1);
}

void TestBillingModels::teamUsage()
{
    QFETCH(QString, json);
    QFETCH(qint64, members);
    QFETCH(qint64, limit);
    const TeamUsage u = TeamUsage::fromJson(object(json.toStdString()));
    QCOMPARE(u.members, members);
    QCOMPARE(u.memberLimit.value_or(-1), limit);
}

void TestBillingModels::amounts_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("number") << "25000" << qint64(25000);
    // The cell is raw JSON, so the inner quotes make this a JSON string where the row above is a
    // number.
    QTest::newRow("text") << R"("4900")" << qint64(4900);
    // A fraction gives 0 rather than being cut to 49.
    QTest::newRow("fraction") << "49.5" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
}

void TestBillingModels::amounts()
{
    QFETCH(QString, amount);
    QFETCH(qint64, cents);
    // The same cell goes under each record's own key, so payments and invoices must read amounts
    // alike.
    const QString payment = QStringLiteral(R"({"amount_cents":%1})").arg(amount);
    const QString invoice = QStringLiteral(R"({"amount_paid_cents":%1})").arg(amount);
    QCOMPARE(BillingPayment::fromJson(object(payment.toStdString())).amountCents, cents);
    QCOMPARE(BillingInvoice::fromJson(object(invoice.toStdString())).amountPaidCents, cents);
}

VARNEL_TEST_MAIN(TestBillingModels)

} // namespace tst_billing_models

#include "tst_billing_models.moc"
