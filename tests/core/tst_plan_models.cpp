// A plan's limits and entitlements read the same on the plans page and in the console; a key
// without a label of its own is written by the caller's rule, never by one of the labels'.

#include "core/models/plan_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_plan_models {

namespace {

// Marks what came from the caller's rule.
QString marked(const QString &key)
{
    return QLatin1Char('<') + key + QLatin1Char('>');
}

} // namespace

class TestPlanModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void limitLabel_data();
    void limitLabel();
    void entitlementLabel_data();
    void entitlementLabel();
};

void TestPlanModels::limitLabel_data()
{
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
    QTest::newRow("value as given") << "members"
                                    << ""
                                    << "Members: ";
}

void TestPlanModels::limitLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, label);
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
    QTest::newRow("case matters") << "Analytics"
                                  << "<Analytics>";
}

void TestPlanModels::entitlementLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(PlanLabels::entitlement(key, marked), label);
}

VARNEL_TEST_MAIN(TestPlanModels)

} // namespace tst_plan_models

#include "tst_plan_models.moc"
