// The forced password reset against the in-process stand-in server: the match rule, the
// request, the busy state, the error line, sign-out and the screenshots.

#include "core/app_state_fixture.h"
#include "features/auth/forced_password_reset_screen.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QLineEdit>
#include <QTest>

namespace tst_forced_password_reset_screen {

using namespace StoreTest;

namespace {
// Only an account whose reset is still pending fits these tests. With any other user, the waits
// for mustResetPassword to turn false would succeed at once and prove nothing.
constexpr qint64 kResetUser = 6; // must reset the password in the demo data
// The fixture's counts and lastBody take paths without the "/api" prefix, while overrideRoute
// takes them with it. Hence "/api/account/password" in busyWhileSavingThenError names the same
// route.
const QString kPasswordPath = QStringLiteral("/account/password");
} // namespace

class TestForcedPasswordResetScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void mismatchSendsNothing_data();
    void mismatchSendsNothing();
    void emptyFieldsAreSentAndTheServerAnswers();
    void busyWhileSavingThenError();
    void savingClearsTheReset();
    void acceptedPasswordCountsWhenOnlyTheReloadFails();
    void logOut();
    void texts_data();
    void texts();
    void screenshots();

private:
    // The returned pointer is borrowed: the screen member owns the widget, and the pointer dies at
    // the next makeScreen call or in cleanup.
    ForcedPasswordResetScreen *makeScreen(int width = 900, int height = 820);
    void type(const QString &password, const QString &confirmation);
    void save();
    // Looks the button up by object name on each call, so a renamed button in the screen has to be
    // renamed here too.
    Button *button(const char *name) const
    {
        return screen->findChild<Button *>(QString::fromLatin1(name));
    }
    TextLabel *errorLine() const
    {
        return screen->findChild<TextLabel *>(QStringLiteral("passwordResetError"));
    }

    std::unique_ptr<Fixture> fx;
    // Declared after fx because it is built on *fx->state. Members are destroyed in reverse order,
    // so the screen goes before the state even when cleanup has not run.
    std::unique_ptr<ForcedPasswordResetScreen> screen;
};

void TestForcedPasswordResetScreen::initTestCase()
{
    // Runs once, before the first test creates a widget.
    Kit::initialise();
}

void TestForcedPasswordResetScreen::init()
{
    fx = std::make_unique<Fixture>();
    fx->startSignedIn(kResetUser);
    // Makes the starting point explicit: signed in, with the reset still due. When it fails here,
    // QtTest skips the test function instead of running it from a wrong state.
    QVERIFY(fx->state->user() && fx->state->user()->mustResetPassword);
    // Theme and language live in singletons that outlast a test. texts and screenshots leave them
    // changed, so both are put back before every test.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

void TestForcedPasswordResetScreen::cleanup()
{
    screen.reset();
    fx.reset();
}

ForcedPasswordResetScreen *TestForcedPasswordResetScreen::makeScreen(int width, int height)
{
    // The new screen is built before the assignment destroys the old one, so when screenshots
    // calls this in a loop two screens exist for a moment on the same state.
    screen = std::make_unique<ForcedPasswordResetScreen>(*fx->state);
    screen->resize(width, height);
    screen->show();
    return screen.get();
}

// Types at the cursor without clearing, so the comparisons hold only when both fields start out
// empty. It also checks on each use that both fields still mask their text.
void TestForcedPasswordResetScreen::type(const QString &password, const QString &confirmation)
{
    auto *first = screen->findChild<TextField *>(QStringLiteral("newPasswordField"));
    auto *second = screen->findChild<TextField *>(QStringLiteral("confirmPasswordField"));
    QTest::keyClicks(first->lineEdit(), password);
    QTest::keyClicks(second->lineEdit(), confirmation);
    QCOMPARE(first->text(), password);
    QCOMPARE(second->text(), confirmation);
    QCOMPARE(first->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(second->lineEdit()->echoMode(), QLineEdit::Password);
}

void TestForcedPasswordResetScreen::save()
{
    // A real click instead of a call into the screen, so a disabled button swallows it as it would
    // for a user. busyWhileSavingThenError depends on that for its second save.
    QTest::mouseClick(button("setPasswordButton"), Qt::LeftButton);
}

// The rows pin an exact comparison: one trailing blank or one capital letter already counts as a
// mismatch, so neither trimming nor case folding may be added to the rule.
void TestForcedPasswordResetScreen::mismatchSendsNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("different") << "new-secret-1"
                               << "new-secret-2";
    QTest::newRow("trailing blank") << "new-secret-1"
                                    << "new-secret-1 ";
    QTest::newRow("case") << "New-secret-1"
                          << "new-secret-1";
}

void TestForcedPasswordResetScreen::mismatchSendsNothing()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    makeScreen();
    QVERIFY(!errorLine()->isVisible());
    type(password, confirmation);
    // Enter does not submit.
    QTest::keyClick(screen->findChild<TextField *>("confirmPasswordField")->lineEdit(),
                    Qt::Key_Return);
    QVERIFY(!errorLine()->isVisible());
    save();
    QCOMPARE(screen->error(), std::optional<QString>("The passwords do not match."));
    QVERIFY(errorLine()->isVisible());
    QCOMPARE(errorLine()->fullText(), QStringLiteral("The passwords do not match."));
    // The mismatch is decided inside the click, without a round trip, so the screen never becomes
    // busy. The request count is read only after settle, because a request shows up at the server
    // later and an immediate 0 would prove little.
    QVERIFY(!screen->saving());
    settle(*fx);
    QCOMPARE(fx->count("PUT", kPasswordPath), 0);
}

// Two empty fields are equal, so they pass the match rule and the request goes out. The minimum
// length is the server's rule, and its message ends up in the error line.
void TestForcedPasswordResetScreen::emptyFieldsAreSentAndTheServerAnswers()
{
    makeScreen();
    save();
    QTRY_COMPARE(fx->count("PUT", kPasswordPath), 1);
    const boost::json::object body = fx->lastBody("PUT", kPasswordPath);
    QCOMPARE(Fixture::keys(body),
             QStringList({"current_password", "password", "password_confirmation"}));
    QCOMPARE(Json::textFormOf(body.at("password")), QString());
    // The server counts the request on arrival, before the screen has the answer. The error line
    // may be read only once saving has ended.
    QTRY_VERIFY(!screen->saving());
    QCOMPARE(errorLine()->fullText(),
             QStringLiteral("The password must be at least 8 characters."));
    QVERIFY(errorLine()->isVisible());
    QCOMPARE(errorLine()->palette().color(QPalette::WindowText), Theme::instance().colors().error);
    QVERIFY(fx->state->user()->mustResetPassword);
}

void TestForcedPasswordResetScreen::busyWhileSavingThenError()
{
    DevReply slow = DevReply::error(422, "The password was used before.");
    // Holds the answer back for 400 ms so that the busy checks run while the request is still
    // open.
    slow.delayMs = 400;
    fx->server.overrideRoute("PUT", "/api/account/password", slow);
    makeScreen();
    type("new-secret-1", "new-secret-1");
    save();
    QVERIFY(screen->saving());
    QVERIFY(button("setPasswordButton")->isBusy());
    QVERIFY(!button("setPasswordButton")->isEnabled());
    QVERIFY(!button("logOutButton")->isEnabled());
    // Neither a second save nor sign-out goes through meanwhile.
    save();
    QTest::mouseClick(button("logOutButton"), Qt::LeftButton);

    QTRY_VERIFY(!screen->saving());
    // Read after the answer has come in: exactly one PUT and no sign-out show that both clicks
    // made in the meantime were dropped, not queued for later.
    QCOMPARE(fx->count("PUT", kPasswordPath), 1);
    QCOMPARE(fx->count("POST", "/auth/logout"), 0);
    QVERIFY(fx->state->user());
    QCOMPARE(screen->error(), std::optional<QString>("The password was used before."));
    QVERIFY(button("setPasswordButton")->isEnabled());
    QVERIFY(!button("setPasswordButton")->isBusy());
    QVERIFY(button("logOutButton")->isEnabled());
    // The refused password stays in the fields. The second save below relies on this, since it
    // sends them again without typing.
    QCOMPARE(screen->findChild<TextField *>("newPasswordField")->text(),
             QStringLiteral("new-secret-1"));

    // The next try clears the error while it runs.
    fx->server.clearOverrides();
    save();
    // Checked without waiting: the old error has to go when the request starts, not when its
    // answer arrives.
    QVERIFY(!screen->error());
    QVERIFY(!errorLine()->isVisible());
    QTRY_VERIFY(!fx->state->user()->mustResetPassword);
}

void TestForcedPasswordResetScreen::savingClearsTheReset()
{
    makeScreen();
    type("new-secret-1", "new-secret-1");
    save();
    QTRY_VERIFY(!fx->state->user()->mustResetPassword);
    // The flag and the busy state are waited for separately, since the user can already be updated
    // while the save is still finishing.
    QTRY_VERIFY(!screen->saving());
    const boost::json::object body = fx->lastBody("PUT", kPasswordPath);
    // The screen has no field for the old password, yet the key is part of the request and carries
    // an empty text.
    QCOMPARE(Json::textFormOf(body.at("current_password")), QString());
    QCOMPARE(Json::textFormOf(body.at("password")), QStringLiteral("new-secret-1"));
    QCOMPARE(Json::textFormOf(body.at("password_confirmation")), QStringLiteral("new-secret-1"));
    QVERIFY(!screen->error());
    // The session held back for the reset starts now.
    QVERIFY(fx->log.contains("realtime connect"));
    QVERIFY(fx->log.contains("push"));
    // The server no longer asks for a reset on the next start.
    QCOMPARE(fx->server.user(kResetUser)->at("must_reset_password"), boost::json::value(false));
}

void TestForcedPasswordResetScreen::acceptedPasswordCountsWhenOnlyTheReloadFails()
{
    fx->server.overrideRoute("GET", "/api/me", DevReply::error(503, "Maintenance."), 1);
    makeScreen();
    type("new-secret-1", "new-secret-1");
    // Has to be announced before the save that logs it. QtTest also fails the test if the message
    // never comes, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg,
                         "Unable to reload the user after the password change: Maintenance.");
    save();
    // Done: the held-back session starts, and nothing sends the empty current password again.
    QTRY_VERIFY(!fx->state->user()->mustResetPassword);
    QTRY_VERIFY(fx->log.contains("push"));
    QVERIFY(fx->log.contains("realtime connect"));
    QTRY_VERIFY(!screen->saving());
    QVERIFY(!screen->error());
    // A second PUT would mean that the failed reload was treated as a failed save.
    QCOMPARE(fx->count("PUT", kPasswordPath), 1);
    QCOMPARE(fx->state->user()->id, kResetUser);
}

void TestForcedPasswordResetScreen::logOut()
{
    // Sign-out is open to a user who still owes a reset. It has to reach the server once, clear
    // the user and remove the stored token.
    makeScreen();
    QTest::mouseClick(button("logOutButton"), Qt::LeftButton);
    QTRY_VERIFY(!fx->state->user());
    QCOMPARE(fx->count("POST", "/auth/logout"), 1);
    QVERIFY(!fx->secure.values.contains("jwt"));
}

void TestForcedPasswordResetScreen::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("mismatch");
    QTest::newRow("en") << "en"
                        << "Create a new password"
                        << "Set password and continue"
                        << "The passwords do not match.";
    // The texts with special letters are read as UTF-8 when they become QStrings, so this source
    // has to stay in that encoding.
    QTest::newRow("de") << "de"
                        << "Neues Passwort erstellen"
                        << "Passwort festlegen und fortfahren"
                        << "Die Passwörter stimmen nicht überein.";
    QTest::newRow("sq") << "sq"
                        << "Krijo një fjalëkalim të ri"
                        << "Vendos fjalëkalimin dhe vazhdo"
                        << "Fjalëkalimet nuk përputhen.";
}

void TestForcedPasswordResetScreen::texts()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, save);
    QFETCH(QString, mismatch);
    makeScreen();
    // The screen follows a language switch while it shows.
    LocalizationScope::instance().setLanguage(language);
    QCOMPARE(screen->findChild<TextLabel *>("passwordResetTitle")->fullText(), title);
    QCOMPARE(button("setPasswordButton")->text(), save);
    // Compared with the translation table instead of a column, so this checks that the tagline
    // follows the language, not its wording.
    QCOMPARE(screen->findChild<TextLabel *>("brandTagline")->fullText(),
             AppLocalizations::of(language).privateFreightNetwork());
    type("a", "b");
    // The fetched column named save hides the method of that name, hence this->.
    this->save();
    QCOMPARE(errorLine()->fullText(), mismatch);
}

void TestForcedPasswordResetScreen::screenshots()
{
    struct Shot
    {
        const char *name;
        int width;
        int height;
        Brightness brightness;
        const char *language;
        bool error;
    };
    const Shot shots[] = {
        {"wide_light_en", 1000, 820, Brightness::light, "en", false},
        {"wide_dark_de", 1000, 820, Brightness::dark, "de", true},
        {"narrow_light_sq", 420, 820, Brightness::light, "sq", true},
        {"narrow_dark_sq", 420, 820, Brightness::dark, "sq", false},
    };
    for (const Shot &shot : shots) {
        Theme::instance().setBrightness(shot.brightness, false);
        LocalizationScope::instance().setLanguage(QString::fromLatin1(shot.language));
        makeScreen(shot.width, shot.height);
        // The error is produced by a mismatch, which needs no server answer, so it is already on
        // screen when the picture is taken.
        if (shot.error) {
            type("secret-one", "secret-two");
            save();
        }
        // Lets pending layout and paint events run before the grab.
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("auth_reset_%1.png").arg(shot.name));
    }
}

VARNEL_TEST_MAIN(TestForcedPasswordResetScreen)

} // namespace tst_forced_password_reset_screen

#include "tst_forced_password_reset_screen.moc"
