// The account section against the in-process stand-in server: two-step setup with a code
// computed from the secret, the recovery codes (also when the refresh after the verify
// fails), disabling and regenerating, the password dialog, the device sessions and the
// passkeys, and screenshots.

#include "account_test_helpers.h"
#include "features/settings/account_rules.h"
#include "features/settings/account_settings.h"
#include "features/settings/security_dialogs.h"
#include "l10n/localization_scope.h"
#include "platform/passkey_client.h"
#include "support/accessible_tree.h"
#include "support/widget_lookup.h"
#include "ui/control.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace tst_account_settings {

using namespace StoreTest;
using namespace SettingsTest;
using namespace AccountTest;

// Drives the account section of the settings screen by clicks and key presses, then checks what it
// shows and which requests reached the in-process server. Before a test runs, a new fixture is
// signed in as user 1; the screen works on that fixture's state, and dialogs are read from the top
// overlay entry. Replies arrive on later turns of the event loop, so checks that depend on one
// wait for it first. A changed server answer or delay has to be in place before the click that
// sends the request. A few table-driven tests call the text and body functions of Account
// directly, without a screen.
class TestAccountSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void totpHelperMatchesReference();
    // Qt Test calls a slot with the suffix _data before the test of the same name and then runs
    // that test once per row. The two names have to stay in step, or QFETCH finds no columns.
    void disableBody_data();
    void disableBody();
    void sessionSubtitle_data();
    void sessionSubtitle();
    void passkeyTexts_data();
    void passkeyTexts();

    void rowsWithoutUser();
    void profileSummaryIsAPlainPanel_data();
    void profileSummaryIsAPlainPanel();
    void twoStepSetupEndToEnd();
    void setupWithoutLink();
    void verifyRefusedKeepsDialog();
    void codesShownWhenRefreshFails();
    void disableByCodeOrRecoveryCode_data();
    void disableByCodeOrRecoveryCode();
    void emptyPromptSendsNothing();
    void regenerateShowsCodes();
    void refusedCodePromptKeepsEntry_data();
    void refusedCodePromptKeepsEntry();
    void passwordDialog_data();
    void passwordDialog();
    void sessionsRevokedThroughWidgets();
    void sessionsLoadFailureOpensNothing();
    void passkeysListAndDelete();
    void passkeyCreation_data();
    void passkeyCreation();
    void desktopHasNoAuthenticator();
    void failedPasskeyKeepsItsName();
    void runningPasskeyRequestKeepsTheDialog_data();
    void runningPasskeyRequestKeepsTheDialog();

    void screenshots();

private:
    AccountSettings *openAccount(int width = 1500);
    void pressButton(const QString &name);
    // Opens the passkeys dialog and waits for its list.
    PasskeysDialog *openPasskeys();
    void typeInto(const QString &name, const QString &text);
    QString enableTwoStep();

    // Declared before the screen so that, with members destroyed in reverse order, the screen goes
    // first even without cleanup(): it works on the state this fixture owns.
    std::unique_ptr<Fixture> fx;
    // Replaced by each openAccount() call, so pointers to widgets found in an earlier screen do
    // not outlive the next call.
    std::unique_ptr<SettingsScreen> screen;
};

void TestAccountSettings::initTestCase()
{
    Kit::initialise();
}

// Runs before each test function and again before each data row, so users, passkeys and route
// overrides changed in one row are not carried into the next.
void TestAccountSettings::init()
{
    // Theme and language are reached through shared instances that outlive a test. Setting them
    // here keeps a test that ended early from passing on its look, and the tests compare English
    // texts.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    fx->startSignedIn(1);
    // The dialogs are handed the bare address of an object inside the fixture, so it has to be
    // taken back before the fixture is destroyed.
    SecurityDialogs::setPasskeyClient(&fx->passkeys);
}

// Also runs after a failed test. The order matters: first the pointer into the fixture is
// withdrawn, then the screen goes, which was built on the fixture's state, and the fixture itself
// goes last.
void TestAccountSettings::cleanup()
{
    SecurityDialogs::setPasskeyClient(nullptr);
    screen.reset();
    fx.reset();
}

// Shows a new screen of the given width and opens the account section by clicking its tile. The
// result is null when the section is not found, so callers that use it check it first. The new
// screen is built before the assignment destroys the previous one.
AccountSettings *TestAccountSettings::openAccount(int width)
{
    screen = makeScreen(*fx->state, width);
    clickOn(screen.get(), "settings-tile-account");
    // Lets pending deletions and the widgets just added settle, so that the lookup below finds the
    // section that is really there.
    pump();
    return find<AccountSettings>(screen.get(), "settings-detail-account");
}

// Looks through the whole screen, dialogs included, for a widget of that name and clicks it once
// it shows. A failed check returns from this helper only: the test is marked as failed, but the
// caller's next line still runs.
void TestAccountSettings::pressButton(const QString &name)
{
    QTRY_VERIFY2(shown(screen.get(), name), qPrintable(name));
    // Looked up again after the wait rather than remembered, because the widget may have appeared,
    // or taken the place of a hidden one, only while waiting.
    click(find(screen.get(), name));
}

// Opens a new screen itself, so tests do not call openAccount() before it. The result is null when
// the dialog does not open or is still loading at the end of the wait; tests check it with
// QVERIFY.
PasskeysDialog *TestAccountSettings::openPasskeys()
{
    openAccount();
    pressButton("account-passkeys");
    // The QTRY_VERIFY macros contain a return without a value, which does not compile in a
    // function that returns a pointer. So this only waits, and a timeout shows in the returned
    // pointer.
    QTRY_LOOP_IMPL_PUBLIC(topContent<PasskeysDialog>(screen.get()), 5000);
    auto *dialog = topContent<PasskeysDialog>(screen.get());
    // The null check guards the case where the first wait ran out. Waiting for the list matters
    // because tests look for rows and press buttons straight afterwards.
    QTRY_LOOP_IMPL_PUBLIC(dialog && !dialog->isLoading(), 5000);
    return dialog && !dialog->isLoading() ? dialog : nullptr;
}

// Replaces the text of a field: it is cleared and then typed key by key, so the line edit handles
// real key events. An empty text therefore leaves the field empty, which the password rows rely
// on.
void TestAccountSettings::typeInto(const QString &name, const QString &text)
{
    QTRY_VERIFY2(find<TextField>(screen.get(), name), qPrintable(name));
    auto *field = find<TextField>(screen.get(), name);
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

// Sets up two-step verification through the dialogs; the secret that was shown.
QString TestAccountSettings::enableTwoStep()
{
    // Needs the account section open and two-step verification off; when it is on, the same row
    // leads to the management dialog instead.
    pressButton("account-two-step");
    // The check sits in a lambda called on the spot because the macro's return has no value, while
    // this function returns a string. A failure leaves the lambda only.
    [&] { QTRY_VERIFY(topContent<TwoFactorDialog>(screen.get())); }();
    const QString secret = topContent<TwoFactorDialog>(screen.get())->secret();
    // The code is computed from the secret just before it is typed, since it changes with each
    // 30-second step.
    typeInto("two-factor-code", currentTotp(secret));
    pressButton("two-factor-verify");
    [&] {
        QTRY_VERIFY(topContent(screen.get()) &&
                    topContent(screen.get())->objectName() == "recovery-codes-dialog");
    }();
    // The recovery codes dialog is still open at this point, so that callers can read the codes;
    // they close it with "recovery-codes-done".
    return secret;
}

// Checks the code generator the other tests depend on, so that a refused code there points at the
// dialogs or the server rather than at the helper. The key is passed as raw bytes; base32() is not
// involved here.
void TestAccountSettings::totpHelperMatchesReference()
{
    // The SHA-1 vectors of RFC 6238 (eight digits).
    const QByteArray key("12345678901234567890");
    // The counter is the time in seconds divided by 30, rounded down: 59 / 30 is 1.
    QCOMPARE(hotp(key, 59 / 30, 8), QStringLiteral("94287082"));
    // 1111111109 / 30 gives counter 37037036. The expected code starts with 0, so this vector also
    // fails if the padding to eight digits is lost.
    QCOMPARE(hotp(key, 1111111109 / 30, 8), QStringLiteral("07081804"));
    QCOMPARE(hotp(key, 20000000000ULL / 30, 8), QStringLiteral("65353130"));
}

// The rule behind the rows: after trimming, exactly six ASCII digits are sent as "code", and
// whatever else was typed goes as "recovery_code".
void TestAccountSettings::disableBody_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("body");
    QTest::newRow("six digits") << "123456"
                                << R"({"code":"123456"})";
    // The blanks are removed before the digits are counted; otherwise this entry would have nine
    // characters and be taken for a recovery code.
    QTest::newRow("blanks around") << "  123456 "
                                   << R"({"code":"123456"})";
    QTest::newRow("seven digits") << "1234567"
                                  << R"({"recovery_code":"1234567"})";
    QTest::newRow("five digits") << "12345"
                                 << R"({"recovery_code":"12345"})";
    QTest::newRow("a letter") << "12a456"
                              << R"({"recovery_code":"12a456"})";
    QTest::newRow("recovery code") << "abcde-fghij"
                                   << R"({"recovery_code":"abcde-fghij"})";
    // These are six digits in Unicode's sense too, so a check with QChar::isDigit() would accept
    // them. They have to count as a recovery code, since only 0 to 9 make an authenticator code.
    QTest::newRow("non-ASCII digits") << "١٢٣٤٥٦"
                                      << R"({"recovery_code":"١٢٣٤٥٦"})";
    // Guards against a search for six digits anywhere in the text: the whole entry has to match.
    QTest::newRow("digits inside text") << "x123456"
                                        << R"({"recovery_code":"x123456"})";
}

void TestAccountSettings::disableBody()
{
    QFETCH(QString, entry);
    QFETCH(QString, body);
    // The whole body is compared as text, so an additional key fails the test as well as a wrong
    // one.
    QCOMPARE(compact(Account::disableBody(entry)), body);
}

// The parts come in a fixed order: platform, address, city, country and then the mark of the
// current device. Parts without a value are left out together with their separator.
void TestAccountSettings::sessionSubtitle_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("all parts, current")
        << R"({"id":"a","is_current":true,"platform":"windows","ip_address":"1.2.3.4","city":"Prishtina","country":"Kosovo"})"
        << "windows | 1.2.3.4 | Prishtina | Kosovo | This device";
    QTest::newRow("nothing, current") << R"({"id":"a","is_current":true})"
                                      << "This device";
    QTest::newRow("nothing, other") << R"({"id":"a","is_current":false})"
                                    << "";
    QTest::newRow("empty parts skipped")
        << R"({"id":"a","platform":"","ip_address":"9.9.9.9","city":null,"country":"DE"})"
        << "9.9.9.9 | DE";
}

void TestAccountSettings::sessionSubtitle()
{
    QFETCH(QString, json);
    QFETCH(QString, subtitle);
    QCOMPARE(
        Account::sessionSubtitle(DeviceSession::fromJson(TestSupport::object(json.toStdString()))),
        subtitle);
}

void TestAccountSettings::passkeyTexts_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("question");
    // The expected date is worked out in the time zone of the machine, as the subtitle shows local
    // dates. 10:00 UTC on 4 March is already 5 March at UTC+14 and still 3 March at UTC-11, so a
    // fixed text would fail there.
    const QString used = QDateTime::fromString("2026-03-04T10:00:00Z", Qt::ISODate)
                             .toLocalTime()
                             .toString("dd/MM/yyyy");
    QTest::newRow("complete")
        << R"({"id":1,"name":"Office laptop","authenticator":"Windows Hello","last_used_at":"2026-03-04T10:00:00Z"})"
        << "Office laptop"
        << "Windows Hello | Last used " + used
        << "You will no longer be able to sign in with \"Office laptop\".";
    // With only an id, the title falls back to "Passkey", the subtitle has no authenticator part,
    // and the question speaks of "this passkey" instead of quoting a name.
    QTest::newRow("no name, never used")
        << R"({"id":2})"
        << "Passkey"
        << "Not used yet"
        << "You will no longer be able to sign in with this passkey.";
    // A date that cannot be parsed is shown as the server sent it rather than dropped. The empty
    // authenticator leaves no separator in front of it.
    QTest::newRow("date that does not parse")
        << R"({"id":3,"name":"Key","authenticator":"","last_used_at":"yesterday"})"
        << "Key"
        << "Last used yesterday"
        << "You will no longer be able to sign in with \"Key\".";
}

void TestAccountSettings::passkeyTexts()
{
    QFETCH(QString, json);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, question);
    const Passkey passkey = Passkey::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE(Account::passkeyTitle(passkey), title);
    QCOMPARE(Account::passkeySubtitle(passkey), subtitle);
    QCOMPARE(Account::passkeyDeleteQuestion(passkey), question);
}

// Checks the rows with the signed-in user and then after a logout while the section is open, when
// they have to fall back to "-" instead of keeping the old user's data.
void TestAccountSettings::rowsWithoutUser()
{
    AccountSettings *account = openAccount();
    QVERIFY(account);
    // Collects the text of each label in a row, so the checks do not depend on which label holds
    // the caption and which the value. The row has to exist, as the result of find() is used
    // without a check.
    auto infoValue = [&](const QString &name) {
        QStringList texts;
        for (TextLabel *l : find(account, name)->findChildren<TextLabel *>()) {
            texts.append(l->text());
        }
        return texts;
    };
    QVERIFY(infoValue("account-phone").contains("+383 44 123 456"));
    QVERIFY(infoValue("account-company").contains("Alpentrans Logistics"));
    QCOMPARE(find<SettingsRow>(account, "account-two-step")->subtitle(),
             QStringLiteral("Set up an authenticator app code"));
    TestSupport::await(fx->state->logout());
    pump();
    // Looks for the row before reading it, because the lambda would otherwise follow a null
    // pointer while the section is being updated.
    QTRY_VERIFY(find(screen.get(), "account-phone") && infoValue("account-phone").contains("-"));
    QVERIFY(infoValue("account-company").contains("-"));
}

// Both widths are covered so that the summary is checked in the wide and in the narrow window;
// 1500 is also the default of openAccount().
void TestAccountSettings::profileSummaryIsAPlainPanel_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1500;
    QTest::newRow("narrow") << 700;
}

// The summary on top of the account section only shows who is signed in: no stop, no pointer
// hand, no hover or press layer, and no button to a screen reader, which reads its texts.
void TestAccountSettings::profileSummaryIsAPlainPanel()
{
    QFETCH(int, width);
    AccountSettings *account = openAccount(width);
    QVERIFY(account);
    QWidget *summary = find(account, "settings-profile-summary");
    QVERIFY(summary);
    QCOMPARE(summary->focusPolicy(), Qt::NoFocus);
    QVERIFY(summary->cursor().shape() != Qt::PointingHandCursor);
    // Neither the panel nor anything inside it may be a Control: a nested one would bring back a
    // focus stop or a hover layer even if the panel itself had none.
    QVERIFY(!qobject_cast<Control *>(summary));
    QVERIFY(summary->findChildren<Control *>().isEmpty());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(summary);
    QVERIFY(node);
    QVERIFY(node->role() != QAccessible::Button);
    // An interface for actions is allowed as long as it offers none, since a screen reader
    // announces something to press only when there is an action.
    QVERIFY(!node->actionInterface() || node->actionInterface()->actionNames().isEmpty());
    QVERIFY(!node->state().focusable);
    // The names are gathered from the accessibility tree rather than from the labels, so the test
    // fails if the texts are on screen but not reachable by a screen reader.
    QStringList texts;
    TestSupport::walkAccessible(node, [&texts](QAccessibleInterface *n, const QString &) {
        texts << n->text(QAccessible::Name);
        return true;
    });
    QVERIFY2(texts.contains(QStringLiteral("Alpentrans Logistics")) &&
                 texts.contains(QStringLiteral("+383 44 123 456")),
             qPrintable(texts.join(QStringLiteral(" | "))));
}

// Follows one user through the whole cycle: setup, recovery codes, the changed row, and switching
// off with one of the codes shown on the way. The later steps use the codes from the earlier ones,
// so the order cannot be changed.
void TestAccountSettings::twoStepSetupEndToEnd()
{
    AccountSettings *account = openAccount();
    QVERIFY(account);
    pressButton("account-two-step");
    QTRY_VERIFY(topContent<TwoFactorDialog>(screen.get()));
    auto *dialog = topContent<TwoFactorDialog>(screen.get());
    QVERIFY(dialog->otpauthUrl().startsWith("otpauth://totp/"));
    // The link and the text for typing by hand have to carry the same secret, or the two ways of
    // setting up an authenticator app would give different codes.
    QVERIFY(dialog->otpauthUrl().contains("secret=" + dialog->secret()));
    QVERIFY(!dialog->qrImage().isNull());
    QCOMPARE(find<TextLabel>(dialog, "two-factor-secret")->text(), dialog->secret());
    pressButton("two-factor-copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), dialog->otpauthUrl());

    // Blanks are typed around the code on purpose: the body checked further down has to hold six
    // characters, not eight.
    typeInto("two-factor-code", " " + currentTotp(dialog->secret()) + " ");
    pressButton("two-factor-verify");
    QTRY_VERIFY(topContent(screen.get()) &&
                topContent(screen.get())->objectName() == "recovery-codes-dialog");
    // The code went trimmed, and the user was read again afterwards.
    QCOMPARE(fx->lastBody("POST", "/auth/2fa/verify").at("code").as_string().size(), 6u);
    QVERIFY(fx->count("GET", "/me") >= 1);
    // Copied out of the label now, because the dialog is closed before one of the codes is used to
    // switch the verification off.
    const QStringList codes = find<TextLabel>(screen.get(), "recovery-codes")->text().split('\n');
    QCOMPARE(codes.size(), 8);
    pressButton("recovery-codes-copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), codes.join('\n'));
    pressButton("recovery-codes-done");
    // Waits until no overlay is left; the row behind it is clicked later and has to be reachable.
    QTRY_VERIFY(!topEntry(screen.get()));
    QVERIFY(fx->state->user()->twoFactorEnabled);
    QTRY_COMPARE(find<SettingsRow>(screen.get(), "account-two-step")->subtitle(),
                 QStringLiteral("Enabled · recovery and disable options"));

    // Now the row leads to the management, and a recovery code switches it off.
    pressButton("account-two-step");
    QTRY_VERIFY(topContent(screen.get()) &&
                topContent(screen.get())->objectName() == "two-factor-management");
    pressButton("two-factor-disable");
    // The third code is taken rather than the first, so the server has to accept a code from
    // anywhere in the list.
    typeInto("security-code", codes.at(2));
    pressButton("security-code-continue");
    QTRY_VERIFY(waitForSnack(screen.get(), "Two-step verification disabled."));
    QCOMPARE(compact(fx->lastBody("POST", "/auth/2fa/disable")),
             QStringLiteral(R"({"recovery_code":"%1"})").arg(codes.at(2)));
    QTRY_VERIFY(!fx->state->user()->twoFactorEnabled);
}

// A reply without a secret or link still opens the dialog: the picture of the code is left out,
// and the secret label is shown but empty.
void TestAccountSettings::setupWithoutLink()
{
    // overrideRoute() takes the full path with "/api", while count() and lastBody() of the fixture
    // take it without.
    fx->server.overrideRoute("POST", "/api/auth/2fa/enable", jsonReply(R"({"secret":null})"));
    openAccount();
    pressButton("account-two-step");
    QTRY_VERIFY(topContent<TwoFactorDialog>(screen.get()));
    auto *dialog = topContent<TwoFactorDialog>(screen.get());
    QVERIFY(dialog->qrImage().isNull());
    QVERIFY(!find(dialog, "two-factor-qr"));
    QVERIFY(shown(dialog, "two-factor-secret"));
    QCOMPARE(find<TextLabel>(dialog, "two-factor-secret")->text(), QString());
}

void TestAccountSettings::verifyRefusedKeepsDialog()
{
    openAccount();
    pressButton("account-two-step");
    QTRY_VERIFY(topContent<TwoFactorDialog>(screen.get()));
    // The letter makes the refusal certain. Six plain digits such as 000000 could happen to be the
    // current code.
    typeInto("two-factor-code", "000000x");
    pressButton("two-factor-verify");
    QVERIFY(waitForSnack(screen.get(), "The authenticator code is invalid."));
    auto *dialog = topContent<TwoFactorDialog>(screen.get());
    QVERIFY(dialog);
    // The snack bar can show before the dialog has finished with the request, so the end of the
    // busy state is waited for.
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(dialog->codeField()->text(), QStringLiteral("000000x"));
    // Read from the server's own record, not from the app's state, which would also say "off" if
    // it had merely not been refreshed.
    QVERIFY(!fx->server.user(1)->at("two_factor_enabled").as_bool());
}

// Keeps apart two results that arrive together: the verify succeeds and the following read of the
// user fails. The codes have to be shown all the same, as the account already needs them.
void TestAccountSettings::codesShownWhenRefreshFails()
{
    openAccount();
    pressButton("account-two-step");
    QTRY_VERIFY(topContent<TwoFactorDialog>(screen.get()));
    // Read before the failing answer for /api/me is put in place. That answer is set only now, so
    // signing in and opening the dialog still read the user normally.
    const QString secret = topContent<TwoFactorDialog>(screen.get())->secret();
    fx->server.overrideRoute("GET", "/api/me",
                             jsonReply(R"({"message":"Profile unavailable."})", 503));
    typeInto("two-factor-code", currentTotp(secret));
    pressButton("two-factor-verify");
    // The server switched it on: the codes are shown, and the refresh failure on its own.
    QTRY_VERIFY(topContent(screen.get()) &&
                topContent(screen.get())->objectName() == "recovery-codes-dialog");
    QVERIFY(waitForSnack(screen.get(), "Profile unavailable."));
    QCOMPARE(find<TextLabel>(screen.get(), "recovery-codes")->text().split('\n').size(), 8);
}

void TestAccountSettings::disableByCodeOrRecoveryCode_data()
{
    QTest::addColumn<bool>("byAuthenticator");
    QTest::newRow("authenticator code") << true;
    QTest::newRow("recovery code") << false;
}

// The same steps run with both kinds of entry; only the key of the body that reaches the server
// may differ.
void TestAccountSettings::disableByCodeOrRecoveryCode()
{
    QFETCH(bool, byAuthenticator);
    openAccount();
    const QString secret = enableTwoStep();
    const QString recovery =
        find<TextLabel>(screen.get(), "recovery-codes")->text().split('\n').first();
    pressButton("recovery-codes-done");
    QTRY_VERIFY(!topEntry(screen.get()));
    // The prompt to disable is reached only when the app knows that the verification is on, so the
    // refreshed user is waited for before the row is pressed again.
    QTRY_VERIFY(fx->state->user()->twoFactorEnabled);
    pressButton("account-two-step");
    pressButton("two-factor-disable");
    const QString entry = byAuthenticator ? currentTotp(secret) : recovery;
    typeInto("security-code", "  " + entry + " ");
    pressButton("security-code-continue");
    QVERIFY(waitForSnack(screen.get(), "Two-step verification disabled."));
    const boost::json::object body = fx->lastBody("POST", "/auth/2fa/disable");
    // Compares the full list of keys, so sending both "code" and "recovery_code" would fail too.
    QCOMPARE(Fixture::keys(body), QStringList{byAuthenticator ? QStringLiteral("code")
                                                              : QStringLiteral("recovery_code")});
    QTRY_VERIFY(!fx->state->user()->twoFactorEnabled);
}

// An entry of blanks counts as giving up: the prompt closes without an error and without a
// request, for disabling as well as for regenerating.
void TestAccountSettings::emptyPromptSendsNothing()
{
    // Switches the verification on in the server's record and then reads it into the app, which
    // saves the setup dialogs. Without the refresh the row would still open the setup.
    fx->server.user(1)->insert_or_assign("two_factor_enabled", true);
    TestSupport::await(fx->state->refreshAll());
    openAccount();
    for (const QString &choice :
         {QStringLiteral("two-factor-disable"), QStringLiteral("two-factor-regenerate")}) {
        pressButton("account-two-step");
        pressButton(choice);
        typeInto("security-code", "   ");
        pressButton("security-code-continue");
        QTRY_VERIFY(!topEntry(screen.get()));
    }
    // A count of 0 means something only after the event loop has had time to deliver a request;
    // checked at once, it would be 0 even if one were on its way.
    settle(*fx);
    QCOMPARE(fx->count("POST", "/auth/2fa/disable"), 0);
    QCOMPARE(fx->count("POST", "/auth/2fa/recovery-codes"), 0);
}

void TestAccountSettings::regenerateShowsCodes()
{
    openAccount();
    const QString secret = enableTwoStep();
    // Kept to compare with the codes after regenerating: a dialog that simply showed the old list
    // again would also have eight lines.
    const QString first = find<TextLabel>(screen.get(), "recovery-codes")->text();
    pressButton("recovery-codes-done");
    QTRY_VERIFY(!topEntry(screen.get()));
    pressButton("account-two-step");
    pressButton("two-factor-regenerate");
    typeInto("security-code", currentTotp(secret));
    pressButton("security-code-continue");
    QTRY_VERIFY(topContent(screen.get()) &&
                topContent(screen.get())->objectName() == "recovery-codes-dialog");
    const QString fresh = find<TextLabel>(screen.get(), "recovery-codes")->text();
    QCOMPARE(fresh.split('\n').size(), 8);
    QVERIFY(fresh != first);
    pressButton("recovery-codes-done");
    QTRY_VERIFY(!topEntry(screen.get()));

    // A reply without codes still shows the (empty) dialog.
    fx->server.overrideRoute("POST", "/api/auth/2fa/recovery-codes", jsonReply("{}"));
    pressButton("account-two-step");
    pressButton("two-factor-regenerate");
    // Regenerating sends what was typed as "code" even when it is letters, unlike disabling, which
    // would send the same entry as "recovery_code".
    typeInto("security-code", "letters");
    pressButton("security-code-continue");
    QTRY_VERIFY(topContent(screen.get()) &&
                topContent(screen.get())->objectName() == "recovery-codes-dialog");
    QCOMPARE(find<TextLabel>(screen.get(), "recovery-codes")->text(), QString());
    QCOMPARE(compact(fx->lastBody("POST", "/auth/2fa/recovery-codes")),
             QStringLiteral(R"({"code":"letters"})"));
}

// The accepted replies differ because regenerating has to show codes from its reply, while
// disabling needs nothing from it.
void TestAccountSettings::refusedCodePromptKeepsEntry_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("accepted");
    QTest::newRow("disable") << "two-factor-disable"
                             << "/auth/2fa/disable"
                             << "{}";
    QTest::newRow("regenerate") << "two-factor-regenerate"
                                << "/auth/2fa/recovery-codes"
                                << R"({"recovery_codes":["ab12-cd34"]})";
}

// A refused code must not cost the user the entry: the prompt stays open with the text and the
// reason, can be used again, and a second try from the same prompt goes through.
void TestAccountSettings::refusedCodePromptKeepsEntry()
{
    QFETCH(QString, choice);
    QFETCH(QString, path);
    QFETCH(QString, accepted);
    fx->server.user(1)->insert_or_assign("two_factor_enabled", true);
    TestSupport::await(fx->state->refreshAll());
    openAccount();
    fx->server.overrideRoute("POST", "/api" + path,
                             jsonReply(R"({"message":"The code is invalid."})", 422), 1);
    pressButton("account-two-step");
    pressButton(choice);
    typeInto("security-code", "123456");
    pressButton("security-code-continue");
    QVERIFY(waitForSnack(screen.get(), "The code is invalid."));
    // The cast gives null both when nothing is open and when another kind of dialog is on top, so
    // the one check below covers the two cases.
    auto *prompt = qobject_cast<FormDialog *>(topContent(screen.get()));
    QVERIFY(prompt && prompt->objectName() == QLatin1String("security-code-dialog"));
    QTRY_VERIFY(!prompt->isRunning());
    QCOMPARE(find<TextField>(prompt, "security-code")->text(), QStringLiteral("123456"));
    QCOMPARE(prompt->failureText(), QStringLiteral("The code is invalid."));
    QVERIFY(find<Button>(prompt, "security-code-continue")->isEnabled());

    // Accepted on the second try, sent with Return: the prompt closes and the flow goes on.
    fx->server.overrideRoute("POST", "/api" + path, jsonReply(accepted), 1);
    // Removes the snack bar of the refusal, so that what waitForSnack() reads next comes from the
    // second try.
    OverlayHost::of(screen.get())->clearSnackBars();
    QTest::keyClick(find<TextField>(prompt, "security-code")->lineEdit(), Qt::Key_Return);
    // The flows part here: disabling ends with a message and no prompt, regenerating with the
    // dialog of new codes. Both replies are canned, so the codes shown have to be the single one
    // from the table.
    if (choice == QLatin1String("two-factor-disable")) {
        QVERIFY(waitForSnack(screen.get(), "Two-step verification disabled."));
        QTRY_VERIFY(!topEntry(screen.get()) ||
                    topContent(screen.get())->objectName() != "security-code-dialog");
    } else {
        QTRY_VERIFY(topContent(screen.get()) &&
                    topContent(screen.get())->objectName() == "recovery-codes-dialog");
        QCOMPARE(find<TextLabel>(screen.get(), "recovery-codes")->text(),
                 QStringLiteral("ab12-cd34"));
    }
    // One refused and one accepted request. A third would mean that Return had sent the form
    // twice.
    QCOMPARE(fx->count("POST", path), 2);
}

// The column "sent" says whether a request is expected at all: a mismatch is found in the dialog,
// while the other refusals come from the server.
void TestAccountSettings::passwordDialog_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("message");
    QTest::newRow("updated") << "secret-arben"
                             << "longer-pass-1"
                             << "longer-pass-1" << true << "Password updated.";
    // The passwords are compared exactly as typed. Trimming them would make these two equal and
    // hide a blank the user may have typed by mistake.
    QTest::newRow("trailing blank differs")
        << "secret-arben"
        << "longer-pass-1"
        << "longer-pass-1 " << false << "The new passwords do not match.";
    // Two empty passwords match each other, so the dialog lets them through and the rule of at
    // least 8 characters is left to the server.
    QTest::newRow("both empty are sent")
        << "secret-arben"
        << ""
        << "" << true << "The password must be at least 8 characters.";
    QTest::newRow("wrong current")
        << "nope"
        << "longer-pass-1"
        << "longer-pass-1" << true << "The current password is incorrect.";
}

// One run covers the first attempt of the row and, unless that succeeded, a corrected second
// attempt in the same dialog.
void TestAccountSettings::passwordDialog()
{
    QFETCH(QString, current);
    QFETCH(QString, fresh);
    QFETCH(QString, confirm);
    QFETCH(bool, sent);
    QFETCH(QString, message);
    // Gives the user a known password on the server, so that "secret-arben" is right and "nope" is
    // wrong.
    fx->server.user(1)->insert_or_assign("password", "secret-arben");
    openAccount();
    pressButton("account-password");
    typeInto("password-current", current);
    typeInto("password-new", fresh);
    typeInto("password-confirm", confirm);
    QVERIFY(find<TextField>(screen.get(), "password-new")->isObscured());
    pressButton("password-update");
    QVERIFY2(waitForSnack(screen.get(), message), qPrintable(snackText(screen.get())));
    QCOMPARE(fx->count("PUT", "/account/password"), sent ? 1 : 0);
    // In the rows that are sent, the confirmation equals the new password, so comparing both keys
    // with the new one is enough. The mismatch row has no body to read.
    if (sent) {
        const boost::json::object body = fx->lastBody("PUT", "/account/password");
        QCOMPARE(Json::toQString(body.at("current_password").as_string()), current);
        QCOMPARE(Json::toQString(body.at("password").as_string()), fresh);
        QCOMPARE(Json::toQString(body.at("password_confirmation").as_string()), fresh);
    }
    // The successful row ends here, as its dialog closes; what follows needs a dialog that is
    // still open.
    if (message == QLatin1String("Password updated.")) {
        QTRY_VERIFY(!topEntry(screen.get()));
        return;
    }
    // Refused or mismatched: the dialog stays with all three fields and says why.
    auto *dialog = qobject_cast<FormDialog *>(topContent(screen.get()));
    QVERIFY(dialog && dialog->objectName() == QLatin1String("password-dialog"));
    // Waited for because the message can appear before the form has left its running state, and a
    // running form could not be sent again.
    QTRY_VERIFY(!dialog->isRunning());
    QCOMPARE(dialog->failureText(), message);
    QVERIFY(shown(dialog, "formDialogError"));
    QCOMPARE(find<TextField>(dialog, "password-current")->text(), current);
    QCOMPARE(find<TextField>(dialog, "password-new")->text(), fresh);
    QCOMPARE(find<TextField>(dialog, "password-confirm")->text(), confirm);
    QVERIFY(!topEntry(screen.get())->isDismissible());
    // Return in the first field moves on instead of sending.
    QTest::keyClick(find<TextField>(dialog, "password-current")->lineEdit(), Qt::Key_Return);
    // Lets the key press take effect before the count is read again; otherwise a request started
    // by Return might not show yet.
    QVERIFY(TestSupport::drainPostedEvents());
    QCOMPARE(fx->count("PUT", "/account/password"), sent ? 1 : 0);
    QVERIFY(!dialog->isRunning());
    // Put right, Return in the last field sends it and the dialog closes.
    OverlayHost::of(screen.get())->clearSnackBars();
    // All three fields are typed anew, whichever was wrong, so every remaining row goes on with
    // the same valid input.
    typeInto("password-current", QStringLiteral("secret-arben"));
    typeInto("password-new", QStringLiteral("longer-pass-1"));
    typeInto("password-confirm", QStringLiteral("longer-pass-1"));
    QTest::keyClick(find<TextField>(dialog, "password-confirm")->lineEdit(), Qt::Key_Return);
    QVERIFY2(waitForSnack(screen.get(), "Password updated."), qPrintable(snackText(screen.get())));
    QTRY_VERIFY(!topEntry(screen.get()));
    // The mismatch row sent nothing at first and so ends at 1; the rows the server refused end at
    // 2.
    QCOMPARE(fx->count("PUT", "/account/password"), sent ? 2 : 1);
}

// Logs out one device by its own button and then all others at once, comparing after each step the
// requests, the rows and the list in the app's state.
void TestAccountSettings::sessionsRevokedThroughWidgets()
{
    openAccount();
    pressButton("account-sessions");
    QTRY_VERIFY(topContent<SessionsDialog>(screen.get()));
    auto *dialog = topContent<SessionsDialog>(screen.get());
    const QList<DeviceSession> before = fx->state->sessions();
    // Three are needed: the current one, one to log out by itself, and one left for "log out
    // others". With exactly three the list goes from 3 to 2 and then to 1.
    QVERIFY(before.size() >= 3);
    QString current;
    QStringList others;
    // The conditional picks the place to write to: the id goes into "current", or into a new
    // string appended to "others". The string is appended only when that branch is taken.
    for (const DeviceSession &s : before) {
        (s.isCurrent ? current : others.emplaceBack()) = s.id;
    }
    QVERIFY(!current.isEmpty());
    auto *currentRow = find<ListTile>(dialog, "session-" + current);
    QVERIFY(currentRow->subtitle().endsWith("This device"));
    // The current device has a mark in place of the button, so the user cannot log out the session
    // in use from this list.
    QVERIFY(!find(dialog, "session-revoke-" + current));
    QVERIFY(find(currentRow, "session-current-mark"));

    QTRY_VERIFY(shown(dialog, "session-revoke-" + others.first()));
    auto *revoke = find<IconButton>(dialog, "session-revoke-" + others.first());
    QCOMPARE(revoke->toolTip(), QStringLiteral("Log out this device"));
    click(revoke);
    QTRY_COMPARE(fx->count("DELETE", "/sessions/" + others.first()), 1);
    QTRY_VERIFY(!find(dialog, "session-" + others.first()));
    QCOMPARE(fx->state->sessions().size(), before.size() - 1);

    pressButton("sessions-revoke-others");
    QTRY_COMPARE(fx->count("DELETE", "/sessions/others"), 1);
    QTRY_COMPARE(fx->state->sessions().size(), 1);
    QTRY_VERIFY(!find(dialog, "session-" + others.last()));
    QTRY_VERIFY(shown(dialog, "session-" + current));
    // The button stays even when only the current device is left.
    QVERIFY(shown(dialog, "sessions-revoke-others"));
}

// When the list cannot be loaded, no dialog opens and no snack bar appears.
void TestAccountSettings::sessionsLoadFailureOpensNothing()
{
    fx->server.overrideRoute("GET", "/api/sessions", jsonReply(R"({"message":"Down."})", 500));
    openAccount();
    pressButton("account-sessions");
    // First the request has to arrive, then its reply has to be handled. Without both waits the
    // checks for "nothing opened" would pass before anything could have happened.
    QTRY_COMPARE(fx->count("GET", "/sessions"), 1);
    settle(*fx);
    QVERIFY(!topEntry(screen.get()));
    QCOMPARE(snackText(screen.get()), QString());
}

void TestAccountSettings::passkeysListAndDelete()
{
    // A reference to the server's own list, so clearing and filling it changes what the next
    // request returns. That has to happen before the dialog is opened and loads it.
    auto &all = fx->server.collection("passkeys");
    all.clear();
    all.push_back(TestSupport::value(
        R"({"id":7,"user_id":1,"credential_id":"c7","name":"Office laptop","authenticator":"Windows Hello","last_used_at":null})"));
    all.push_back(TestSupport::value(R"({"id":8,"user_id":1,"credential_id":"c8"})"));
    PasskeysDialog *dialog = openPasskeys();
    QVERIFY(dialog);
    QTRY_VERIFY(find<ListTile>(dialog, "passkey-8"));
    QCOMPARE(find<ListTile>(dialog, "passkey-7")->subtitle(),
             QStringLiteral("Windows Hello | Not used yet"));
    QCOMPARE(find<ListTile>(dialog, "passkey-8")->title(), QStringLiteral("Passkey"));

    clickOn(dialog, "passkey-delete-8");
    // Until the question appears, the passkeys dialog itself is on top. The comparison is also
    // true when nothing is on top, hence the null check on the next lines.
    QTRY_VERIFY(topContent<DialogCard>(screen.get()) != dialog);
    auto *confirm = topContent<DialogCard>(screen.get());
    QVERIFY(confirm);
    // The button in the question is found by its English label, which works because init() sets
    // the language.
    for (Button *b : confirm->findChildren<Button *>()) {
        if (b->text() == "Delete") {
            click(b);
        }
    }
    QTRY_COMPARE(fx->count("DELETE", "/passkeys/8"), 1);
    // The row of the deleted passkey goes while the dialog stays open, and the other row has to
    // survive.
    QTRY_VERIFY(!find(dialog, "passkey-8"));
    QVERIFY(find(dialog, "passkey-7"));

    // A refused delete becomes the error line; the list stays.
    fx->server.overrideRoute("DELETE", "/api/passkeys/7",
                             jsonReply(R"({"message":"Passkey is locked."})", 409));
    clickOn(dialog, "passkey-delete-7");
    QTRY_VERIFY(topContent<DialogCard>(screen.get()) != dialog);
    for (Button *b : topContent<DialogCard>(screen.get())->findChildren<Button *>()) {
        if (b->text() == "Delete") {
            click(b);
        }
    }
    QTRY_COMPARE(dialog->error().value_or(QString()), QStringLiteral("Passkey is locked."));
    QVERIFY(shown(dialog, "passkeys-error"));
    QVERIFY(find(dialog, "passkey-7"));
}

// The column "registrations" counts the requests that finish a registration, not those for the
// options. It is 1 only where both the options and the device gave a usable result.
void TestAccountSettings::passkeyCreation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("optionsOverride");
    QTest::addColumn<QString>("clientError");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("registrations");
    QTest::newRow("created, name trimmed") << "  Office laptop "
                                           << ""
                                           << ""
                                           << "" << 1;
    // A blank name is treated like leaving the prompt: no request and no error text.
    QTest::newRow("blank name sends nothing") << "   "
                                              << ""
                                              << ""
                                              << "" << 0;
    QTest::newRow("options missing") << "Key"
                                     << R"({"challenge_id":5})"
                                     << ""
                                     << "Exception: The passkey options are missing." << 0;
    // An "options" key that is there but holds an array is handled like a missing one, with the
    // same message.
    QTest::newRow("options not an object") << "Key"
                                           << R"({"options":[1],"challenge_id":5})"
                                           << ""
                                           << "Exception: The passkey options are missing." << 0;
    // Here the options are fetched and the failure comes from the device, so the server sees the
    // first request but not the one that registers.
    QTest::newRow("user cancels on the device") << "Key"
                                                << ""
                                                << "The operation was cancelled."
                                                << "The operation was cancelled." << 0;
}

void TestAccountSettings::passkeyCreation()
{
    QFETCH(QString, name);
    QFETCH(QString, optionsOverride);
    QFETCH(QString, clientError);
    QFETCH(QString, error);
    QFETCH(int, registrations);
    // What the fake authenticator answers. The values come back in the credential checked below:
    // id and rawId, then clientDataJSON, attestationObject and the transports.
    fx->passkeys.registration = {"cred-1", "cred-1", "eyJjIjoxfQ", "o2NmbXRk", {"internal"}};
    if (!clientError.isEmpty()) {
        fx->passkeys.registrationError = clientError;
    }
    if (!optionsOverride.isEmpty()) {
        fx->server.overrideRoute("POST", "/api/passkeys/register/options",
                                 jsonReply(optionsOverride));
    }
    PasskeysDialog *dialog = openPasskeys();
    QVERIFY(dialog);
    pressButton("passkeys-create");
    QTRY_VERIFY(find<TextField>(screen.get(), "passkey-name"));
    // The field starts with a suggested name. typeInto() clears it first, so the name sent does
    // not contain the suggestion.
    QCOMPARE(find<TextField>(screen.get(), "passkey-name")->text(), QStringLiteral("My device"));
    typeInto("passkey-name", name);
    pressButton("passkey-name-continue");
    // Rows without an error skip this part, since their name dialog closes by itself.
    if (!error.isEmpty()) {
        // The name dialog stays with the typed name and the failure; Cancel leaves it.
        QTRY_VERIFY(!dialog->isCreating());
        auto *naming = qobject_cast<FormDialog *>(topContent(screen.get()));
        QVERIFY(naming && naming->objectName() == "passkey-name-dialog");
        // The name is still there as typed, not trimmed, so the user can correct it.
        QCOMPARE(find<TextField>(naming, "passkey-name")->text(), name);
        QCOMPARE(naming->failureText(), error);
        pressButton("passkey-name-cancel");
    }
    QTRY_VERIFY(topContent<PasskeysDialog>(screen.get()) == dialog);
    QTRY_VERIFY(!dialog->isCreating());
    settle(*fx);
    QCOMPARE(fx->count("POST", "/passkeys/register"), registrations);
    QCOMPARE(dialog->error().value_or(QString()), error);
    // The options are asked for once with any usable name, also in the rows that fail later; only
    // the blank name stops before that.
    QCOMPARE(fx->count("POST", "/passkeys/register/options"), name.trimmed().isEmpty() ? 0 : 1);
    if (registrations) {
        const boost::json::object body = fx->lastBody("POST", "/passkeys/register");
        // The keys are compared in this order, so the test also fixes the order in which the body
        // is built.
        QCOMPARE(Fixture::keys(body), (QStringList{"challenge_id", "name", "credential"}));
        QCOMPARE(Json::toQString(body.at("name").as_string()), QStringLiteral("Office laptop"));
        QCOMPARE(
            compact(body.at("credential")),
            QStringLiteral(
                R"({"id":"cred-1","rawId":"cred-1","type":"public-key","response":{"clientDataJSON":"eyJjIjoxfQ","attestationObject":"o2NmbXRk","transports":["internal"]},"clientExtensionResults":{}})"));
        // The options went to the authenticator as the server sent them.
        const Json::Object &options = fx->passkeys.registrationRequests.last();
        QVERIFY(options.at("rp").is_object() && options.at("user").is_object());
        // The new passkey is the last in the server's list; its id gives the name of the row to
        // wait for.
        QTRY_VERIFY(find<ListTile>(
            dialog,
            "passkey-" +
                QString::number(
                    fx->server.collection("passkeys").back().as_object().at("id").as_int64())));
    }
}

// Without a client set, creating a passkey ends with the text of DesktopPasskeyClient, and no
// registration is sent.
void TestAccountSettings::desktopHasNoAuthenticator()
{
    SecurityDialogs::setPasskeyClient(nullptr);
    PasskeysDialog *dialog = openPasskeys();
    QVERIFY(dialog);
    pressButton("passkeys-create");
    // The suggested name is left as it is, because a blank one would end the flow before the
    // authenticator is asked.
    pressButton("passkey-name-continue");
    QTRY_COMPARE(dialog->error().value_or(QString()),
                 DesktopPasskeyClient::creationUnavailableText());
    pressButton("passkey-name-cancel");
    QCOMPARE(fx->count("POST", "/passkeys/register"), 0);
}

// Trying again has to work from the same name dialog: the first attempt fails on the device, the
// second succeeds without the name being typed again.
void TestAccountSettings::failedPasskeyKeepsItsName()
{
    fx->passkeys.registration = {"cred-1", "cred-1", "eyJjIjoxfQ", "o2NmbXRk", {"internal"}};
    fx->passkeys.registrationError = QStringLiteral("The operation was cancelled.");
    PasskeysDialog *dialog = openPasskeys();
    QVERIFY(dialog);
    pressButton("passkeys-create");
    typeInto("passkey-name", QStringLiteral("Office laptop"));
    pressButton("passkey-name-continue");
    QTRY_VERIFY(!dialog->isCreating());
    auto *naming = qobject_cast<FormDialog *>(topContent(screen.get()));
    QVERIFY(naming && naming->objectName() == QLatin1String("passkey-name-dialog"));
    QTRY_VERIFY(!naming->isRunning());
    QCOMPARE(find<TextField>(naming, "passkey-name")->text(), QStringLiteral("Office laptop"));
    QCOMPARE(naming->failureText(), QStringLiteral("The operation was cancelled."));
    QCOMPARE(dialog->error().value_or(QString()), QStringLiteral("The operation was cancelled."));

    // Confirmed on the device the second time, sent with Return: the name dialog closes.
    fx->passkeys.registrationError.reset();
    // The error of the fake authenticator was removed just before, so this attempt gets the
    // registration set at the top of the test.
    QTest::keyClick(find<TextField>(naming, "passkey-name")->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY(topContent<PasskeysDialog>(screen.get()) == dialog);
    QTRY_VERIFY(!dialog->isCreating());
    // Two attempts but one registration: the first ended on the device before anything was sent to
    // this path.
    QCOMPARE(fx->count("POST", "/passkeys/register"), 1);
    QCOMPARE(Json::toQString(fx->lastBody("POST", "/passkeys/register").at("name").as_string()),
             QStringLiteral("Office laptop"));
    QVERIFY(!dialog->error());
}

void TestAccountSettings::runningPasskeyRequestKeepsTheDialog_data()
{
    QTest::addColumn<QString>("request"); // "create" or "delete"
    QTest::addColumn<QString>("how");     // the way the user tries to leave
    // Two requests with three ways to leave give six rows, named like "create, escape".
    for (const char *request : {"create", "delete"}) {
        for (const char *how : {"cancel", "escape", "outside"}) {
            QTest::addRow("%s, %s", request, how) << request << how;
        }
    }
}

// While a passkey is being created or deleted, neither the dialog's Close (the name
// dialog's Cancel while naming), Escape nor a press outside closes the passkeys dialog;
// the answer shows in it.
void TestAccountSettings::runningPasskeyRequestKeepsTheDialog()
{
    QFETCH(QString, request);
    QFETCH(QString, how);
    const bool create = request == "create";
    fx->passkeys.registration = {"cred-2", "cred-2", "eyJjIjoxfQ", "o2NmbXRk", {}};
    auto &all = fx->server.collection("passkeys");
    all.clear();
    all.push_back(
        TestSupport::value(R"({"id":7,"user_id":1,"credential_id":"c7","name":"Office laptop"})"));
    // A QPointer turns null when its widget is deleted. That is how the test tells an open dialog
    // from a closed one without touching freed memory.
    QPointer<PasskeysDialog> dialog = openPasskeys();
    QVERIFY(dialog);
    QTRY_VERIFY(find<ListTile>(dialog, "passkey-7"));
    const QString held = create ? "/api/passkeys/register/options" : "/api/passkeys/7";
    // Holds back only the request under test, by 600 ms, which is the time the checks have while
    // it runs. Reads are answered without delay, so loading the list is not slowed down.
    fx->server.replyDelay = [held](const DevRequest &r) {
        return r.method != "GET" && r.path == held ? 600 : 0;
    };
    QPointer<QWidget> naming;
    // While a passkey is named, this becomes the name dialog and "cancel" its button; while one is
    // deleted, both stay with the passkeys dialog.
    QWidget *left = dialog; // the dialog the user tries to leave: the top one
    QWidget *cancel = find(dialog, "passkeys-close");
    if (create) {
        pressButton("passkeys-create");
        QTRY_VERIFY(find<TextField>(screen.get(), "passkey-name"));
        naming = topContent(screen.get());
        typeInto("passkey-name", QStringLiteral("Travel key"));
        pressButton("passkey-name-continue");
        QTRY_VERIFY(dialog->isCreating());
        left = naming;
        cancel = find(naming, "passkey-name-cancel");
    } else {
        clickOn(dialog, "passkey-delete-7");
        QTRY_VERIFY(topContent<DialogCard>(screen.get()) != dialog);
        for (Button *b : topContent<DialogCard>(screen.get())->findChildren<Button *>()) {
            if (b->text() == "Delete") {
                click(b);
            }
        }
        // The question has closed and the passkeys dialog is on top again, so it is the one the
        // user would try to leave.
        QTRY_COMPARE(topContent(screen.get()), dialog.data());
    }
    // The request has reached the server and its answer is still held back, so from here the
    // attempts to leave fall into the running phase.
    QTRY_COMPARE(fx->server.requestsTo(create ? "POST" : "DELETE", held).size(), 1);
    QVERIFY(!find<Button>(dialog, "passkeys-close")->isEnabled());
    QVERIFY(!find<Button>(dialog, "passkeys-create")->isEnabled());
    TestSupport::tryToLeave(left, how, cancel);
    QVERIFY(dialog);
    QCOMPARE(topContent(screen.get()), left);
    // Asked directly as well, since the three ways tried by the user are not the only callers that
    // could dismiss the entry.
    QVERIFY(!topEntry(screen.get())->dismiss());
    if (create) {
        QVERIFY(naming);
        // Under the name dialog the passkeys dialog holds as well: Escape that reaches it
        // (its own layer) leaves it open.
        QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
        pump();
        QVERIFY(dialog);
        QVERIFY(!OverlayEntry::of(dialog)->dismiss());
    }
    // The answer comes into the dialog that is still open.
    QTRY_COMPARE(topContent(screen.get()), dialog.data());
    // Later requests are answered at once again, so reloading the list does not add to the waits.
    fx->server.replyDelay = nullptr;
    QTRY_VERIFY(!dialog->isCreating());
    if (create) {
        // The passkey put in at the start and the new one.
        QTRY_COMPARE(dialog->passkeys().size(), 2);
    } else {
        QTRY_VERIFY(dialog->passkeys().isEmpty());
    }
    QVERIFY(!dialog->error());
    QVERIFY(find<Button>(dialog, "passkeys-close")->isEnabled());
    QVERIFY(find<Button>(dialog, "passkeys-create")->isEnabled());
    // At rest it closes as before.
    TestSupport::tryToLeave(dialog, how, find(dialog, "passkeys-close"));
    // Closing deletes the dialog on a later turn of the event loop, so the pointer is waited for
    // until it is null.
    QTRY_VERIFY(!dialog);
}

void TestAccountSettings::screenshots()
{
    // Both looks go through the same dialogs in one fixture. So each pass has to undo what it
    // changed on the server, or the second would start from a different state.
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        openAccount(1500);
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_section_wide_%1.png").arg(look));
        pressButton("account-two-step");
        QTRY_VERIFY(topContent<TwoFactorDialog>(screen.get()));
        // Widgets added to a shown dialog appear on the next turn of the event loop; without this
        // the picture could miss them.
        pump();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_two_step_setup_%1.png").arg(look));
        const QString secret = topContent<TwoFactorDialog>(screen.get())->secret();
        typeInto("two-factor-code", currentTotp(secret));
        pressButton("two-factor-verify");
        QTRY_VERIFY(topContent(screen.get()) &&
                    topContent(screen.get())->objectName() == "recovery-codes-dialog");
        pump();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_recovery_codes_%1.png").arg(look));
        pressButton("recovery-codes-done");
        QTRY_VERIFY(!topEntry(screen.get()));
        pressButton("account-two-step");
        QTRY_VERIFY(topContent(screen.get()));
        pump();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_two_step_manage_%1.png").arg(look));
        topEntry(screen.get())->close();
        pump();
        pressButton("account-sessions");
        QTRY_VERIFY(topContent<SessionsDialog>(screen.get()));
        pump();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_sessions_%1.png").arg(look));
        topEntry(screen.get())->close();
        pump();
        pressButton("account-passkeys");
        QTRY_VERIFY(topContent<PasskeysDialog>(screen.get()));
        QTRY_VERIFY(!topContent<PasskeysDialog>(screen.get())->isLoading());
        pump();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_passkeys_%1.png").arg(look));
        // While a passkey is created, under its name dialog.
        fx->passkeys.registration = {"cred-1", "cred-1", "eyJjIjoxfQ", "o2NmbXRk", {}};
        // A copy, not a reference, because creating the passkey for the next picture adds an entry
        // to the server's list.
        const boost::json::array passkeysBefore = fx->server.collection("passkeys");
        // Each POST is answered 400 ms late, which leaves time to take the picture while the
        // creation is still running.
        fx->server.replyDelay = [](const DevRequest &r) { return r.method == "POST" ? 400 : 0; };
        pressButton("passkeys-create");
        pressButton("passkey-name-continue");
        // The name dialog is on top, so the typed lookup of the top entry gives null; the passkeys
        // dialog beneath it has to be found by its object name.
        QTRY_VERIFY(topContent<PasskeysDialog>(screen.get()) == nullptr &&
                    find<PasskeysDialog>(screen.get(), "passkeys-dialog")->isCreating());
        pump();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("account_passkeys_creating_%1.png").arg(look));
        QTRY_VERIFY(topContent<PasskeysDialog>(screen.get()) &&
                    !topContent<PasskeysDialog>(screen.get())->isCreating());
        fx->server.replyDelay = nullptr;
        // The next look starts from the same list.
        fx->server.collection("passkeys") = passkeysBefore;
        pump();
        topEntry(screen.get())->close();
        screen.reset();
        // The pass switched two-step verification on. Left that way, the row would open the
        // management dialog in the second pass instead of the setup.
        fx->server.user(1)->insert_or_assign("two_factor_enabled", false);
        // Brings the change into the app's state, which the next screen reads.
        TestSupport::await(fx->state->refreshAll());
    }
    // The narrow picture is taken in Albanian to show the section with other texts at 700 pixels.
    // English and the light look are set again afterwards, as both outlive this test.
    LocalizationScope::instance().setLanguage("sq");
    openAccount(700);
    VARNEL_SCREENSHOT(*screen, QStringLiteral("account_section_narrow_sq.png"));
    screen.reset();
    LocalizationScope::instance().setLanguage("en");
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TestAccountSettings)

} // namespace tst_account_settings

#include "tst_account_settings.moc"
