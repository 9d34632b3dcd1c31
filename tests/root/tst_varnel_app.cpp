// The root app: the home choice, the frame's text scale and language, keyboard dismissal.
#include "core/api/api_client.h"
#include "core/realtime/realtime_service.h"
#include "core/realtime/websocket_realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "l10n/app_localizations.h"
#include "platform/desktop_integration_service.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/system_theme.h"
#include "root/varnel_app.h"
#include "support/live_client.h"
#include "support/test_support.h"
#include "ui/card.h"
#include "ui/circular_progress.h"
#include "ui/kit_clock.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

namespace tst_varnel_app {

namespace {

// Takes presses without taking the focus: a drag handle, or a scrim over the page.
class PressTaker : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Accepting the event keeps Qt from passing it on to the parent widgets, so nothing above this
    // widget gets the press as a mouse event of its own.
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

class TestVarnelApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void textScale_data();
    void textScale();
    void homeChoice_data();
    void homeChoice();
    void screenshotsLaunchScreen();
    void shellSurvivesStoreNotifications();
    void rejectedSessionEndsOnSignIn();
    void unsupportedLanguageShowsGerman();
    void themeModeFollowsTheSystem();
    void keyboardDismissal();
    void quittingWhileRealtimeConnects();
    void keyboardDismissalOnConsumedPress_data();
    void keyboardDismissalOnConsumedPress();

private:
    std::unique_ptr<VarnelApp> makeApp(std::optional<QString> token);

    std::unique_ptr<DevServer> server;
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    InertDesktopIntegrationService desktop;
    // Lent, not owned: the app becomes its parent and deletes it, so it can be used just as long
    // as the app of the latest makeApp() lives.
    FixedSystemTheme *systemTheme = nullptr;
};

void TestVarnelApp::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed("demo");
    // A result of 0 fails here, before a test body runs against a server that is not up.
    QVERIFY(server->start(0) != 0);
    // The test object is shared by all the tests, so a token or preference left by the one before
    // would decide the next start.
    secure.values.clear();
    local.values.clear();
}

void TestVarnelApp::cleanup()
{
    server.reset();
}

// The token is put into the store before the app is built, so start-up finds it; without one the
// store stays as init() left it, empty. The stores and the desktop service are lent by address and
// must outlive the app, which holds because they are members and the app is a local of the test.
std::unique_ptr<VarnelApp> TestVarnelApp::makeApp(std::optional<QString> token)
{
    if (token) {
        secure.values.insert("jwt", *token);
    }
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.desktop = &desktop;
    systemTheme = new FixedSystemTheme(false);
    auto app = std::make_unique<VarnelApp>(std::make_unique<ApiClient>(server->baseUrl(), &secure),
                                           std::make_unique<InertRealtimeService>(),
                                           std::make_unique<InertNotificationService>(), platform,
                                           systemTheme);
    systemTheme->setParent(app.get());
    return app;
}

void TestVarnelApp::textScale_data()
{
    QTest::addColumn<qint64>("fontScale");
    QTest::addColumn<double>("factor");
    // The table expects 0.92 times the percentage, held between 0.82 and 1.12: 90 gives 0.9 x 0.92
    // = 0.828, while 125 would give 1.15 and 50 would give 0.46, both past a limit.
    QTest::newRow("90") << qint64(90) << 0.828;
    QTest::newRow("100") << qint64(100) << 0.92;
    QTest::newRow("110") << qint64(110) << 1.012;
    QTest::newRow("125 is clamped") << qint64(125) << 1.12;
    QTest::newRow("50 is clamped") << qint64(50) << 0.82;
}

void TestVarnelApp::textScale()
{
    QFETCH(qint64, fontScale);
    QFETCH(double, factor);
    QVERIFY(qAbs(varnelTextScaleFactor(fontScale) - factor) < 1e-9);
}

void TestVarnelApp::homeChoice_data()
{
    QTest::addColumn<int>("userId"); // 0: no token
    QTest::addColumn<bool>("mustReset");
    QTest::addColumn<QString>("home");
    QTest::newRow("nobody signed in") << 0 << false << "AuthScreen";
    QTest::newRow("signed in") << 2 << false << "AppShell";
    QTest::newRow("reset due") << 2 << true << "ForcedPasswordResetScreen";
}

void TestVarnelApp::homeChoice()
{
    QFETCH(int, userId);
    QFETCH(bool, mustReset);
    QFETCH(QString, home);
    // The change goes into the server's own record before the app starts, so the first answer
    // about the user carries it. init() seeds a new server for the next row.
    if (mustReset) {
        (*server->user(userId))["must_reset_password"] = true;
    }
    auto app = makeApp(userId ? std::optional<QString>(server->issueToken(userId)) : std::nullopt);
    // Compared before the event loop is run, so this is the home the app is built with. The QTRY
    // checks below run the loop until the final home is in place.
    QCOMPARE(app->homeWidget()->objectName(), QStringLiteral("LaunchScreen"));
    QTRY_VERIFY(app->state().bootstrapped());
    QTRY_COMPARE(app->homeWidget()->objectName(), home);
    if (mustReset) {
        // Not even a full refresh leaves the reset screen.
        TestSupport::await(app->state().refreshAll());
        QCOMPARE(app->homeWidget()->objectName(), home);
    }
}

void TestVarnelApp::screenshotsLaunchScreen()
{
    Theme::instance().setBrightness(Brightness::light, false);
    // Time moves solely through advance(), so the spinner stands at the same angle in each run.
    // The clock is declared before the screen so that it outlives the spinner that uses it.
    ManualKitClock clock;
    LaunchScreen launch;
    auto *spinner = launch.findChild<CircularProgress *>();
    QVERIFY(spinner);
    spinner->setClock(&clock);
    launch.resize(480, 320);
    launch.show();
    clock.advance(300); // the spinner has turned a little
    VARNEL_SCREENSHOT(launch, "root_launch_screen.png");
}

void TestVarnelApp::shellSurvivesStoreNotifications()
{
    auto app = makeApp(server->issueToken(1));
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    // QPointer turns null when the widget is deleted. It shows first that the same shell lives
    // through a refresh and a change of text scale, and at the end that signing out really
    // destroys it.
    QPointer<QWidget> shell = app->homeWidget();
    TestSupport::await(app->state().refreshAll());
    TestSupport::await(app->state().setFontScale(110));
    QCoreApplication::processEvents();
    QCOMPARE(app->homeWidget(), shell.data());
    QVERIFY(qAbs(Theme::instance().textScale() - 1.012) < 1e-9);

    TestSupport::await(app->state().logout());
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);
    QTRY_VERIFY(shell.isNull());
}

void TestVarnelApp::rejectedSessionEndsOnSignIn()
{
    DevReply slow = DevReply::error(401, "Unauthenticated.");
    // The delay leaves time to see the launch screen before the refusal arrives.
    slow.delayMs = 200;
    server->overrideRoute("GET", "/api/me", slow);
    // Announced before the app starts, because Qt Test matches messages as they come. It also
    // fails the test if the message is not logged, so the sign-out has to go through the start-up
    // failure.
    QTest::ignoreMessage(QtWarningMsg, "Start-up failed, signing out: Unauthenticated.");
    auto app = makeApp(QStringLiteral("expired-token"));
    QCOMPARE(app->home(), VarnelApp::Home::launch);
    QTRY_COMPARE(app->home(), VarnelApp::Home::signIn);
    QVERIFY(!secure.values.contains("jwt"));
}

void TestVarnelApp::unsupportedLanguageShowsGerman()
{
    // Stored before the app is built, as start-up reads it; with nobody signed in, the guest's
    // preferences apply.
    local.values.insert("preferences:guest", R"({"language":"fr"})");
    auto app = makeApp(std::nullopt);
    QTRY_VERIFY(app->state().bootstrapped());
    QCoreApplication::processEvents();
    QCOMPARE(AppLocalizations::current().profile(), QStringLiteral("Profil"));

    TestSupport::await(app->state().setLanguage("sq"));
    QCoreApplication::processEvents();
    QCOMPARE(AppLocalizations::current().profile(), QStringLiteral("Profili"));
}

void TestVarnelApp::themeModeFollowsTheSystem()
{
    auto app = makeApp(std::nullopt);
    QTRY_VERIFY(app->state().bootstrapped());
    QCoreApplication::processEvents();
    QCOMPARE(Theme::instance().brightness(), Brightness::light);
    // The brightness is compared with no event processing in between, so a change of the system's
    // must reach the theme at once. The mode set below then wins over a system that is still dark.
    systemTheme->set(true);
    QCOMPARE(Theme::instance().brightness(), Brightness::dark);
    TestSupport::await(app->state().setThemeMode("light"));
    QCoreApplication::processEvents();
    QCOMPARE(Theme::instance().brightness(), Brightness::light);
}

void TestVarnelApp::keyboardDismissal()
{
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *first = new QLineEdit(&root);
    auto *second = new QLineEdit(&root);
    auto *blank = new QWidget(&root);
    blank->setMinimumSize(200, 120);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(blank);
    new KeyboardDismissScope(&root);
    root.resize(300, 260);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // hasFocus() is true in the active window only, so the focus checks need this one active.
    QApplication::setActiveWindow(&root);

    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    // Three presses, three outcomes: inside the focused field the focus stays, on the blank area
    // it ends, and on another field it moves there and must not be cleared afterwards.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(first->hasFocus());

    QTest::mouseClick(blank, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!first->hasFocus());

    first->setFocus();
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(second->hasFocus());
    QVERIFY(!first->hasFocus());
}

// Quitting while the realtime socket still waits for the server's greeting ends that wait;
// the app is gone, so there is nobody to tell and nothing is logged as a failure.
void TestVarnelApp::quittingWhileRealtimeConnects()
{
    // Set before the app connects, so the socket opens but its greeting stays out and the
    // connection is still in progress when the app is destroyed.
    server->realtime().greet = false;
    secure.values.insert("jwt", server->issueToken(1));
    const RealtimeSettings settings = TestSupport::liveRealtimeSettings(*server);
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.desktop = &desktop;
    // Built by hand because makeApp() fits a different realtime service.
    auto *theme = new FixedSystemTheme(false);
    auto app =
        std::make_unique<VarnelApp>(std::make_unique<ApiClient>(server->baseUrl(), &secure),
                                    std::make_unique<WebSocketRealtimeService>(settings),
                                    std::make_unique<InertNotificationService>(), platform, theme);
    theme->setParent(app.get());
    QTRY_COMPARE(app->home(), VarnelApp::Home::shell);
    // Waiting for the open socket makes sure that quitting falls into that phase, not before it.
    QTRY_COMPARE(server->realtime().openCount(), 1);
    app.reset();
    QVERIFY(TestSupport::drainPostedEvents());
}

void TestVarnelApp::keyboardDismissalOnConsumedPress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("drag area") << "drag";
    QTest::newRow("scrim") << "scrim";
    QTest::newRow("clickable card") << "card";
}

// A press that a widget takes for itself, without taking the focus, still ends text entry;
// a press on the field's own label and padding does not.
void TestVarnelApp::keyboardDismissalOnConsumedPress()
{
    QFETCH(QString, kind);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *field = new TextField(QStringLiteral("Search"));
    layout->addWidget(field);
    auto *area = new QWidget;
    area->setMinimumSize(280, 160);
    layout->addWidget(area);
    new KeyboardDismissScope(&root);
    root.resize(320, 300);

    QWidget *target = nullptr;
    PressTaker *taker = nullptr;
    if (kind == "drag") {
        taker = new PressTaker(area);
        taker->setGeometry(20, 20, 120, 40);
        target = taker;
    } else if (kind == "scrim") {
        // Over the page below the field, dimming it.
        taker = new PressTaker(area);
        taker->setGeometry(area->rect());
        taker->setAutoFillBackground(true);
        target = taker;
    } else {
        auto *card = new Card(Card::Kind::outlined, area);
        card->setClickable(true);
        card->setGeometry(20, 20, 200, 80);
        target = card;
    }
    // Precondition of the whole test: a target that takes focus on a click would pull it from the
    // field by itself, and the last focus check would pass without the dismissal.
    QCOMPARE(target->focusPolicy(), Qt::NoFocus);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QApplication::setActiveWindow(&root);

    field->lineEdit()->setFocus();
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QTest::keyClicks(field->lineEdit(), "abc");
    // The label's padding around the editor belongs to the field.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, 4));
    QVERIFY(field->lineEdit()->hasFocus());

    // Press and release are sent apart, so that the focus is seen to go with the press, not with
    // the click that the release completes.
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 10));
    if (taker) {
        QCOMPARE(taker->presses, 1);
    }
    QVERIFY(!field->lineEdit()->hasFocus());
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(field->text(), QString("abc"));
}

VARNEL_TEST_MAIN(TestVarnelApp)

} // namespace tst_varnel_app

#include "tst_varnel_app.moc"
