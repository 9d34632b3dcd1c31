// The sign-in screen's phone card against the in-process stand-in server: code sign-in,
// two-step verification, registration, the resend countdown and the refusals, the browser
// security check, passkey sign-in, the country field that follows the number, the
// picker, and screenshots.

#include "base/clock.h"
#include "core/app_state_fixture.h"
#include "features/auth/auth_screen.h"
#include "features/auth/country_picker_panel.h"
#include "features/auth/country_search_field.h"
#include "features/auth/otp_security_check_card.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/url_launcher.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/segmented_button.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace tst_phone_login_card {

using namespace StoreTest;

namespace {

// Belongs to the demo account with id 1, which signs in with the SMS code alone. Because the
// number is taken, registrationRefused uses it too.
const QString kArbenPhone = QStringLiteral("+383 44 123 456");
const QString kBesnikPhone = QStringLiteral("+383 49 222 333"); // two-step verification

// The country list the screen loads: fixed, so that defaults and dial codes are known.
DevReply countriesReply(const char *defaultIso2 = "XK")
{
    // Several tests rest on this list. No dial code is just "+3", though three start with it; the
    // United States and Canada share "+1"; and makeScreen recognises the loaded list by its eight
    // entries.
    boost::json::object reply = TestSupport::object(R"({"data": [
        {"iso2": "XK", "name": "Kosovo", "dial_code": "+383"},
        {"iso2": "HU", "name": "Hungary", "dial_code": "+36"},
        {"iso2": "AT", "name": "Austria", "dial_code": "+43"},
        {"iso2": "DE", "name": "Germany", "dial_code": "+49"},
        {"iso2": "US", "name": "United States", "dial_code": "+1"},
        {"iso2": "CA", "name": "Canada", "dial_code": "+1"},
        {"iso2": "AL", "name": "Albania", "dial_code": "+355"},
        {"iso2": "GB", "name": "United Kingdom", "dial_code": "+44"}]})");
    // Set apart from the list so that a test can open the screen on another country, as
    // countryFollowsNumber does with Hungary.
    reply["default_country_iso2"] = defaultIso2;
    return DevReply::json(reply);
}

} // namespace

class TestPhoneLoginCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnRegistrationWithoutQr();
    void signsInWithCode();
    void twoStep_data();
    void twoStep();
    void seventhDigitIgnored();
    void differentNumberAndSegmentSwitch();
    void refusedRequestCountsDown_data();
    void refusedRequestCountsDown();
    void networkFailureShownOnlyFromMainButton();
    void securityCheck_data();
    void securityCheck();
    void passkey_data();
    void passkey();
    void registers();
    void registrationRefused();
    void countryFollowsNumber_data();
    void countryFollowsNumber();
    void picker_data();
    void picker();
    void screenshots();

private:
    AuthScreen *makeScreen(int width = 1100, int height = 900, const char *defaultIso2 = "XK");
    void chooseSegment(bool registration);
    void typeInto(TextField *field, const QString &text);
    void click(QWidget *widget);
    // Moves the wall clock and the screen's timers on together, a second at a time.
    void advanceSeconds(int seconds);
    // The stand-in's page of the security check, as the browser would submit it.
    void passSecurityCheckInBrowser(const QUrl &page);
    // Opens the picker of the field and waits for its panel.
    CountryPickerPanel *openPicker(const char *fieldName);
    // Returns null while no visible row has the code, which is normal during a search, so callers
    // that have just typed poll it.
    QWidget *pickerRow(CountryPickerPanel *panel, const QString &iso2);

    // Stops the whole run when the name is unknown, so callers can use the result directly. Hidden
    // widgets are found as well; a test that expects a widget to be absent has to call findChild
    // itself.
    template <class T> T *child(const char *name) const
    {
        T *found = screen->findChild<T *>(QString::fromLatin1(name));
        if (!found) {
            qFatal("no %s", name);
        }
        return found;
    }
    Button *mainButton() const { return child<Button>("phoneMainButton"); }
    // A hidden line counts as no message, so text left over in it cannot satisfy a comparison.
    QString message() const
    {
        auto *line = child<TextLabel>("phoneCardMessage");
        return line->isVisible() ? line->fullText() : QString();
    }

    std::unique_ptr<Fixture> fx;
    std::unique_ptr<ManualClock> wall;
    std::unique_ptr<ManualKitClock> ticks;
    RecordingUrlLauncher urls;
    // Declared last so that it is destroyed first: it holds plain pointers to wall, ticks and
    // urls, which have to outlive it.
    std::unique_ptr<AuthScreen> screen;
};

void TestPhoneLoginCard::initTestCase()
{
    Kit::initialise();
}

void TestPhoneLoginCard::init()
{
    fx = std::make_unique<Fixture>();
    TestSupport::await(fx->state->bootstrap());
    // Requests made by the bootstrap are dropped from the log, so the counts in the tests start at
    // zero.
    fx->clearLogs();
    // On a whole second, as the server's times are.
    QDateTime start = QDateTime::currentDateTime();
    // Drops the milliseconds. With a start at 10:00:00.700, a resend time 20 seconds later would
    // be written as 10:00:20, leaving 19.3 seconds and a countdown of 19 instead of 20.
    start.setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
    wall = std::make_unique<ManualClock>(start);
    ticks = std::make_unique<ManualKitClock>();
    // The launcher is a plain member that stays alive for the whole run, so its records have to be
    // emptied by hand, unlike the objects rebuilt here.
    urls.opened.clear();
    urls.refused.clear();
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

void TestPhoneLoginCard::cleanup()
{
    // The screen first, then the clocks it points to, then the fixture it was built on.
    screen.reset();
    ticks.reset();
    wall.reset();
    fx.reset();
}

AuthScreen *TestPhoneLoginCard::makeScreen(int width, int height, const char *defaultIso2)
{
    // Registered before the screen exists, so the screen cannot load another list. It carries no
    // use count, so it also serves the screens that a test builds later.
    fx->server.overrideRoute("GET", "/api/locations/countries", countriesReply(defaultIso2));
    screen = std::make_unique<AuthScreen>(*fx->state, true);
    // Clocks and launcher are attached before the screen is shown and before a test acts on it, so
    // no countdown runs on real time and no real browser opens.
    screen->setClock(wall.get());
    screen->setTimerClock(ticks.get());
    screen->setUrlLauncher(&urls);
    screen->resize(width, height);
    screen->show();
    // The loaded list has one country more than the built-in one.
    const bool loaded = QTest::qWaitFor([this] { return screen->countries().size() == 8; }, 5000);
    if (!loaded) {
        QTest::qFail("the country list was not loaded", __FILE__, __LINE__);
    }
    return screen.get();
}

void TestPhoneLoginCard::chooseSegment(bool registration)
{
    auto *segments = child<SegmentedButton>("phoneCardSegments");
    // Aims at the middle of one of two halves: at a width of 400, x is 300 for registration and
    // 100 for signing in.
    const int x = registration ? segments->width() * 3 / 4 : segments->width() / 4;
    QTest::mouseClick(segments, Qt::LeftButton, {}, QPoint(x, segments->height() / 2));
    // Catches a click that missed, which would otherwise surface much later as a wrong field or
    // purpose.
    QCOMPARE(screen->registerMode(), registration);
}

void TestPhoneLoginCard::typeInto(TextField *field, const QString &text)
{
    // The phone fields start with a dial code and the SMS field with the test code, so the old
    // text is selected first and the first key replaces it.
    field->lineEdit()->selectAll();
    if (text.isEmpty()) {
        // Typing an empty text sends no key and would leave the selection in place, so the field
        // is emptied with Backspace.
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field->lineEdit(), text);
    }
}

void TestPhoneLoginCard::click(QWidget *widget)
{
    // Qt drops a click on a disabled widget silently. Checking first makes the failure appear here
    // instead of in a later wait.
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
}

void TestPhoneLoginCard::advanceSeconds(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        // The wall clock moves first, so a timer that fires in the same second already sees the
        // new time. Going one second at a time gives a repeating timer each of its steps with the
        // matching time.
        wall->advance(1000);
        ticks->advance(1000);
    }
}

void TestPhoneLoginCard::passSecurityCheckInBrowser(const QUrl &page)
{
    QNetworkAccessManager browser;
    QNetworkRequest request(page);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = browser.post(request, QByteArray());
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->readAll().contains("Security check passed"));
    delete reply;
}

CountryPickerPanel *TestPhoneLoginCard::openPicker(const char *fieldName)
{
    QTest::mouseClick(child<CountrySearchField>(fieldName), Qt::LeftButton);
    CountryPickerPanel *panel = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Looked up again on every poll, since the panel is created only after the click and
            // may exist before it is visible.
            panel = screen->window()->findChild<CountryPickerPanel *>();
            return panel && panel->isVisible();
        },
        5000);
    if (!shown) {
        qFatal("the country picker did not open");
    }
    return panel;
}

QWidget *TestPhoneLoginCard::pickerRow(CountryPickerPanel *panel, const QString &iso2)
{
    // Rows that a search has hidden may still be children of the panel, so visibility is checked
    // along with the code.
    for (QWidget *row : panel->findChildren<QWidget *>(QStringLiteral("countryRow"))) {
        if (row->isVisible() && row->property("iso2").toString() == iso2) {
            return row;
        }
    }
    return nullptr;
}

void TestPhoneLoginCard::opensOnRegistrationWithoutQr()
{
    makeScreen();
    QVERIFY(screen->phoneSignInOnly());
    QVERIFY(screen->registerMode());
    // findChild instead of child, because here the missing card is the expected result.
    QVERIFY(!screen->findChild<QWidget *>("qrLoginCard"));
    QVERIFY(child<QWidget>("registerFields")->isVisible());
    QVERIFY(!child<QWidget>("loginFields")->isVisible());
    QVERIFY(!child<Button>("passkeyButton")->isVisible());
    QCOMPARE(mainButton()->text(), QStringLiteral("Send verification code"));
    QCOMPARE(mainButton()->icon(), QStringLiteral("add"));
    QCOMPARE(child<SegmentedButton>("userTypeSegments")->value(),
             QStringLiteral("transport_company"));
    // The server's default country is chosen and its dial code starts both numbers.
    QCOMPARE(screen->selectedCountry()->iso2, QStringLiteral("XK"));
    QCOMPARE(screen->countryName(), QStringLiteral("Kosovo"));
    QCOMPARE(child<TextField>("registerPhoneField")->text(), QStringLiteral("+383"));
    QCOMPARE(child<TextField>("loginPhoneField")->text(), QStringLiteral("+383"));
    QCOMPARE(child<TextLabel>("countryFieldName")->fullText(), QStringLiteral("Kosovo"));
    // Gives a session request that was sent anyway the time to show up before zero is accepted.
    settle(*fx);
    QCOMPARE(fx->count("POST", "/auth/qr-sessions"), 0);

    chooseSegment(false);
    QVERIFY(child<QWidget>("loginFields")->isVisible());
    QVERIFY(child<Button>("passkeyButton")->isVisible());
    QCOMPARE(mainButton()->icon(), QStringLiteral("phone"));
}

void TestPhoneLoginCard::signsInWithCode()
{
    // The screen opens on registration, so the sign-in tests switch the segment first.
    makeScreen();
    chooseSegment(false);
    typeInto(child<TextField>("loginPhoneField"), kArbenPhone);
    QVERIFY(!child<QWidget>("codeBlock")->isVisible());
    click(mainButton());
    // Checked right after the click, without waiting: the state has to be busy before the answer
    // can arrive.
    QVERIFY(fx->state->busy());
    QVERIFY(!mainButton()->isEnabled()); // no second request from a double press
    QTRY_VERIFY(screen->codeSent());
    QCOMPARE(fx->count("POST", "/auth/otp/request"), 1);
    QCOMPARE(Json::textFormOf(fx->lastBody("POST", "/auth/otp/request").at("phone")), kArbenPhone);

    // The test server's code is filled in and shown in the message style.
    const QString code = *fx->state->otpDebugCode();
    // The server's test code is filled in for the user, which lets this test and others press the
    // main button again without typing it.
    QCOMPARE(child<TextField>("smsCodeField")->text(), code);
    QCOMPARE(message(), QStringLiteral("Local test code: ") + code);
    QCOMPARE(mainButton()->text(), QStringLiteral("Verify and continue"));
    // The sent code belongs to this number, so the number and its country are locked until the
    // user asks for a different one.
    QVERIFY(!child<TextField>("loginPhoneField")->isEnabled());
    QVERIFY(!child<CountrySearchField>("loginCountryField")->isEnabled());
    QVERIFY(child<TextField>("smsCodeField")->isEnabled());

    // The server's 30 seconds count down on "Resend code".
    auto *resend = child<Button>("resendCodeButton");
    // A range instead of exactly 30, because wall has been standing still since init, cut to a
    // whole second, while the request takes real time.
    QVERIFY(screen->otpCooldownSeconds() >= 29 && screen->otpCooldownSeconds() <= 31);
    QCOMPARE(resend->text(), QStringLiteral("Resend in %1s").arg(screen->otpCooldownSeconds()));
    QVERIFY(!resend->isEnabled());
    QVERIFY(screen->otpCooldownTimerActive());
    // One second more than the longest wait accepted above, so the countdown is over whichever
    // value it started with.
    advanceSeconds(32);
    QCOMPARE(resend->text(), QStringLiteral("Resend code"));
    QVERIFY(resend->isEnabled());
    QVERIFY(!screen->otpCooldownTimerActive());

    click(mainButton());
    QTRY_VERIFY(fx->state->user().has_value());
    QCOMPARE(fx->state->user()->id, 1);
    const boost::json::object body = fx->lastBody("POST", "/auth/otp/verify");
    QCOMPARE(Json::textFormOf(body.at("code")), code);
    // The key is left out entirely, not sent empty, as long as the server has not asked for a
    // second code.
    QVERIFY(!body.contains("two_factor_code"));
}

void TestPhoneLoginCard::twoStep_data()
{
    QTest::addColumn<QString>("refusal"); // empty: the stand-in's own
    QTest::addColumn<bool>("twoStep");
    QTest::newRow("the server asks for it") << QString() << true;
    // The refusal is recognised by a phrase inside the message, so text before and after it must
    // not matter.
    QTest::newRow("named inside a longer message")
        << "Sign-in stopped: Two-factor code required for this account, see settings." << true;
    QTest::newRow("another refusal is shown as it is")
        << "The verification code is invalid." << false;
}

void TestPhoneLoginCard::twoStep()
{
    QFETCH(QString, refusal);
    QFETCH(bool, twoStep);
    makeScreen();
    chooseSegment(false);
    typeInto(child<TextField>("loginPhoneField"), kBesnikPhone);
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    if (!refusal.isEmpty()) {
        fx->server.overrideRoute("POST", "/api/auth/otp/verify", DevReply::error(422, refusal), 1);
    }
    auto *authenticator = child<TextField>("authenticatorCodeField");
    QVERIFY(!authenticator->isVisible());
    click(mainButton());
    QTRY_VERIFY(!fx->state->busy());
    QTRY_COMPARE(fx->count("POST", "/auth/otp/verify"), 1);
    // The line still shows the local test code from the step before, so a text that is merely not
    // empty would be accepted too early.
    QTRY_VERIFY(!message().isEmpty() && !message().startsWith("Local test code"));
    QCOMPARE(screen->twoFactorRequired(), twoStep);
    QCOMPARE(authenticator->isVisible(), twoStep);
    // The screen's own wording replaces the server's for the two-step case; other refusals are
    // passed on unchanged.
    QCOMPARE(message(),
             twoStep ? QStringLiteral("Enter your authenticator code to continue.") : refusal);
    QVERIFY(!fx->state->user());
    if (!twoStep) {
        return;
    }
    QVERIFY(authenticator->isEnabled());
    // The SMS code is still in its field, so the second press sends both codes together.
    typeInto(authenticator, QStringLiteral("246810"));
    click(mainButton());
    QTRY_VERIFY(fx->state->user().has_value());
    QCOMPARE(fx->state->user()->id, 4);
    QCOMPARE(Json::textFormOf(fx->lastBody("POST", "/auth/otp/verify").at("two_factor_code")),
             QStringLiteral("246810"));
}

void TestPhoneLoginCard::seventhDigitIgnored()
{
    makeScreen();
    chooseSegment(false);
    typeInto(child<TextField>("loginPhoneField"), kBesnikPhone);
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    click(mainButton()); // asks for the authenticator code
    QTRY_VERIFY(screen->twoFactorRequired());
    for (const char *name : {"smsCodeField", "authenticatorCodeField"}) {
        auto *field = child<TextField>(name);
        typeInto(field, QStringLiteral("123456"));
        // Sent straight to the editor, because typeInto would select the six digits and replace
        // them instead of adding a seventh.
        QTest::keyClicks(field->lineEdit(), QStringLiteral("7"));
        QCOMPARE(field->text(), QStringLiteral("123456"));
    }
}

void TestPhoneLoginCard::differentNumberAndSegmentSwitch()
{
    makeScreen();
    chooseSegment(false);
    typeInto(child<TextField>("loginPhoneField"), kBesnikPhone);
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    click(mainButton());
    QTRY_VERIFY(screen->twoFactorRequired());
    // Kept as a point in time, not as seconds left, so the comparison below can demand the very
    // same value.
    const std::optional<QDateTime> resendAt = screen->otpResendAt();
    QVERIFY(resendAt);

    // Signing in keeps the countdown, the two-step field and the message.
    click(child<Button>("useDifferentNumberButton"));
    QVERIFY(!screen->codeSent());
    // The code was issued for the old number and is emptied, while the wait stays.
    QCOMPARE(child<TextField>("smsCodeField")->text(), QString());
    QVERIFY(screen->twoFactorRequired());
    QCOMPARE(screen->otpResendAt(), resendAt);
    QCOMPARE(message(), QStringLiteral("Enter your authenticator code to continue."));
    QVERIFY(child<TextField>("loginPhoneField")->isEnabled());
    // The wait is not over: the main button counts down and cannot send.
    QCOMPARE(mainButton()->text(),
             QStringLiteral("Try again in %1s").arg(screen->otpCooldownSeconds()));
    QVERIFY(!mainButton()->isEnabled());

    // Another segment starts from the phone step.
    chooseSegment(true);
    // Switching drops the wait along with the two-step state, so the button on the other side is
    // free at once although the earlier countdown had not run out.
    QVERIFY(!screen->twoFactorRequired());
    QVERIFY(!screen->otpResendAt());
    QVERIFY(!screen->otpCooldownTimerActive());
    QCOMPARE(message(), QString());
    QCOMPARE(mainButton()->text(), QStringLiteral("Send verification code"));
    QVERIFY(mainButton()->isEnabled());
    chooseSegment(false);
    // Coming back does not restore the two-step field; sign-in starts over.
    QVERIFY(!child<TextField>("authenticatorCodeField")->isVisible());
}

void TestPhoneLoginCard::refusedRequestCountsDown_data()
{
    QTest::addColumn<QString>("wait"); // the refusal's keys besides "message"
    QTest::addColumn<int>("seconds");
    QTest::newRow("retry seconds") << R"("retry_after_seconds": 45)" << 45;
    QTest::newRow("retry seconds as text") << R"("retry_after_seconds": "12")" << 12;
    // A placeholder, not a time: the test replaces it with one that lies 20 seconds after its own
    // clock.
    QTest::newRow("a resend time") << R"("resend_available_at": "+20")" << 20;
    QTest::newRow("a resend time in the past") << R"("resend_available_at": "-20")" << 0;
    QTest::newRow("more than the countdown shows") << R"("retry_after_seconds": 250000)" << 99999;
    QTest::newRow("retry seconds of 0") << R"("retry_after_seconds": 0)" << 0;
    QTest::newRow("no wait") << R"("code": "rate_limited")" << 0;
}

void TestPhoneLoginCard::refusedRequestCountsDown()
{
    QFETCH(QString, wait);
    QFETCH(int, seconds);
    // A resend time is written relative to the screen's clock.
    for (const int offset : {20, -20}) {
        // The quotes belong to the marker, so only a complete JSON text is replaced. wall does not
        // move between here and the answer, so "+20" gives exactly 20 seconds.
        const QString marker = QStringLiteral("\"%1\"").arg(offset > 0 ? "+20" : "-20");
        if (wait.contains(marker)) {
            wait.replace(marker, QLatin1Char('"') +
                                     wall->now().addSecs(offset).toUTC().toString(Qt::ISODate) +
                                     QLatin1Char('"'));
        }
    }
    makeScreen();
    fx->server.overrideRoute(
        "POST", "/api/auth/otp/request",
        jsonReply(
            QStringLiteral(R"({"message": "Please wait before asking again.", %1})").arg(wait),
            429),
        1);
    click(mainButton());
    QTRY_COMPARE(message(), QStringLiteral("Please wait before asking again."));
    QVERIFY(!screen->codeSent());
    QCOMPARE(screen->otpCooldownSeconds(), seconds);
    QCOMPARE(screen->otpCooldownTimerActive(), seconds > 0);
    QCOMPARE(mainButton()->isEnabled(), seconds == 0);
    QCOMPARE(mainButton()->text(), seconds > 0 ? QStringLiteral("Try again in %1s").arg(seconds)
                                               : QStringLiteral("Send verification code"));
    // Without a wait there is nothing to count down, and stepping through 99999 seconds one by one
    // would take far too long. These rows check instead that destroying the screen leaves no timer
    // behind on ticks, which outlives it.
    if (seconds == 0 || seconds > 100) {
        screen.reset();
        QCOMPARE(ticks->pendingCount(), 0); // the countdown ends with the screen
        return;
    }
    advanceSeconds(1);
    QCOMPARE(mainButton()->text(), QStringLiteral("Try again in %1s").arg(seconds - 1));
    // Together with the second already passed this makes the full wait: for 45 it is 1 + 44, and
    // at 0 the button is free again.
    advanceSeconds(seconds - 1);
    QCOMPARE(mainButton()->text(), QStringLiteral("Send verification code"));
    QVERIFY(mainButton()->isEnabled());
    QVERIFY(!screen->otpCooldownTimerActive());
    // Then the code goes out.
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
}

void TestPhoneLoginCard::networkFailureShownOnlyFromMainButton()
{
    makeScreen();
    // An answer that is no JSON: a failure other than a refusal.
    DevReply broken;
    // Only the body is set, so the failure lies in reading the answer and there is no server
    // message to show.
    broken.body = "<html>proxy error</html>";
    fx->server.overrideRoute("POST", "/api/auth/otp/request", broken, 1);
    click(mainButton());
    QTRY_VERIFY(!message().isEmpty());
    QVERIFY(!screen->codeSent());

    // From "Resend code" the same failure is not shown.
    typeInto(child<TextField>("registerPhoneField"), QStringLiteral("+355 69 000 1111"));
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    // Ends the wait that the successful request has set, since "Resend code" cannot be pressed
    // before.
    advanceSeconds(32);
    const QString shown = message();
    fx->server.overrideRoute("POST", "/api/auth/otp/request", broken, 1);
    click(child<Button>("resendCodeButton"));
    // The three are the broken request, the successful one and the failed resend.
    QTRY_COMPARE(fx->count("POST", "/auth/otp/request"), 3);
    // The failed answer has to be processed first; otherwise the unchanged message would be
    // compared before the failure could have altered it.
    QTRY_VERIFY(!fx->state->busy());
    QCOMPARE(message(), shown);
}

void TestPhoneLoginCard::securityCheck_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("passed") << "passed";
    QTest::newRow("expired") << "expired";
    QTest::newRow("passed, then its code refused") << "refused";
    QTest::newRow("a page that is not http") << "unsafe page";
}

void TestPhoneLoginCard::securityCheck()
{
    QFETCH(QString, outcome);
    // The stand-in asks for the check before the first code.
    fx->server.data()["otp_policy"] =
        TestSupport::value(R"({"enforce": true, "security_check_after": 0})");
    if (outcome == "unsafe page") {
        fx->server.overrideRoute("POST", "/api/auth/otp/request",
                                 jsonReply(R"({"message": "Too many.", "anti_spam": {
                                    "action": "turnstile_required", "risk_challenge_id": "rc_x",
                                    "risk_challenge_page_url": "file:///etc/passwd"}})",
                                           429),
                                 1);
    }
    makeScreen();
    chooseSegment(false);
    typeInto(child<TextField>("loginPhoneField"), kArbenPhone);
    click(mainButton());
    auto *check = child<OtpSecurityCheckCard>("otpSecurityCheckCard");
    QTRY_VERIFY(check->isVisible());
    QCOMPARE(message(), QStringLiteral("Security check required before sending another code."));
    QVERIFY(screen->riskChallengeId());
    QCOMPARE(check->button()->text(), QStringLiteral("Open"));
    // The main button stays usable while the check is merely offered; it is locked only once the
    // check has been opened.
    QVERIFY(mainButton()->isEnabled());

    click(check->button());
    QVERIFY(screen->riskCheckOpened());
    QCOMPARE(message(), QStringLiteral("Complete the security check, then return to Varnel."));
    QCOMPARE(check->button()->text(), QStringLiteral("Waiting..."));
    QVERIFY(!check->button()->isEnabled());
    QVERIFY(!mainButton()->isEnabled());
    QVERIFY(screen->otpRiskPollTimerActive());
    if (outcome == "unsafe page") {
        // The launcher turns the address down and records it as refused, and nothing is opened. No
        // status request can lead any further here, so the row ends.
        QCOMPARE(urls.opened, QList<QUrl>());
        QCOMPARE(urls.refused, QList<QUrl>({QUrl("file:///etc/passwd")}));
        return;
    }
    QCOMPARE(urls.opened.size(), 1);
    const QUrl page = urls.opened.first();
    QCOMPARE(page.toString(), *screen->riskChallengePageUrl());
    QCOMPARE(page.scheme(), QStringLiteral("http"));
    const QString riskId = *screen->riskChallengeId();
    const QString status = "/auth/otp/risk-challenges/" + riskId;

    // Every two seconds the status is asked for; "pending" waits.
    advanceSeconds(1);
    // One second is half the polling interval, so no request may have gone out yet; the next
    // second brings the first.
    QCOMPARE(fx->count("GET", status), 0);
    advanceSeconds(1);
    QTRY_COMPARE(fx->count("GET", status), 1);
    // Lets the pending answer be processed, so the check below shows that it did not end the
    // waiting.
    settle(*fx);
    QVERIFY(screen->riskCheckOpened());

    if (outcome == "expired") {
        for (auto &risk : fx->server.collection("risk_challenges")) {
            // Moves the expiry to the start of the epoch, so the next poll finds the check expired
            // without real time passing.
            risk.as_object()["expires_at_ms"] = 0;
        }
        advanceSeconds(2);
        QTRY_VERIFY(!screen->riskCheckOpened());
        QCOMPARE(message(), QStringLiteral("Security check expired. Please request a new code."));
        QVERIFY(!screen->otpRiskPollTimerActive());
        // The check stays and can be opened again.
        QVERIFY(check->isVisible());
        QCOMPARE(check->button()->text(), QStringLiteral("Open"));
        QVERIFY(check->button()->isEnabled());
        QVERIFY(!screen->codeSent());
        return;
    }
    passSecurityCheckInBrowser(page);
    if (outcome == "refused") {
        // Registered only now, so it meets the request that the screen sends after the passed
        // check and not the first one.
        fx->server.overrideRoute("POST", "/api/auth/otp/request",
                                 DevReply::error(422, "The security check has not been passed."),
                                 1);
    }
    advanceSeconds(2);
    // The second request comes from the screen itself: the poll reports the check as passed, and
    // no button is pressed. It carries the challenge id, which ties the code to that check.
    QTRY_COMPARE(fx->count("POST", "/auth/otp/request"), 2);
    const boost::json::object body = fx->lastBody("POST", "/auth/otp/request");
    QCOMPARE(Json::textFormOf(body.at("risk_challenge_id")), riskId);
    QCOMPARE(Json::textFormOf(body.at("purpose")), QStringLiteral("login"));
    if (outcome == "refused") {
        QTRY_COMPARE(message(), QStringLiteral("The security check has not been passed."));
        // Nothing is left to wait for: the check can be opened again.
        QVERIFY(!screen->riskCheckOpened());
        QVERIFY(!screen->otpRiskPollTimerActive());
        QCOMPARE(check->button()->text(), QStringLiteral("Open"));
        QVERIFY(mainButton()->isEnabled());
        return;
    }
    QTRY_VERIFY(screen->codeSent());
    QVERIFY(!check->isVisible());
    QVERIFY(!screen->riskCheckOpened());
    QVERIFY(!screen->otpRiskPollTimerActive());
    QCOMPARE(message(), QStringLiteral("Local test code: ") + *fx->state->otpDebugCode());
    QVERIFY(mainButton()->isEnabled());
    // The code from the automatic request is filled in like any other, so one press signs in.
    click(mainButton());
    QTRY_VERIFY(fx->state->user().has_value());
}

void TestPhoneLoginCard::passkey_data()
{
    QTest::addColumn<QString>("error"); // empty: the user picks a registered passkey
    QTest::newRow("signed in") << QString();
    QTest::newRow("dialog cancelled") << "The passkey request was cancelled.";
}

void TestPhoneLoginCard::passkey()
{
    QFETCH(QString, error);
    if (error.isEmpty()) {
        // Has to be the passkey the demo data holds for user 1, or the server would refuse the
        // assertion.
        fx->passkeys.assertion.id = QStringLiteral("demo-passkey-arben");
        fx->passkeys.assertion.rawId = QStringLiteral("demo-passkey-arben");
    } else {
        fx->passkeys.error = error;
    }
    makeScreen();
    chooseSegment(false);
    click(child<Button>("passkeyButton"));
    // Locked during the request and, as the cancelled row shows further down, released again after
    // a failure.
    QVERIFY(!child<Button>("passkeyButton")->isEnabled());
    if (error.isEmpty()) {
        QTRY_VERIFY(fx->state->user().has_value());
        QCOMPARE(fx->state->user()->id, 1);
        QCOMPARE(fx->count("POST", "/auth/passkeys/verify"), 1);
        return;
    }
    QTRY_COMPARE(message(), error);
    QVERIFY(!fx->state->user());
    QVERIFY(child<Button>("passkeyButton")->isEnabled());
}

void TestPhoneLoginCard::registers()
{
    makeScreen();
    typeInto(child<TextField>("fullNameField"), QStringLiteral("Drita Berisha"));
    typeInto(child<TextField>("companyNameField"), QStringLiteral("Berisha Logistics"));
    auto *userType = child<SegmentedButton>("userTypeSegments");
    // Three quarters of the width falls into the right of the two halves, the freight forwarder.
    QTest::mouseClick(userType, Qt::LeftButton, {},
                      QPoint(userType->width() * 3 / 4, userType->height() / 2));
    QCOMPARE(screen->userType(), QStringLiteral("freight_forwarder"));
    // The picker chooses the country and its dial code replaces Kosovo's.
    CountryPickerPanel *panel = openPicker("registerCountryField");
    QTest::keyClicks(panel->searchField()->lineEdit(), QStringLiteral("alb"));
    QWidget *albania = nullptr;
    // The assignment sits inside the wait, so each poll searches again and albania ends up
    // pointing at the row that is visible after filtering.
    QTRY_VERIFY((albania = pickerRow(panel, "AL")) != nullptr);
    QTest::mouseClick(albania, Qt::LeftButton);
    QTRY_COMPARE(screen->countryName(), QStringLiteral("Albania"));
    auto *phone = child<TextField>("registerPhoneField");
    QCOMPARE(phone->text(), QStringLiteral("+355"));
    // Typed after the dial code the picker has put in; typeInto would replace "+355".
    QTest::keyClicks(phone->lineEdit(), QStringLiteral(" 69 000 1111"));
    typeInto(child<TextField>("cityField"), QStringLiteral("Tirana"));

    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    QCOMPARE(Json::textFormOf(fx->lastBody("POST", "/auth/otp/request").at("purpose")),
             QStringLiteral("registration"));
    QCOMPARE(mainButton()->text(), QStringLiteral("Create account"));
    // The code was requested for these details, so they are locked together with the number.
    for (const char *name :
         {"fullNameField", "companyNameField", "registerPhoneField", "cityField"}) {
        QVERIFY2(!child<TextField>(name)->isEnabled(), name);
    }
    QVERIFY(!userType->isEnabled());
    click(mainButton());
    QTRY_VERIFY(fx->state->user().has_value());

    const boost::json::object body = fx->lastBody("POST", "/auth/register");
    // Compares the whole list of keys, so an extra key fails as well as a missing one.
    QCOMPARE(Fixture::keys(body),
             QStringList({"name", "phone", "otp_challenge_id", "otp_code", "user_type", "company",
                          "client_type", "platform", "device_id"}));
    QCOMPARE(compact(body.at("company")),
             QStringLiteral(
                 R"({"company_name":"Berisha Logistics","country":"Albania","city":"Tirana"})"));
    // The number is sent as it was typed, blanks included.
    QCOMPARE(Json::textFormOf(body.at("phone")), QStringLiteral("+355 69 000 1111"));
    QCOMPARE(Json::textFormOf(body.at("user_type")), QStringLiteral("freight_forwarder"));
    QCOMPARE(fx->state->user()->name, QStringLiteral("Drita Berisha"));
}

void TestPhoneLoginCard::registrationRefused()
{
    makeScreen();
    // A number that already has an account cannot get a registration code.
    typeInto(child<TextField>("registerPhoneField"), kArbenPhone);
    click(mainButton());
    QTRY_COMPARE(message(), QStringLiteral("This phone number is already registered."));
    QVERIFY(!screen->codeSent());
    // Empty fields go to the server, whose message is shown; the fields stay filled.
    typeInto(child<TextField>("registerPhoneField"), QStringLiteral("+355 69 000 3333"));
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    // The name is still empty. The screen does not check it and leaves the answer to the server,
    // staying on the code step so the user need not request another code.
    click(mainButton());
    QTRY_COMPARE(message(), QStringLiteral("The name field is required."));
    QVERIFY(screen->codeSent());
    QCOMPARE(child<TextField>("registerPhoneField")->text(), QStringLiteral("+355 69 000 3333"));
    QVERIFY(!fx->state->user());
}

void TestPhoneLoginCard::countryFollowsNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected");
    // "+3" begins "+383", "+36" and "+355" but equals none of them, so Hungary is dropped instead
    // of a neighbour being guessed.
    QTest::newRow("a started code that matches nothing clears it") << "+3"
                                                                   << "";
    QTest::newRow("the complete code selects it again") << "+36"
                                                        << "HU";
    QTest::newRow("a longer number") << "+36 30 123"
                                     << "HU";
    // Two digits without a plus are enough to tell that no dial code is being typed; the single
    // "0" in the next row is not.
    QTest::newRow("a local number with two digits clears it") << "06"
                                                              << "";
    QTest::newRow("a single digit does not") << "0"
                                             << "HU";
    // The list from the server has the United States first, so Canada can only come from ordering
    // by name.
    QTest::newRow("+1 takes the first of two by name") << "+1 212"
                                                       << "CA";
    QTest::newRow("another country") << "+49 89"
                                     << "DE";
    // An empty field says nothing about the country, so the last choice is kept.
    QTest::newRow("emptied") << ""
                             << "HU";
}

void TestPhoneLoginCard::countryFollowsNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    makeScreen(1100, 900, "HU");
    chooseSegment(false);
    auto *phone = child<TextField>("loginPhoneField");
    QCOMPARE(phone->text(), QStringLiteral("+36"));
    QCOMPARE(screen->selectedCountry()->iso2, QStringLiteral("HU"));
    // The country is matched after every key, so longer rows pass through other states. "+49 89"
    // drops Hungary at "+4" and picks Germany at "+49", and the blank and the digits after it
    // leave that unchanged.
    typeInto(phone, typed);
    // The number stays as typed; only the country follows it.
    QCOMPARE(phone->text(), typed);
    QCOMPARE(screen->loginPhone(), typed);
    QCOMPARE(screen->selectedCountry() ? screen->selectedCountry()->iso2 : QString(), selected);
    auto *field = child<CountrySearchField>("loginCountryField");
    QCOMPARE(field->country() ? field->country()->iso2 : QString(), selected);
    // The name is emptied together with the selection, so an old country name does not linger
    // beside an unmatched number.
    QCOMPARE(screen->countryName(),
             screen->selectedCountry() ? screen->selectedCountry()->name : QString());
    if (selected.isEmpty()) {
        QCOMPARE(screen->findChild<TextLabel *>("countryFieldName")->fullText(),
                 QStringLiteral("Select country"));
    }
}

void TestPhoneLoginCard::picker_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    // The field holds nothing but Hungary's dial code, so choosing Austria turns "+36" into "+43".
    // In the last row digits follow the code, and the number is left as it is.
    QTest::newRow("dialog, the previous dial code is replaced")
        << 1500 << int(OverlayEntry::Kind::dialog) << "+36"
        << "+43";
    // 560 is the first width that gets a dialog; the next row uses 559, the last one that gets a
    // sheet.
    QTest::newRow("dialog at 560") << 560 << int(OverlayEntry::Kind::dialog) << ""
                                   << "+43";
    QTest::newRow("sheet below 560, a longer number stays")
        << 559 << int(OverlayEntry::Kind::bottomSheet) << "+36 1234"
        << "+36 1234";
}

void TestPhoneLoginCard::picker()
{
    QFETCH(int, width);
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    makeScreen(width, 900, "HU");
    screen->activateWindow();
    // A widget has the keyboard focus only inside the active window, so the focus checks below
    // cannot hold before this.
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    chooseSegment(false);
    auto *phone = child<TextField>("loginPhoneField");
    typeInto(phone, typed);
    // Puts the focus on the phone field first, so that the checks below show the picker taking it
    // away.
    phone->focusEditor();
    CountryPickerPanel *panel = openPicker("loginCountryField");
    QCOMPARE(int(OverlayHost::of(screen.get())->topEntry()->kind()), kind);
    QVERIFY(!phone->lineEdit()->hasFocus());
    QTRY_VERIFY(panel->searchField()->lineEdit()->hasFocus());
    // The width limit applies to the dialog alone; a sheet may be wider.
    QVERIFY(panel->width() <= CountryPickerPanel::kMaxWidth ||
            kind != int(OverlayEntry::Kind::dialog));
    // One pixel of tolerance for rounding the share of the height.
    QVERIFY(panel->height() <= screen->height() * CountryPickerPanel::kMaxHeightShare + 1);
    QCOMPARE(panel->shownCountries().size(), 8);

    QTest::keyClicks(panel->searchField()->lineEdit(), QStringLiteral("zzz"));
    QVERIFY(panel->shownCountries().isEmpty());
    QVERIFY(panel->findChild<TextLabel *>("noCountriesFound")->isVisible());
    panel->searchField()->lineEdit()->clear();
    QTest::keyClicks(panel->searchField()->lineEdit(), QStringLiteral("a"));
    QStringList names;
    for (const DialCountry &c : panel->shownCountries()) {
        names.append(c.name);
    }
    // The six names that contain an "a", in order of name and not in the order of the server's
    // list. Kosovo and the United Kingdom drop out.
    QCOMPARE(names,
             QStringList({"Albania", "Austria", "Canada", "Germany", "Hungary", "United States"}));
    QWidget *austria = nullptr;
    QTRY_VERIFY((austria = pickerRow(panel, "AT")) != nullptr);
    QTest::mouseClick(austria, Qt::LeftButton);
    QTRY_COMPARE(screen->selectedCountry()->iso2, QStringLiteral("AT"));
    QCOMPARE(screen->countryName(), QStringLiteral("Austria"));
    QCOMPARE(phone->text(), after);
    // The choice takes effect before the panel is gone, so its removal is waited for; otherwise
    // the next openPicker could find the old one.
    QTRY_VERIFY(!screen->window()->findChild<CountryPickerPanel *>());

    // Closing the picker without a choice changes nothing.
    panel = openPicker("loginCountryField");
    QVERIFY(pickerRow(panel, "AT")->findChild<QWidget *>("countryRowCheck")->isVisible());
    // Closes the entry itself instead of picking a row, standing for any way of leaving without a
    // choice.
    OverlayHost::of(screen.get())->topEntry()->dismiss();
    QTRY_VERIFY(!screen->window()->findChild<CountryPickerPanel *>());
    QCOMPARE(screen->selectedCountry()->iso2, QStringLiteral("AT"));
    QCOMPARE(phone->text(), after);
}

void TestPhoneLoginCard::screenshots()
{
    struct Shot
    {
        const char *name;
        int width;
        Brightness brightness;
        const char *language;
        bool registration;
    };
    const Shot shots[] = {
        {"signin_wide_light_en", 1500, Brightness::light, "en", false},
        {"signin_narrow_dark_en", 700, Brightness::dark, "en", false},
        {"register_wide_dark_de", 1500, Brightness::dark, "de", true},
        {"register_narrow_light_sq", 700, Brightness::light, "sq", true},
    };
    for (const Shot &shot : shots) {
        Theme::instance().setBrightness(shot.brightness, false);
        LocalizationScope::instance().setLanguage(QString::fromLatin1(shot.language));
        makeScreen(shot.width, 900);
        // The screen opens on registration, so only the sign-in pictures need a click.
        if (!shot.registration) {
            chooseSegment(false);
        }
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("auth_phone_%1.png").arg(shot.name));
    }

    // A refused request counting down, then the security check, light and dark.
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString tone = brightness == Brightness::light ? "light" : "dark";
        Theme::instance().setBrightness(brightness, false);
        // Removes what the previous round left behind, including the fixed country list, which
        // makeScreen registers again.
        fx->server.clearOverrides();
        makeScreen(1500, 900);
        chooseSegment(false);
        typeInto(child<TextField>("loginPhoneField"), kArbenPhone);
        fx->server.overrideRoute(
            "POST", "/api/auth/otp/request",
            jsonReply(R"({"message": "Please wait before requesting another code.",
                                               "retry_after_seconds": 42})",
                      429),
            1);
        click(mainButton());
        QTRY_VERIFY(screen->otpCooldownSeconds() > 0);
        VARNEL_SCREENSHOT(*screen, QStringLiteral("auth_phone_countdown_wide_%1.png").arg(tone));
        fx->server.overrideRoute("POST", "/api/auth/otp/request",
                                 jsonReply(R"({"message": "Too many.", "anti_spam": {
                                    "action": "turnstile_required", "risk_challenge_id": "rc_1",
                                    "risk_challenge_page_url": "https://check.example/rc_1"}})",
                                           429),
                                 1);
        // One second more than the 42 of the refusal, so the main button is free and the next
        // click can fetch the second refusal.
        advanceSeconds(43);
        click(mainButton());
        QTRY_VERIFY(screen->otpSecurityCheckVisible());
        VARNEL_SCREENSHOT(*screen,
                          QStringLiteral("auth_phone_security_check_wide_%1.png").arg(tone));
        click(child<OtpSecurityCheckCard>("otpSecurityCheckCard")->button());
        // The same screen is resized, not rebuilt, since a new one would lose the opened check.
        screen->resize(700, 900);
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(
            *screen, QStringLiteral("auth_phone_security_check_waiting_narrow_%1.png").arg(tone));
    }

    // The code step with the two-step field, wide and narrow.
    fx->server.clearOverrides();
    Theme::instance().setBrightness(Brightness::light, false);
    makeScreen(1500, 900);
    chooseSegment(false);
    typeInto(child<TextField>("loginPhoneField"), kBesnikPhone);
    click(mainButton());
    QTRY_VERIFY(screen->codeSent());
    click(mainButton());
    QTRY_VERIFY(screen->twoFactorRequired());
    VARNEL_SCREENSHOT(*screen, "auth_phone_two_step_wide_light.png");
    // Changes the theme under a live screen, so this picture also shows whether the fields take on
    // new colours without being rebuilt.
    Theme::instance().setBrightness(Brightness::dark, false);
    screen->resize(700, 900);
    QCoreApplication::processEvents();
    VARNEL_SCREENSHOT(*screen, "auth_phone_two_step_narrow_dark.png");

    // The picker with a search: a dialog on a wide window, a sheet on a narrow one.
    for (const int width : {1500, 500}) {
        // Brightness goes with the width, so two pictures cover both layouts and both themes.
        Theme::instance().setBrightness(width > 1000 ? Brightness::light : Brightness::dark, false);
        fx->server.clearOverrides();
        makeScreen(width, 900, "HU");
        chooseSegment(false);
        CountryPickerPanel *panel = openPicker("loginCountryField");
        QTest::keyClicks(panel->searchField()->lineEdit(), width > 1000 ? "a" : "3");
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*screen->window(), QStringLiteral("auth_phone_picker_%1.png")
                                                 .arg(width > 1000 ? "wide_light" : "narrow_dark"));
        // Closes the picker before the next round replaces the screen it belongs to.
        OverlayHost::of(screen.get())->topEntry()->dismiss();
    }
}

VARNEL_TEST_MAIN(TestPhoneLoginCard)

} // namespace tst_phone_login_card

#include "tst_phone_login_card.moc"
