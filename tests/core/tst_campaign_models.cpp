// The advertising records read odd values as their defaults and never fail: the console's
// campaign names, the advertiser's counters (their text and whole number), the balance and
// the rates.

#include "core/models/campaign_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_campaign_models {

class TestCampaignModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void adminCampaignNames_data();
    void adminCampaignNames();
    void counters_data();
    void counters();
    void balance_data();
    void balance();
    void rates_data();
    void rates();
};

void TestCampaignModels::adminCampaignNames_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("creator");
    QTest::newRow("nothing") << "{}"
                             << "Ad"
                             << "Unknown company"
                             << "";
    QTest::newRow("empty title kept, company without a name")
        << R"({"title":"","company":{},"created_by":{}})"
        << ""
        << "Unknown company"
        << "";
    QTest::newRow("null name, number name")
        << R"({"title":7,"company":{"company_name":null},"created_by":{"name":5}})"
        << "7"
        << "Unknown company"
        << "5";
    QTest::newRow("company and creator as lists")
        << R"({"company":["Alpentrans"],"created_by":["Arben"]})"
        << "Ad"
        << "Unknown company"
        << "";
}

void TestCampaignModels::adminCampaignNames()
{
    QFETCH(QString, json);
    QFETCH(QString, title);
    QFETCH(QString, company);
    QFETCH(QString, creator);
    const AdminCampaign c = AdminCampaign::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE(c.title, title);
    QCOMPARE(c.companyName, company);
    QCOMPARE(c.creatorName, creator);
}

void TestCampaignModels::counters_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("absent") << "{}"
                            << "0" << qint64(0);
    QTest::newRow("null") << R"({"impressions":null})"
                          << "0" << qint64(0);
    QTest::newRow("number") << R"({"impressions":12})"
                            << "12" << qint64(12);
    QTest::newRow("text with blanks") << R"({"impressions":" 7 "})"
                                      << " 7 " << qint64(7);
    QTest::newRow("fraction") << R"({"impressions":12.5})"
                              << "12.5" << qint64(0);
    QTest::newRow("word") << R"({"impressions":"many"})"
                          << "many" << qint64(0);
}

void TestCampaignModels::counters()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    QFETCH(qint64, value);
    const Json::Object o = TestSupport::object(json.toStdString());
    // A campaign's counter and a day's read alike.
    for (const CampaignCount &count :
         {AdvertiserCampaign::fromJson(o).impressions, CampaignDay::fromJson(o).impressions}) {
        QCOMPARE(count.text, text);
        QCOMPARE(count.value, value);
    }
}

void TestCampaignModels::balance_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QList<qint64>>("cents"); // available, locked, spent, paid
    QTest::newRow("nothing") << "{}" << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("text, fraction, null, word")
        << R"({"available_cents":"1250","locked_cents":12.0,"spent_cents":null,"paid_cents":"x"})"
        << QList<qint64>{1250, 0, 0, 0};
    QTest::newRow("negative") << R"({"available_cents":-5,"paid_cents":" 40 "})"
                              << QList<qint64>{-5, 0, 0, 40};
}

void TestCampaignModels::balance()
{
    QFETCH(QString, json);
    QFETCH(QList<qint64>, cents);
    const AdvertisingBalance b =
        AdvertisingBalance::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE((QList<qint64>{b.availableCents, b.lockedCents, b.spentCents, b.paidCents}), cents);
}

void TestCampaignModels::rates_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("impression");
    QTest::addColumn<QString>("highlight"); // "-": none
    QTest::newRow("nothing") << "{}" << qint64(0) << "-";
    QTest::newRow("null colour") << R"({"impression_cents":"3","highlight_color":null})"
                                 << qint64(3) << "-";
    QTest::newRow("empty colour kept") << R"({"highlight_color":""})" << qint64(0) << "";
    QTest::newRow("fraction, colour as a number")
        << R"({"impression_cents":2.5,"highlight_color":123456})" << qint64(0) << "123456";
}

void TestCampaignModels::rates()
{
    QFETCH(QString, json);
    QFETCH(qint64, impression);
    QFETCH(QString, highlight);
    const AdvertisementRates r =
        AdvertisementRates::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE(r.impressionCents, impression);
    QCOMPARE(r.highlightColor.value_or(QStringLiteral("-")), highlight);
}

VARNEL_TEST_MAIN(TestCampaignModels)

} // namespace tst_campaign_models

#include "tst_campaign_models.moc"
