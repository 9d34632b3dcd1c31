// Signing in with the QR code to the board, then quitting and starting again: the session
// comes back without a new sign-in.
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_sign_in_journey {

namespace {
// A board card's price, as its accessible parts read it ("3650.0 EUR").
bool isPrice(const Journey::Control &c)
{
    return c.name.endsWith(QLatin1String(" EUR"));
}
} // namespace

class TstSignInJourney : public QObject
{
    Q_OBJECT
private slots:
    void qrSignInAndRestart_data() { Journey::addRows(); }
    void qrSignInAndRestart()
    {
        const Journey::Row row = Journey::currentRow();
        Journey::App app(QStringLiteral("sign_in_") + QTest::currentDataTag(), row.size);
        app.start();
        Journey::run([&] {
            app.waitFor([&] { return app.root().home() == VarnelApp::Home::signIn; },
                        "the sign-in screen");
            app.find("Scan to log in");
            app.find("Stay logged in on this device", QAccessible::CheckBox);
            app.step("sign-in screen with the QR code");

            // The demo approves the code on the phone after a few seconds.
            app.waitForShell();
            // The demo user reads Albanian; each run picks its language in the app.
            app.useLanguage(row.language);
            // The board is the first section, its loads listed.
            app.find(app.l10n().diruzada());
            app.waitFor([&] { return !app.findAll(isPrice).isEmpty(); }, "the board's loads");
            QCOMPARE(app.state().user()->name, QStringLiteral("Arben Krasniqi"));
            QVERIFY(app.server().requestsTo("POST", "/api/auth/qr-sessions").size() >= 1);
            app.step("signed in to the board");

            // Quit and start again: the stored session opens the board without a sign-in.
            const int signInsBefore =
                int(app.server().requestsTo("POST", "/api/auth/qr-sessions").size());
            app.restart();
            bool sawSignIn = false;
            app.waitFor(
                [&] {
                    sawSignIn = sawSignIn || app.root().home() == VarnelApp::Home::signIn;
                    return app.root().home() == VarnelApp::Home::shell;
                },
                "the shell after the second start", 15000);
            QVERIFY(!sawSignIn);
            QCOMPARE(int(app.server().requestsTo("POST", "/api/auth/qr-sessions").size()),
                     signInsBefore);
            QCOMPARE(app.state().user()->name, QStringLiteral("Arben Krasniqi"));
            // The language chosen before is the one the second start shows.
            QCOMPARE(app.l10n().languageCode(), row.language);
            app.find(app.l10n().diruzada());
            app.waitFor([&] { return !app.findAll(isPrice).isEmpty(); }, "the board's loads");
            app.step("started again, still signed in");
        });
    }
};

VARNEL_TEST_MAIN(TstSignInJourney)

} // namespace tst_sign_in_journey

#include "tst_sign_in_journey.moc"
