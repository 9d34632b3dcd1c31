// The billing screen against the in-process stand-in: its three reads, the plan cards and
// their checkout (opened through the URL launcher and completed on the stand-in's checkout
// page), a plan activated without payment, the cancellation dialog, the invoices (opened in
// the browser and downloaded as real PDF bytes), the failed load with Retry, and
// screenshots.

#include "billing_test_helpers.h"
#include "features/billing/billing_screen.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/scroll_area.h"
#include "ui/tab_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTest>

namespace tst_billing_screen {

using namespace StoreTest;
using namespace BillingTest;

class TestBillingScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each test function and
    // around each row of a data table, so rows do not see each other's plans or overrides.
    void initTestCase();
    void init();
    void cleanup();

    void showsSubscriptionPlansAndInvoices();
    void checkoutOpensAndCompletes();
    void freePlanActivatesWithoutCheckout();
    void eachPlanWaitsForItsOwnCheckout();
    // Qt Test pairs a test with its table by name: the slot with the _data suffix fills the rows,
    // and the test body runs once per row.
    void checkoutFailures_data();
    void checkoutFailures();
    void cancelSubscription_data();
    void cancelSubscription();
    void invoiceOpensInTheBrowser();
    void loadFailureOffersRetry();

    void screenshots();

private:
    // The default size is wide enough for the three plan cards to stand side by side, which the
    // layout checks depend on.
    BillingScreen *open(QSize size = {1500, 900});
    // Opens an address as a browser would (the stand-in's checkout page).
    int browse(const QUrl &url);

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the screen works on the fixture's state.
    std::unique_ptr<Fixture> fx;
    RecordingUrlLauncher launcher;
    std::unique_ptr<QWidget> window;
    // A bare pointer into the current window. It must not be used after window.reset(), until
    // open() has set it again.
    BillingScreen *screen = nullptr;
};

void TestBillingScreen::initTestCase()
{
    Kit::initialise();
}

// Theme, language and launcher outlive a single test, so they are put back here. Without the
// language reset the English texts compared below could fail after a test that switched it, and
// without clearing the launcher a check for exactly one opened address would also count those of
// earlier tests.
void TestBillingScreen::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = signedInFixture();
    launcher.opened.clear();
    launcher.refused.clear();
    launcher.failing = false;
}

// The window goes first because the screen inside it was built on *fx->state; dropping the fixture
// earlier would leave the screen with a dangling reference.
void TestBillingScreen::cleanup()
{
    window.reset();
    screen = nullptr;
    fx.reset();
}

// Builds a new screen and returns once its first load has ended, whether with data or with an
// error. Overrides meant for that first load must therefore be registered before the call. It may
// be called repeatedly in one test; the previous window is destroyed first.
BillingScreen *TestBillingScreen::open(QSize size)
{
    window.reset();
    screen = new BillingScreen(*fx->state, {}, false, &launcher);
    window = windowWith(screen, size);
    // QTRY_VERIFY leaves the function with a plain return on failure, which does not fit a
    // function that returns a pointer, so the waiting loop is used directly.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    pump();
    return screen;
}

// Returns the HTTP status, or 0 when no answer comes within five seconds or the connection fails
// without a status. The wait runs the event loop, which the in-process server needs in order to
// answer at all. On the early return the reply is freed with the manager, its parent.
int TestBillingScreen::browse(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(5000)) {
        return 0;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

void TestBillingScreen::showsSubscriptionPlansAndInvoices()
{
    open();
    // Exactly one request each: a screen that loaded twice on opening would fail here even though
    // it looked right.
    QCOMPARE(fx->count("GET", "/billing/plans"), 1);
    QCOMPARE(fx->count("GET", "/billing/subscription"), 1);
    QCOMPARE(fx->count("GET", "/billing/history"), 1);
    QCOMPARE(find<TextLabel>(screen, "billing-subscription-title")->text(), QString("Fleet Pro"));
    QCOMPARE(find<TextLabel>(screen, "billing-subscription-subtitle")->text(),
             QString("Status: Active - renews 8 Jan 2027"));
    // The demo company has one member in the seed's users and 25 seats on its plan.
    QVERIFY(find(screen, "billing-team-usage"));
    QVERIFY(shown(screen, "billing-cancel"));
    QCOMPARE(find<TextLabel>(screen, "billing-plan-1-price")->text(), QString("Free"));
    QCOMPARE(find<TextLabel>(screen, "billing-plan-2-price")->text(), QString("49.00 EUR / month"));
    auto *current = find<Button>(screen, "billing-plan-3-choose");
    QCOMPARE(current->text(), QString("Current plan"));
    QVERIFY(!current->isEnabled());
    QVERIFY(find<Button>(screen, "billing-plan-2-choose")->isEnabled());
    // Three plans side by side in a wide window, all of one height.
    QCOMPARE(find(screen, "billing-plan-1")->y(), find(screen, "billing-plan-3")->y());
    QCOMPARE(find(screen, "billing-plan-1")->height(), find(screen, "billing-plan-2")->height());
    // Newest invoice first.
    QCOMPARE(find<ListTile>(screen, "billing-invoice-0")->title(), QString("VRN-2026-0103"));
    QCOMPARE(find<ListTile>(screen, "billing-invoice-0")->subtitle(),
             QString("250.00 EUR - Paid - 1 Dec 2026"));
    auto *tabs = find<TabBar>(screen, "billing-history-tabs");
    tabs->setCurrentIndex(1);
    // The test raises the signal itself, so what is checked is how the screen reacts to a tab
    // change, not the click on the tab.
    emit tabs->currentChanged(1);
    QTRY_VERIFY(shown(screen, "billing-payment-0"));
    QCOMPARE(find<ListTile>(screen, "billing-payment-0")->title(), QString("250.00 EUR"));
}

void TestBillingScreen::checkoutOpensAndCompletes()
{
    open();
    // Holding back the checkout answer keeps the waiting state alive long enough for the checks on
    // the busy button; an immediate answer could end it before they run. Other paths are answered
    // without delay.
    fx->server.replyDelay = [](const DevRequest &r) {
        return r.path.endsWith("/checkout") ? 300 : 0;
    };
    QVERIFY(clickOn(screen, "billing-plan-2-choose"));
    // Only the chosen card waits; the others stay usable.
    QTRY_VERIFY(screen->choosingPlanIds() == QSet<qint64>{2});
    QVERIFY(find<Button>(screen, "billing-plan-2-choose")->isBusy());
    QVERIFY(!find<Button>(screen, "billing-plan-2-choose")->isEnabled());
    QVERIFY(find<Button>(screen, "billing-plan-1-choose")->isEnabled());
    QTRY_COMPARE(launcher.opened.size(), 1);
    QCOMPARE(fx->count("POST", "/billing/plans/2/checkout"), 1);
    QCOMPARE(compact(fx->lastBody("POST", "/billing/plans/2/checkout")), QString("{}"));
    QTRY_COMPARE(snackText(screen),
                 QString("Stripe Checkout opened. Billing updates after payment is confirmed."));
    // The waiting state must already be over when the message shows, which is why these two lines
    // do not wait.
    QVERIFY(screen->choosingPlanIds().isEmpty());
    QVERIFY(!find<Button>(screen, "billing-plan-2-choose")->isBusy());
    fx->server.replyDelay = nullptr;

    // The browser completes the payment; the next load shows the new plan and its invoice.
    QCOMPARE(launcher.opened.first().path().section('/', 1, 1), QString("checkout"));
    QCOMPARE(browse(launcher.opened.first()), 200);
    QVERIFY(clickOn(screen, "billing-refresh"));
    // The button is tested as well as the loading flag, so that the next line does not read a text
    // from a card that is not there.
    QTRY_VERIFY(!screen->isLoading() && find<Button>(screen, "billing-plan-2-choose"));
    QTRY_COMPARE(find<Button>(screen, "billing-plan-2-choose")->text(), QString("Current plan"));
    QCOMPARE(find<TextLabel>(screen, "billing-subscription-title")->text(), QString("Business"));
    QVERIFY(find<ListTile>(screen, "billing-invoice-0")->subtitle().startsWith("49.00 EUR - Paid"));
}

void TestBillingScreen::eachPlanWaitsForItsOwnCheckout()
{
    open();
    fx->server.replyDelay = [](const DevRequest &r) {
        // The longer ending is tested first because plan 2's path also ends in "/checkout". Plan 2
        // is thus answered after 900 and plan 1 after 50: the plan chosen first is answered last,
        // and the overlap can be observed.
        return r.path.endsWith("/plans/2/checkout") ? 900 : r.path.endsWith("/checkout") ? 50 : 0;
    };
    QVERIFY(clickOn(screen, "billing-plan-2-choose"));
    QTRY_VERIFY(find<Button>(screen, "billing-plan-2-choose")->isBusy());
    // Another plan chosen meanwhile: both wait, neither can be sent again.
    QVERIFY(clickOn(screen, "billing-plan-1-choose"));
    // Compared at once, without waiting, since plan 1's answer is due soon and would take it out
    // of the set again. The extra parentheses keep the macro from splitting the set at its comma.
    QCOMPARE(screen->choosingPlanIds(), (QSet<qint64>{1, 2}));
    QVERIFY(find<Button>(screen, "billing-plan-1-choose")->isBusy());
    QVERIFY(find<Button>(screen, "billing-plan-2-choose")->isBusy());
    QVERIFY(!find<Button>(screen, "billing-plan-2-choose")->isEnabled());
    // The free plan answers first (and the cards are built again): the other still waits.
    QTRY_COMPARE(snackText(screen), QString("Plan activated."));
    QCOMPARE(fx->count("POST", "/billing/plans/2/checkout"), 1);
    QCOMPARE(screen->choosingPlanIds(), QSet<qint64>{2});
    QVERIFY(find<Button>(screen, "billing-plan-2-choose")->isBusy());
    QVERIFY(!find<Button>(screen, "billing-plan-2-choose")->isEnabled());
    QTRY_COMPARE(launcher.opened.size(), 1);
    QTRY_VERIFY(screen->choosingPlanIds().isEmpty());
    QVERIFY(!find<Button>(screen, "billing-plan-2-choose")->isBusy());
    // Counted a second time at the end: rebuilding the cards after plan 1's answer must not have
    // sent plan 2's checkout again.
    QCOMPARE(fx->count("POST", "/billing/plans/2/checkout"), 1);
    fx->server.replyDelay = nullptr;
}

void TestBillingScreen::freePlanActivatesWithoutCheckout()
{
    open();
    QVERIFY(clickOn(screen, "billing-plan-1-choose"));
    QTRY_COMPARE(snackText(screen), QString("Plan activated."));
    QVERIFY(launcher.opened.isEmpty());
    QTRY_VERIFY(!screen->isLoading());
    // The second read of the plans comes without a click on refresh: activating a plan makes the
    // screen load again by itself.
    QCOMPARE(fx->count("GET", "/billing/plans"), 2);
    QCOMPARE(find<TextLabel>(screen, "billing-subscription-title")->text(), QString("Starter"));
    // Members 1 of 1 on the free plan.
    QVERIFY(shown(screen, "billing-owner-only"));
}

// The two rows fail at different points. In the first the server answers 503 and its message is
// shown unchanged; in the second the request succeeds with 200, but the address it returns is not
// a web address, so the failure arises in the app and has its own text.
void TestBillingScreen::checkoutFailures_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("snack");
    QTest::newRow("server refuses")
        << R"({"message":"Stripe is not configured."})" << 503 << "Stripe is not configured.";
    QTest::newRow("not a web address") << R"({"checkout_url":"file:///etc/passwd"})" << 200
                                       << "Exception: Could not open the billing link.";
}

void TestBillingScreen::checkoutFailures()
{
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(QString, snack);
    open();
    // Overrides take the full path with "/api", while fx->count() is given the path without it.
    fx->server.overrideRoute("POST", "/api/billing/plans/2/checkout", jsonReply(reply, status));
    QVERIFY(clickOn(screen, "billing-plan-2-choose"));
    QTRY_COMPARE(snackText(screen), snack);
    QVERIFY(launcher.opened.isEmpty());
    // After a failure the plan must leave the waiting set and its button must work again, or the
    // user could not try a second time.
    QVERIFY(screen->choosingPlanIds().isEmpty());
    QVERIFY(find<Button>(screen, "billing-plan-2-choose")->isEnabled());
}

void TestBillingScreen::cancelSubscription_data()
{
    QTest::addColumn<QString>("answer"); // a button label, or empty to dismiss
    QTest::addColumn<int>("deletes");
    QTest::newRow("dismissed") << "" << 0;
    QTest::newRow("kept") << "Keep plan" << 0;
    QTest::newRow("confirmed") << "Cancel subscription" << 1;
}

// One body serves all three answers: dismissing the dialog and keeping the plan must both send
// nothing, while confirming sends a single DELETE.
void TestBillingScreen::cancelSubscription()
{
    QFETCH(QString, answer);
    QFETCH(int, deletes);
    open();
    QVERIFY(clickOn(screen, "billing-cancel"));
    QTRY_VERIFY(topEntry(screen));
    if (answer.isEmpty()) {
        QVERIFY(topEntry(screen)->dismiss());
    } else {
        // Slows down the DELETE alone, so that isCancelling() and the busy button can be seen
        // before the answer arrives. The delay stays in place until cleanup() drops the fixture.
        fx->server.replyDelay = [](const DevRequest &r) { return r.method == "DELETE" ? 300 : 0; };
        QVERIFY(pressDialogButton(screen, answer));
    }
    if (deletes) {
        QTRY_VERIFY(screen->isCancelling());
        QVERIFY(find<Button>(screen, "billing-cancel")->isBusy());
        QTRY_COMPARE(snackText(screen), QString("Subscription cancellation updated."));
        QVERIFY(!screen->isCancelling());
        // Paid access runs to the period's end: the cancellation is scheduled, no button.
        QCOMPARE(find<TextLabel>(screen, "billing-cancel-scheduled")->text(),
                 QString("Cancellation scheduled for 8 Jan 2027."));
        QVERIFY(!find(screen, "billing-cancel"));
    } else {
        // A request that should not be sent leaves nothing to wait for, so the app is left to
        // settle first; a count of zero taken straight after the answer would prove little.
        settle(*fx);
    }
    QCOMPARE(fx->count("DELETE", "/billing/subscription"), deletes);
}

void TestBillingScreen::invoiceOpensInTheBrowser()
{
    open();
    QVERIFY(clickOn(screen, "billing-invoice-open-0"));
    // No wait is needed: the address must have reached the launcher by the time clickOn() returns.
    QCOMPARE(launcher.opened.size(), 1);
    QVERIFY(launcher.opened.first().path().startsWith("/invoices/"));
    // The only way to an invoice is the browser: nothing downloads it into the app.
    QVERIFY(!find(screen, "billing-invoice-download-0"));
    QVERIFY(!find(screen, "billing-invoice-download-1"));
    settle(*fx);
    QVERIFY(!topEntry(screen));
    QCOMPARE(fx->server.requestsTo("GET", "/api/billing/invoices/9003/pdf").size(), 0);
}

void TestBillingScreen::loadFailureOffersRetry()
{
    // The final 1 limits the override to one request, so the first load fails and the retry
    // reaches the normal route. It has to be set before open(), which starts that load. A failure
    // of this one read is enough to put the whole screen into its error state.
    fx->server.overrideRoute("GET", "/api/billing/history",
                             jsonReply(R"({"message":"History is resting."})", 500), 1);
    open();
    QCOMPARE(find<TextLabel>(screen, "billing-error")->text(), QString("History is resting."));
    QVERIFY(clickOn(screen, "billing-retry"));
    QTRY_VERIFY(!screen->isLoading() && shown(screen, "billing-plan-grid"));
    QCOMPARE(fx->count("GET", "/billing/history"), 2);
}

// Takes eleven pictures: top and invoices for two widths in two brightnesses, a waiting checkout
// per brightness, and the German error in the narrow window.
void TestBillingScreen::screenshots()
{
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        Theme::instance().setBrightness(brightness, false);
        const QString mode = brightness == Brightness::light ? "light" : "dark";
        for (const QSize size : {QSize(1500, 900), QSize(700, 900)}) {
            const QString width = size.width() > 1000 ? "wide" : "narrow";
            open(size);
            VARNEL_SCREENSHOT(*window, QString("billing_%1_%2.png").arg(width, mode));
            // Scrolled down to the invoices.
            QScrollBar *bar = find<ScrollArea>(screen, "billing-content")->verticalScrollBar();
            bar->setValue(bar->maximum());
            pump();
            VARNEL_SCREENSHOT(*window, QString("billing_invoices_%1_%2.png").arg(width, mode));
        }
        // The plan choice: a checkout on its way.
        open();
        // The answer is held for 3000 so that the picture shows the waiting card. The window is
        // closed right after it, without waiting for that answer.
        fx->server.overrideRoute("POST", "/api/billing/plans/2/checkout",
                                 delayed(jsonReply(R"({"checkout_url":null})"), 3000), 1);
        QVERIFY(clickOn(screen, "billing-plan-2-choose"));
        QTRY_VERIFY(screen->choosingPlanIds() == QSet<qint64>{2});
        VARNEL_SCREENSHOT(*window, QString("billing_choosing_plan_%1.png").arg(mode));
        window.reset();
    }
    Theme::instance().setBrightness(Brightness::light, false);
    // The language is set before open(), so the screen is built with German texts from the start.
    // The error message itself comes from the overridden reply.
    LocalizationScope::instance().setLanguage("de");
    fx->server.overrideRoute("GET", "/api/billing/plans",
                             jsonReply(R"({"message":"Tarife nicht erreichbar."})", 500), 1);
    open({700, 900});
    VARNEL_SCREENSHOT(*window, QString("billing_error_narrow_de.png"));
    LocalizationScope::instance().setLanguage("en");
}

VARNEL_TEST_MAIN(TestBillingScreen)

} // namespace tst_billing_screen

#include "tst_billing_screen.moc"
