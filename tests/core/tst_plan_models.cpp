// A plan's limits and entitlements read the same on the plans page and in the console; a key
// without a label of its own is written by the caller's rule, never by one of the labels'.
// A plan reads whatever the server sends: its id as text and as a number, its limits.

#include "core/models/plan_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_plan_models {

namespace {

// Marks what came from the caller's rule.
QString marked(const QString &key)
{
    // Puts the key in angle brackets, so saved_filters comes back as <saved_filters>. A row that
    // expects brackets passes only if the lookup really handed its key to this function.
    return QLatin1Char('<') + key + QLatin1Char('>');
}

} // namespace

// Qt Test runs a slot once for each row built by the slot of the same name with _data added, so
// both names of a pair must change together.
class TestPlanModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void limitLabel_data();
    void limitLabel();
    void entitlementLabel_data();
    void entitlementLabel();
    void planId_data();
    void planId();
    void planLimits_data();
    void planLimits();
};

void TestPlanModels::limitLabel_data()
{
    // QFETCH in limitLabel() finds these columns by name at run time and checks their type, so a
    // column renamed or retyped here must change there too.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("campaigns") << "active_campaigns"
                               << "2"
                               << "Active campaigns: 2";
    QTest::newRow("loads") << "loads"
                           << "5"
                           << "Active loads: 5";
    QTest::newRow("active loads, the same limit") << "active_loads"
                                                  << "5"
                                                  << "Active loads: 5";
    QTest::newRow("vehicles") << "vehicles"
                              << "3"
                              << "Active vehicles: 3";
    QTest::newRow("active vehicles, the same limit") << "active_vehicles"
                                                     << "3"
                                                     << "Active vehicles: 3";
    QTest::newRow("members") << "members"
                             << "10"
                             << "Members: 10";
    QTest::newRow("unknown key") << "saved_filters"
                                 << "4"
                                 << "<saved_filters>: 4";
    // Only whole keys are known.
    QTest::newRow("known key's prefix") << "member"
                                        << "1"
                                        << "<member>: 1";
    // An empty value still gets the label, the colon and the space; it is neither replaced by 0
    // nor does it drop the line.
    QTest::newRow("value as given") << "members"
                                    << ""
                                    << "Members: ";
}

void TestPlanModels::limitLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, label);
    // The caller's rule writes the key alone, and the value is joined on afterwards: saved_filters
    // with 4 gives <saved_filters>, then ": 4".
    QCOMPARE(PlanLabels::limit(key, value, marked), label);
}

void TestPlanModels::entitlementLabel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("sponsored") << "sponsored_posts"
                               << "Sponsored campaigns, paid from ad balance";
    QTest::newRow("analytics") << "analytics"
                               << "Campaign analytics";
    QTest::newRow("team") << "team_access"
                          << "Team access";
    QTest::newRow("post") << "post_diruzada"
                          << "Post loads and vehicles";
    QTest::newRow("browse") << "browse_diruzada"
                            << "Browse exchange";
    QTest::newRow("unknown key") << "priority_support"
                                 << "<priority_support>";
    // The lookup is by exact letter case, so Analytics misses the analytics label and goes to the
    // caller's rule.
    QTest::newRow("case matters") << "Analytics"
                                  << "<Analytics>";
}

void TestPlanModels::entitlementLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(PlanLabels::entitlement(key, marked), label);
}

void TestPlanModels::planId_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("id");    // "-": none
    QTest::addColumn<qint64>("number"); // -1: none
    QTest::newRow("number") << R"({"id":7})"
                            << "7" << qint64(7);
    // The id keeps its spaces as sent, while numericId() reads past them and still gives 7.
    QTest::newRow("text of digits") << R"({"id":" 7 "})"
                                    << " 7 " << qint64(7);
    QTest::newRow("text") << R"({"id":"a/b"})"
                          << "a/b" << qint64(-1);
    // The id keeps the number as it was written. Going through a double would turn 7.0 into 7, and
    // the row would then fail. numericId() gives no number for it.
    QTest::newRow("fraction") << R"({"id":7.0})"
                              << "7.0" << qint64(-1);
    // A null id and an absent one both leave the optional unset, which differs from an id that is
    // an empty text.
    QTest::newRow("null") << R"({"id":null})"
                          << "-" << qint64(-1);
    QTest::newRow("absent") << R"({})"
                            << "-" << qint64(-1);
}

void TestPlanModels::planId()
{
    QFETCH(QString, json);
    QFETCH(QString, id);
    QFETCH(qint64, number);
    const SubscriptionPlan plan =
        SubscriptionPlan::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE(plan.id.value_or(QStringLiteral("-")), id);
    QCOMPARE(plan.numericId().value_or(-1), number);
}

void TestPlanModels::planLimits_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("limits"); // key=value, in order
    // The keys are deliberately out of alphabetical order: a reader that sorted them would put
    // none before note and fail. A null keeps its entry with an empty value, and an array becomes
    // its JSON text.
    QTest::newRow("server's order, text forms")
        << R"({"limits":{"members":5,"note":"gold","on":true,"none":null,"tiers":[1]}})"
        << QStringList{"members=5", "note=gold", "on=true", "none=", "tiers=[1]"};
    // An array in place of the object gives no limits and no error, even though its element holds
    // a members key.
    QTest::newRow("no object") << R"({"limits":[{"members":5}]})" << QStringList{};
    QTest::newRow("null") << R"({"limits":null})" << QStringList{};
}

void TestPlanModels::planLimits()
{
    QFETCH(QString, json);
    QFETCH(QStringList, limits);
    const SubscriptionPlan plan =
        SubscriptionPlan::fromJson(TestSupport::object(json.toStdString()));
    // Flattening the limits to key=value texts lets one list comparison check keys, values, order
    // and count together.
    QStringList read;
    for (const PlanLimit &limit : plan.limits) {
        read.append(limit.key + QLatin1Char('=') + limit.value);
    }
    QCOMPARE(read, limits);
}

VARNEL_TEST_MAIN(TestPlanModels)

} // namespace tst_plan_models

#include "tst_plan_models.moc"
