// Signing in by SMS code on the phone card against the stand-in server, with the root
// app's store: the root leaves the sign-in screen for the signed-in shell.

#include "core/api/api_client.h"
#include "core/realtime/realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "features/auth/auth_screen.h"
#include "platform/desktop_integration_service.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/system_theme.h"
#include "root/varnel_app.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/segmented_button.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QTest>

namespace tst_phone_sign_in {

// Drives two top-level widgets over one store: the root app, and a separate phone card built on
// app.state(). The card's main button is clicked twice, first to request the code and then to
// verify it, and the root must change its home by itself.
class TestPhoneSignIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codeSignInReachesTheShell();
};

void TestPhoneSignIn::codeSignInReachesTheShell()
{
    // The server, stores and desktop service are declared before the app, which gets pointers to
    // them, so they are destroyed after it.
    DevServer server;
    server.loadSeed("demo");
    QVERIFY(server.start(0) != 0);
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    InertDesktopIntegrationService desktop;
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.desktop = &desktop;
    auto *systemTheme = new FixedSystemTheme(false);
    VarnelApp app(std::make_unique<ApiClient>(server.baseUrl(), &secure),
                  std::make_unique<InertRealtimeService>(),
                  std::make_unique<InertNotificationService>(), platform, systemTheme);
    // The app can become the parent only once it is constructed; from here on it deletes the
    // theme.
    systemTheme->setParent(&app);
    app.resize(1200, 800);
    app.show();
    QTRY_COMPARE(app.home(), VarnelApp::Home::signIn);

    // The phone card on the root's store, as a host that asks for it would show it.
    auto card = std::make_unique<AuthScreen>(app.state(), true);
    card->resize(900, 900);
    card->show();
    auto *segments = card->findChild<SegmentedButton *>("phoneCardSegments");
    // A quarter of the width falls in the left half, for example x = 100 of 400; the check below
    // confirms that this selects signing in, not registering.
    QTest::mouseClick(segments, Qt::LeftButton, {},
                      QPoint(segments->width() / 4, segments->height() / 2));
    QVERIFY(!card->registerMode());
    auto *phone = card->findChild<TextField *>("loginPhoneField");
    // Selected so that the typed number replaces any text already there.
    phone->lineEdit()->selectAll();
    QTest::keyClicks(phone->lineEdit(), QStringLiteral("+49 89 555 0200"));
    auto *main = card->findChild<Button *>("phoneMainButton");
    QTest::mouseClick(main, Qt::LeftButton);
    QTRY_VERIFY(card->codeSent());
    // The field is expected to hold the code already, so the test types none before the second
    // click.
    QCOMPARE(card->findChild<TextField *>("smsCodeField")->text(), *app.state().otpDebugCode());
    QTest::mouseClick(main, Qt::LeftButton);

    QTRY_COMPARE(app.home(), VarnelApp::Home::shell);
    QCOMPARE(app.homeWidget()->objectName(), QStringLiteral("AppShell"));
    QCOMPARE(app.state().user()->id, 2);
    QVERIFY(secure.values.contains("jwt"));
    // Exactly one verification: filling in the code and clicking must not both send it.
    QCOMPARE(server.requestsTo("POST", "/api/auth/otp/verify").size(), 1);
    // The card uses the app's store, so it goes before the app.
    card.reset();
}

VARNEL_TEST_MAIN(TestPhoneSignIn)

} // namespace tst_phone_sign_in

#include "tst_phone_sign_in.moc"
