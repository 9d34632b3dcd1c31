// The console's Notifications and Health dashboards against the in-process stand-in: what
// they show of the delivery overview and the health report, a reply of an unexpected shape,
// a failed load with its retry, and screenshots.

#include "core/app_state_fixture.h"
#include "features/admin/admin_dashboard_tab.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_status_views.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/status_pill.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include "support/widget_lookup.h"

#include <QTest>

namespace tst_admin_monitoring_tabs {

using namespace StoreTest;

namespace {

using TestSupport::pump;

// Gathers the full text of the labels with the given object name, at any depth, in the order
// findChildren meets them. Hidden labels are not filtered out, so a match proves that the text
// exists, not that it is on screen. The tests compare whole lists, so the order counts too.
QStringList texts(QWidget *root, const QString &name)
{
    QStringList out;
    for (TextLabel *label : root->findChildren<TextLabel *>(name)) {
        out.append(label->fullText());
    }
    return out;
}

// Writes each status card as "title=status" from its two properties, for example "API=ok". The
// status is the raw value, with its case kept, and a property that is not set leaves its side of
// the sign empty.
QStringList cards(QWidget *root)
{
    QStringList out;
    for (QWidget *card : root->findChildren<QWidget *>("admin-status-card")) {
        out.append(card->property("title").toString() + "=" + card->property("status").toString());
    }
    return out;
}

} // namespace

class TestAdminMonitoringTabs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void notificationsOverview();
    void healthReport();
    void oddShapes_data();
    void oddShapes();
    void failedLoadRetries_data();
    void failedLoadRetries();
    void statusCardsTenApart_data();
    void statusCardsTenApart();

    void screenshots();

private:
    // Puts a new screen in place with the given tab selected and its load finished; null when that
    // tab's page is not an AdminDashboardTab. Replies that a test overrides have to be set before
    // this call, since the page loads during it.
    AdminDashboardTab *open(int tab, int width = 1500);

    // Declared before the screen, which is built on this fixture's state: members are destroyed in
    // reverse order, so the screen goes first.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<AdminScreen> screen;
};

void TestAdminMonitoringTabs::initTestCase()
{
    Kit::initialise();
}

void TestAdminMonitoringTabs::init()
{
    // Theme and language are process-wide and a failed check returns early from a test, so both
    // are put back here rather than left to the test that changed them.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
}

void TestAdminMonitoringTabs::cleanup()
{
    // The screen goes before the fixture whose state it was given.
    screen.reset();
    fx.reset();
}

AdminDashboardTab *TestAdminMonitoringTabs::open(int tab, int width)
{
    // One test may open several screens on the same fixture, as screenshots() does; only the first
    // call signs in.
    if (!fx->state->user()) {
        fx->startSignedIn(3);
    }
    screen = std::make_unique<AdminScreen>(*fx->state);
    screen->resize(width, 900);
    screen->show();
    // The plain wait loop is used because QTRY_VERIFY returns without a value on failure, which
    // does not compile in a function that returns a pointer.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    screen->selectTab(tab);
    pump();
    auto *page = qobject_cast<AdminDashboardTab *>(screen->tabPage(tab));
    if (page) {
        QTRY_LOOP_IMPL_PUBLIC(!page->page()->isLoading(), 5000);
        pump();
    }
    return page;
}

void TestAdminMonitoringTabs::notificationsOverview()
{
    AdminDashboardTab *tab = open(AdminScreen::notificationsTab);
    QVERIFY(tab);
    QCOMPARE(fx->server.requestsTo("GET", "/api/admin/notifications/overview").size(), 1);
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::content);
    QCOMPARE(cards(tab), (QStringList{"Email delivery=warning", "Push notifications=warning",
                                      "SMS / OTP=ok", "Queue status=ok"}));
    // On a string list, contains() looks for a whole entry, so the label must read exactly this
    // sentence.
    QVERIFY(texts(tab, "admin-status-message")
                .contains("18 OTP sends allowed, 2 blocked, 3 failed verifications"));
    QCOMPARE(texts(tab, "admin-failure-title"), (QStringList{"Push - support", "Email - billing"}));
    QVERIFY(texts(tab, "admin-detail-key").contains("Registered device tokens"));
    // "last_failure" is left out of the details.
    QVERIFY(!texts(tab, "admin-detail-key").contains("Last failure"));
}

void TestAdminMonitoringTabs::healthReport()
{
    AdminDashboardTab *tab = open(AdminScreen::healthTab);
    QVERIFY(tab);
    QCOMPARE(cards(tab), (QStringList{"API=ok", "Database=ok", "Queue worker=ok",
                                      "WebSocket / Reverb=ok", "Scheduler=ok", "Storage=ok",
                                      "Last backup=warning", "Error logs=ok", "Failed jobs=ok"}));
    // value(0) gives an empty string when there is no such label, so the comparison below fails
    // instead of the test crashing.
    const QString checked = texts(tab, "admin-health-checked").value(0);
    QCOMPARE(checked, "Checked " + QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd"));
    QCOMPARE(texts(tab, "admin-role-title"),
             (QStringList{"Super admin", "Support agent", "Compliance officer", "Finance"}));
    // Goes by position with the titles above: one super admin, and none for the other three roles.
    QCOMPARE(texts(tab, "admin-role-count"), (QStringList{"1", "0", "0", "0"}));
}

void TestAdminMonitoringTabs::oddShapes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("none");
    // Two oddities at once: the report is not wrapped in "data", and the entry is a bare string
    // instead of an object. The card is expected to read unknown, not to take over the "ok".
    QTest::newRow("whole reply without data, item as text")
        << R"({"api_status":"ok","checked_at":null})"
        << "API=unknown"
        << "";
    // All three keys in "details" are ones the card keeps out of its detail rows, so the line for
    // no details must stand in their place.
    QTest::newRow("details with only hidden keys")
        << R"({"data":{"api_status":{"status":"OK","details":{"status":"x","message":"y","last_failure":"z"}}}})"
        << "API=OK"
        << "No extra details.";
}

void TestAdminMonitoringTabs::oddShapes()
{
    QFETCH(QString, reply);
    QFETCH(QString, first);
    QFETCH(QString, none);
    fx->server.overrideRoute("GET", "/api/admin/system/health", jsonReply(reply));
    AdminDashboardTab *tab = open(AdminScreen::healthTab);
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::content);
    QCOMPARE(cards(tab).value(0), first);
    // The replies name only api_status, yet the other cards must still be there.
    QCOMPARE(cards(tab).size(), 9);
    if (!none.isEmpty()) {
        QCOMPARE(texts(tab, "admin-detail-none").value(0), none);
        auto *badge = tab->findChildren<StatusPill *>("admin-status-badge").value(0);
        // The reply's status is "OK" in capitals, and the badge is expected in the alert colour:
        // only the card's text takes the value as sent.
        QCOMPARE(badge->color().rgba(), AppColors::kAlertRed);
    }
}

void TestAdminMonitoringTabs::statusCardsTenApart_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("notifications") << int(AdminScreen::notificationsTab);
    QTest::newRow("health") << int(AdminScreen::healthTab);
}

void TestAdminMonitoringTabs::statusCardsTenApart()
{
    QFETCH(int, tab);
    AdminDashboardTab *page = open(tab);
    QVERIFY(page);
    QWidget *grid = page->findChild<QWidget *>(QStringLiteral("admin-status-cards"));
    QVERIFY(grid);
    QList<QWidget *> cells;
    for (QObject *child : grid->children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisibleTo(grid)) {
            cells.append(w);
        }
    }
    // Child order need not be the order on screen. Sorted by top edge and then left edge, the
    // first three cells are the top row and the fourth starts the second row, right under
    // cells[0].
    std::sort(cells.begin(), cells.end(), [](QWidget *a, QWidget *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    // Three across at 1500 px, 10 px apart across (and down, where there is a second row).
    QVERIFY(cells.size() >= 3);
    // QRect::right() is x + width - 1, hence the extra 1: a cell at 0 that is 100 wide has its
    // right at 99, and a neighbour at 110 gives 110 - 99 - 1 = 10. bottom() works the same way
    // below.
    QCOMPARE(cells[1]->x() - cells[0]->geometry().right() - 1, 10);
    QCOMPARE(cells[2]->x() - cells[1]->geometry().right() - 1, 10);
    if (cells.size() > 3) {
        QCOMPARE(cells[3]->y() - cells[0]->geometry().bottom() - 1, 10);
    }
}

void TestAdminMonitoringTabs::failedLoadRetries_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    // The first row is a refusal with the server's own message; the other two are successful
    // replies whose shape is wrong, where the page words the error itself.
    QTest::newRow("notifications refused")
        << int(AdminScreen::notificationsTab) << "/api/admin/notifications/overview"
        << R"({"message":"Monitoring is offline."})"
        << "Monitoring is offline.";
    QTest::newRow("health data not an object")
        << int(AdminScreen::healthTab) << "/api/admin/system/health"
        << R"({"data":[]})"
        << "The answer's data is not an object.";
    QTest::newRow("failures not a list")
        << int(AdminScreen::notificationsTab) << "/api/admin/notifications/overview"
        << R"({"data":{"recent_failures":{}}})"
        << "\"recent_failures\" is not a list.";
}

void TestAdminMonitoringTabs::failedLoadRetries()
{
    QFETCH(int, tab);
    QFETCH(QString, path);
    QFETCH(QString, reply);
    QFETCH(QString, text);
    // The text also picks the status: the row starting with "Monitoring" is sent as 503, the
    // others as 200. The final 1 limits the override to one request, so the retry gets the
    // ordinary reply.
    fx->server.overrideRoute("GET", path,
                             jsonReply(reply, text.startsWith("Monitoring") ? 503 : 200), 1);
    AdminDashboardTab *page = open(tab);
    QCOMPARE(page->page()->state(), AdminLoadablePage::State::error);
    Button *retry = page->findChild<Button *>("admin-error-button");
    QVERIFY(retry && retry->isVisibleTo(page));
    // The error text is the label of the retry button itself.
    QCOMPARE(retry->text(), text);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QTRY_COMPARE(page->page()->state(), AdminLoadablePage::State::content);
    // One request for the failed load and one for the retry; a page that reloaded on its own would
    // make more.
    QCOMPARE(fx->server.requestsTo("GET", path).size(), 2);
}

// Takes eight pictures, two themes by two widths by two tabs, each on a newly opened screen, and
// then the health page's error in German.
void TestAdminMonitoringTabs::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        for (const int width : {1500, 700}) {
            for (const auto &[index, name] :
                 QList<std::pair<int, QString>>{{AdminScreen::notificationsTab, "notifications"},
                                                {AdminScreen::healthTab, "health"}}) {
                QVERIFY(open(index, width));
                VARNEL_SCREENSHOT(*screen, QString("admin_%1_%2_%3.png")
                                               .arg(name, width > 820 ? "wide" : "narrow",
                                                    dark ? "dark" : "light"));
            }
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    // No request limit here, unlike in failedLoadRetries(), so the page stays in its error state
    // for the picture.
    fx->server.overrideRoute("GET", "/api/admin/system/health",
                             jsonReply(R"({"message":"Monitoring is offline."})", 503));
    QVERIFY(open(AdminScreen::healthTab));
    VARNEL_SCREENSHOT(*screen, "admin_health_error_de.png");
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

VARNEL_TEST_MAIN(TestAdminMonitoringTabs)

} // namespace tst_admin_monitoring_tabs

#include "tst_admin_monitoring_tabs.moc"
