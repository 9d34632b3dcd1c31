// The sign-in screen's phone card: sign-in with a one-time code (and the authenticator
// code of two-step verification), registration, the resend countdown, the server's
// refusals with their waits and its browser security check, and passkey sign-in.

#include "features/auth/auth_screen.h"

#include "base/clock.h"
#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/auth/brand_block.h"
#include "features/auth/country_search_field.h"
#include "features/auth/otp_refusal.h"
#include "features/auth/otp_security_check_card.h"
#include "l10n/app_localizations.h"
#include "platform/url_launcher.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/circular_progress.h"
#include "ui/segmented_button.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcAuth)

namespace {

const QString kSecurityCheckRequired =
    QStringLiteral("Security check required before sending another code.");
const QString kCompleteSecurityCheck =
    QStringLiteral("Complete the security check, then return to Varnel.");
const QString kSecurityCheckExpired =
    QStringLiteral("Security check expired. Please request a new code.");
// Searched for inside verifyOtp's failure text and not shown itself. Rewording or translating it
// would stop _login from recognising the two-step case, and the authenticator field would stay
// hidden.
const QString kTwoFactorRequired = QStringLiteral("Two-factor code required");

// Not a coroutine itself: it picks one of the store's requests and passes its task through. QCoro
// tasks begin running when called, so the request is already under way on return and the caller
// can rebuild the card before awaiting it.
QCoro::Task<void> startCodeRequest(AppState &state, const QString &phone, bool registration,
                                   const std::optional<QString> &riskChallengeId)
{
    // A challenge id takes precedence over the plain requests. This one call serves both segments,
    // so the purpose goes along as text: challenge "c1" while registering is sent with
    // "registration".
    if (riskChallengeId) {
        return state.requestOtpWithRiskChallenge(
            phone, registration ? QStringLiteral("registration") : QStringLiteral("login"),
            *riskChallengeId);
    }
    if (registration) {
        return state.requestRegistrationOtp(phone);
    }
    return state.requestOtp(phone);
}

// Labelled from the start: the label's presence sets a field's height.
TextField *codeField(const QString &objectName, const QString &label, const QString &icon,
                     QWidget *parent)
{
    auto *field = new TextField(label, parent);
    field->setObjectName(objectName);
    field->setPrefixIcon(icon);
    // At most six characters, without the counter a TextField limit would show.
    field->lineEdit()->setMaxLength(AuthScreen::kCodeMaxLength);
    // Only a hint to input methods such as on-screen keyboards; it does not filter letters that
    // are pasted or typed on a hardware keyboard.
    field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

} // namespace

// The resend time is both computed and counted down through this method, so the two are measured
// on the same clock, whichever one _clock points to.
QDateTime AuthScreen::_now() const
{
    return _clock->now();
}

// Builds the phone field of either segment; the captured enum value tells _handlePhoneEdited which
// of the two numbers changed.
TextField *AuthScreen::_phoneFieldWidget(PhoneField field, QWidget *parent)
{
    auto *phone = new TextField(AppLocalizations::current().phoneNumber(), parent);
    phone->setObjectName(field == PhoneField::login ? QStringLiteral("loginPhoneField")
                                                    : QStringLiteral("registerPhoneField"));
    phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Filled before the signal is connected, so putting the stored number back is not taken for an
    // edit by the user.
    phone->setText(_phoneText(field));
    connect(phone, &TextField::textChanged, this,
            [this, field](const QString &text) { _handlePhoneEdited(field, text); });
    return phone;
}

// Builds the widgets once and keeps pointers to them. Several start without text, and their
// visibility and enabled state are left open, so _rebuildPhoneCard has to run before the card is
// usable. The card is created without a parent: whoever receives it must place it in a widget
// tree.
QWidget *AuthScreen::_phoneLoginCard()
{
    auto *card = new Card(Card::Kind::outlined);
    _phoneCard = card;
    card->setObjectName(QStringLiteral("phoneLoginCard"));
    card->setMaximumWidth(kPhoneCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    _addBackButton(layout, card, QStringLiteral("phoneBackToOverviewButton"));
    layout->addWidget(new BrandBlock(card));
    layout->addSpacing(20);

    _segments = new SegmentedButton(card);
    _segments->setObjectName(QStringLiteral("phoneCardSegments"));
    connect(_segments, &SegmentedButton::valueChanged, this,
            [this](const QString &value) { _selectSegment(value == QLatin1String("register")); });
    layout->addWidget(_segments);
    layout->addSpacing(16);

    _loginBox = _loginFields(card);
    layout->addWidget(_loginBox);
    _registerBox = _registerFields(card);
    layout->addWidget(_registerBox);

    // The SMS code and its row belong to both segments; the authenticator code to "Sign in".
    _codeBlock = new QWidget(card);
    _codeBlock->setObjectName(QStringLiteral("codeBlock"));
    auto *code = new QVBoxLayout(_codeBlock);
    code->setContentsMargins(0, 12, 0, 0);
    code->setSpacing(4);
    const AppLocalizations &l10n = AppLocalizations::current();
    _codeField = codeField(QStringLiteral("smsCodeField"), l10n.smsVerificationCode(),
                           QStringLiteral("sms"), _codeBlock);
    code->addWidget(_codeField);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _differentNumberButton = new Button({}, Button::Kind::text, _codeBlock);
    _differentNumberButton->setObjectName(QStringLiteral("useDifferentNumberButton"));
    connect(_differentNumberButton, &Button::clicked, this, &AuthScreen::_useDifferentNumber);
    row->addWidget(_differentNumberButton);
    row->addStretch(1);
    _resendButton = new Button({}, Button::Kind::text, _codeBlock);
    _resendButton->setObjectName(QStringLiteral("resendCodeButton"));
    // The returned task is dropped here, so nobody could catch an exception from it; _resendCode
    // therefore handles failures itself.
    connect(_resendButton, &Button::clicked, this, [this] { _resendCode(); });
    row->addWidget(_resendButton);
    code->addLayout(row);
    layout->addWidget(_codeBlock);

    _twoFactorField = codeField(QStringLiteral("authenticatorCodeField"), l10n.authenticatorCode(),
                                QStringLiteral("password"), card);
    layout->addSpacing(4);
    layout->addWidget(_twoFactorField);

    layout->addSpacing(12);
    _errorLine = new TextLabel({}, TextRole::bodyMedium, ColorRole::error, card);
    _errorLine->setObjectName(QStringLiteral("phoneCardMessage"));
    _errorLine->setWeight(700);
    _errorLine->setWordWrap(true);
    layout->addWidget(_errorLine);

    _securityCheck = new OtpSecurityCheckCard(card);
    connect(_securityCheck, &OtpSecurityCheckCard::openRequested, this,
            &AuthScreen::_openOtpSecurityCheck);
    layout->addSpacing(12);
    layout->addWidget(_securityCheck);

    layout->addSpacing(16);
    _mainButton = new Button({}, Button::Kind::filled, card);
    _mainButton->setObjectName(QStringLiteral("phoneMainButton"));
    // The segment is read at the moment of the click, so one button serves both forms without
    // being reconnected when the segment changes.
    connect(_mainButton, &Button::clicked, this, [this] {
        if (_registerMode) {
            _register();
        } else {
            _login();
        }
    });
    layout->addWidget(_mainButton);
    layout->addSpacing(10);
    _passkeyButton = new Button({}, Button::Kind::outlined, card);
    _passkeyButton->setObjectName(QStringLiteral("passkeyButton"));
    _passkeyButton->setIcon(QStringLiteral("fingerprint"));
    connect(_passkeyButton, &Button::clicked, this, [this] { _passkeyLogin(); });
    layout->addWidget(_passkeyButton);
    return card;
}

// The fields above the code block for signing in. The card hides this whole box when registering,
// so its fields need no visibility of their own.
QWidget *AuthScreen::_loginFields(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("loginFields"));
    auto *fields = new QVBoxLayout(box);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    _loginCountry = new CountrySearchField(box);
    _loginCountry->setObjectName(QStringLiteral("loginCountryField"));
    // Both segments show the same _selectedCountry; the argument only tells the picker which phone
    // field it was opened for.
    connect(_loginCountry, &CountrySearchField::clicked, this,
            [this] { _showCountryPicker(PhoneField::login); });
    fields->addWidget(_loginCountry);
    _loginPhoneField = _phoneFieldWidget(PhoneField::login, box);
    _loginPhoneField->setHint(QStringLiteral("+383 44 123 456"));
    fields->addWidget(_loginPhoneField);
    return box;
}

QWidget *AuthScreen::_registerFields(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("registerFields"));
    auto *fields = new QVBoxLayout(box);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    const AppLocalizations &l10n = AppLocalizations::current();
    _nameField = new TextField(l10n.fullName(), box);
    _nameField->setObjectName(QStringLiteral("fullNameField"));
    fields->addWidget(_nameField);
    _companyField = new TextField(l10n.companyName(), box);
    _companyField->setObjectName(QStringLiteral("companyNameField"));
    fields->addWidget(_companyField);
    _userTypeButton = new SegmentedButton(box);
    _userTypeButton->setObjectName(QStringLiteral("userTypeSegments"));
    // The rebuild hands _userType back to the button, which makes the member, not the widget, the
    // source of the selection.
    connect(_userTypeButton, &SegmentedButton::valueChanged, this, [this](const QString &value) {
        _userType = value;
        _rebuild();
    });
    fields->addWidget(_userTypeButton);
    _registerCountry = new CountrySearchField(box);
    _registerCountry->setObjectName(QStringLiteral("registerCountryField"));
    connect(_registerCountry, &CountrySearchField::clicked, this,
            [this] { _showCountryPicker(PhoneField::registration); });
    fields->addWidget(_registerCountry);
    _registerPhoneField = _phoneFieldWidget(PhoneField::registration, box);
    fields->addWidget(_registerPhoneField);
    _cityField = new TextField(l10n.city(), box);
    _cityField->setObjectName(QStringLiteral("cityField"));
    fields->addWidget(_cityField);
    return box;
}

// Brings every widget in line with the state members and the store. It uses the widget pointers
// unchecked, so the card must have been built. Text in the input fields is left alone, which lets
// a countdown tick run this each second without disturbing what the user is typing.
void AuthScreen::_rebuildPhoneCard()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool busy = _state.busy();
    const int cooldown = _otpCooldownSeconds();

    _segments->setSegments({{QStringLiteral("login"), l10n.signIn(), {}},
                            {QStringLiteral("register"), l10n.createAccount(), {}}});
    _segments->setValue(_registerMode ? QStringLiteral("register") : QStringLiteral("login"));
    _loginBox->setVisible(!_registerMode);
    _registerBox->setVisible(_registerMode);

    _loginCountry->setLabel(l10n.country());
    _loginCountry->setCountry(_selectedCountry);
    // The number and the details are locked once a code is out, so that the code is checked
    // against the same entries it was requested for. _useDifferentNumber unlocks them.
    _loginCountry->setEnabled(!_codeSent);
    _loginPhoneField->setLabel(l10n.phoneNumber());
    _loginPhoneField->setEnabled(!_codeSent);

    _nameField->setLabel(l10n.fullName());
    _nameField->setEnabled(!_codeSent);
    _companyField->setLabel(l10n.companyName());
    _companyField->setEnabled(!_codeSent);
    _userTypeButton->setSegments({{kTransportCompany, QStringLiteral("Transport company"),
                                   QStringLiteral("local_shipping"), !_codeSent},
                                  {kFreightForwarder, QStringLiteral("Freight forwarder"),
                                   QStringLiteral("work"), !_codeSent}});
    _userTypeButton->setValue(_userType);
    _userTypeButton->setEnabled(!_codeSent);
    _registerCountry->setLabel(l10n.country());
    _registerCountry->setCountry(_selectedCountry);
    _registerCountry->setEnabled(!_codeSent);
    _registerPhoneField->setLabel(l10n.phoneNumber());
    _registerPhoneField->setEnabled(!_codeSent);
    _cityField->setLabel(l10n.city());
    _cityField->setEnabled(!_codeSent);

    // The code row appears only after a request succeeded; a refused first request leaves the form
    // as it was, with the message below it.
    _codeBlock->setVisible(_codeSent);
    _codeField->setLabel(l10n.smsVerificationCode());
    _differentNumberButton->setText(l10n.useDifferentNumber());
    _resendButton->setText(cooldown > 0 ? QStringLiteral("Resend in %1s").arg(cooldown)
                                        : QStringLiteral("Resend code"));
    _resendButton->setEnabled(cooldown <= 0);
    // Shown once the server has asked for the second code, and only when signing in; _register
    // does not read this field.
    _twoFactorField->setVisible(!_registerMode && _twoFactorRequired);
    _twoFactorField->setLabel(l10n.authenticatorCode());

    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    _securityCheck->setVisible(_otpSecurityCheckVisible());
    _securityCheck->setState(_riskCheckOpened, busy);

    // The button has two jobs: with a code sent it verifies or registers, otherwise it requests a
    // code. The countdown matters only for the second job, so with 30 seconds left it reads "Try
    // again in 30s" before a code is sent, but still "verify" or "create account" after.
    QString label;
    if (_codeSent) {
        label = _registerMode ? l10n.createAccount() : l10n.verifyAndContinue();
    } else if (cooldown < 1) {
        label = l10n.sendVerificationCode();
    } else {
        label = QStringLiteral("Try again in %1s").arg(cooldown);
    }
    _mainButton->setText(label);
    _mainButton->setIcon(_registerMode ? QStringLiteral("add") : QStringLiteral("phone"));
    _mainButton->setBusy(busy);
    // While the store is busy the enabled state is left as setBusy made it. Otherwise the button
    // is off during an opened security check, and during a countdown without a code: 12 seconds
    // left disables it when _codeSent is false but not when it is true.
    if (!busy) {
        _mainButton->setEnabled(!_riskCheckOpened && !(cooldown > 0 && !_codeSent));
    }
    _passkeyButton->setVisible(!_registerMode);
    _passkeyButton->setText(l10n.signInWithPasskey());
    _passkeyButton->setEnabled(!busy);
}

// Changing segment also drops the code step, because signing in and registering request their
// codes by different calls and for separately kept numbers.
void AuthScreen::_selectSegment(bool registerMode)
{
    _registerMode = registerMode;
    _resetOtpStep();
}

// Returns the card to the state before any code was requested, including the countdown, the
// security check and the message. The typed phone number and registration details stay.
void AuthScreen::_resetOtpStep()
{
    _codeSent = false;
    _twoFactorRequired = false;
    // One test covers both fields, since _phoneLoginCard creates them together; before that there
    // is nothing to clear.
    if (_codeField) {
        _codeField->clear();
        _twoFactorField->clear();
    }
    _otpResendAt.reset();
    _riskChallengeId.reset();
    _riskChallengePageUrl.reset();
    _riskCheckOpened = false;
    _otpCooldownTimer.stop();
    // Also moves the polling generation on, so a status answer still on its way cannot request a
    // code for the abandoned step.
    _stopOtpRiskPolling();
    _error.reset();
    _rebuild();
}

void AuthScreen::_useDifferentNumber()
{
    if (_registerMode) {
        _resetOtpStep();
        return;
    }
    // Signing in keeps the countdown, the two-step state, the security check and the
    // message.
    _codeSent = false;
    // The old code belongs to the previous number. With the countdown still running, the rebuilt
    // main button shows the remaining wait and stays disabled until it ends.
    _codeField->clear();
    _rebuild();
}

int AuthScreen::_otpCooldownSeconds() const
{
    return OtpTiming::cooldownSeconds(_otpResendAt, _now());
}

// Stopping first keeps a tick of an earlier countdown from running beside the new one. With no
// seconds left nothing is scheduled, and the caller's own rebuild shows the final state.
void AuthScreen::_startOtpCooldownTimer()
{
    _otpCooldownTimer.stop();
    if (_otpCooldownSeconds() > 0) {
        _scheduleOtpCooldownTick();
    }
}

void AuthScreen::_scheduleOtpCooldownTick()
{
    // A second's tick; the one that reaches 0 still rebuilds, then the ticks end. The
    // timer belongs to the screen: no tick comes after it has closed.
    _otpCooldownTimer.start(kOtpCooldownTickMs, [this] {
        if (_otpCooldownSeconds() >= 1) {
            _scheduleOtpCooldownTick();
        }
        _rebuild();
    });
}

// Takes the wait from the store's answer to a successful request. It does not rebuild;
// _requestOtpForCurrent does that once the rest of the state is set.
void AuthScreen::_applyOtpRequestState(const std::optional<OtpRequestState> &state)
{
    _otpResendAt = OtpTiming::resendAtAfterRequest(state, _now());
    _startOtpCooldownTimer();
}

// Requests a code for the visible segment and opens the code step on success. An ApiException is
// shown on the card and ends here normally, so callers cannot tell a refusal from a success by the
// result; other exceptions pass to them. The challenge id is taken by value because it is still
// read after the wait, when the member may have been reset.
QCoro::Task<void> AuthScreen::_requestOtpForCurrent(std::optional<QString> riskChallengeId)
{
    // The coroutine can outlive the screen. The pointer turns null when the screen is destroyed
    // and is tested after the wait, before a member is touched.
    QPointer<AuthScreen> self(this);
    AppState *state = &_state;
    const bool registration = _registerMode;
    const QString phone = registration ? _registerPhone : _loginPhone;
    try {
        QCoro::Task<void> request = startCodeRequest(*state, phone, registration, riskChallengeId);
        // The store is busy from here on: the buttons are disabled before a second press.
        _rebuild();
        co_await std::move(request);
    } catch (const ApiException &error) {
        if (self) {
            self->_handleOtpRequestException(error, riskChallengeId.has_value());
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // A sent code ends any security check: its challenge, page and polling are all dropped, so the
    // check card disappears and the main button is free for verifying.
    _applyOtpRequestState(state->otpRequestState());
    _codeSent = true;
    _riskChallengeId.reset();
    _riskChallengePageUrl.reset();
    _riskCheckOpened = false;
    _stopOtpRiskPolling();
    // When the store supplies a code itself, it is filled in and also named on the message line,
    // which here carries information and not an error.
    const QString debugCode = state->otpDebugCode().value_or(QString());
    if (!debugCode.isEmpty()) {
        _codeField->setText(debugCode);
        _error = AppLocalizations::current().localTestCode(debugCode);
    }
    _rebuild();
}

// Turns a refusal into a message, a wait and possibly a security check. _codeSent is not changed,
// so a refused resend leaves the code field open for the code sent earlier.
void AuthScreen::_handleOtpRequestException(const ApiException &error, bool afterSecurityCheck)
{
    const OtpRefusal refusal = OtpRefusal::fromBody(error.body, _clock->timeZone());
    _error = error.message;
    // The current resend time goes in as well, so the refusal is weighed together with a countdown
    // that may already be running.
    _otpResendAt = refusal.resendAt(_now(), _otpResendAt);
    if (afterSecurityCheck) {
        // The check was passed but its code refused: nothing is left to wait for, so the
        // card offers the check (or a new request) again instead of waiting for good.
        _riskCheckOpened = false;
    }
    // A new challenge replaces the old one, and polling for the old one must end first, or its
    // answer could still act on the card. The fixed text replaces the server's message set above.
    if (refusal.needsSecurityCheck()) {
        _riskChallengeId = refusal.riskChallengeId;
        _riskChallengePageUrl = refusal.riskChallengePageUrl;
        _riskCheckOpened = false;
        _stopOtpRiskPolling();
        _error = kSecurityCheckRequired;
    }
    _rebuild();
    _startOtpCooldownTimer();
}

QCoro::Task<void> AuthScreen::_resendCode()
{
    // A failure other than a refusal is not shown from here.
    try {
        QCoro::Task<void> request = _requestOtpForCurrent();
        co_await std::move(request);
    } catch (const std::exception &e) {
        qCDebug(lcAuth) << "Code not resent:" << e.what();
    }
}

// Both the id and the page address are needed: one for polling, the other for the browser. An
// absent or empty value of either hides the card.
bool AuthScreen::_otpSecurityCheckVisible() const
{
    return _riskChallengeId && !_riskChallengeId->isEmpty() && _riskChallengePageUrl &&
           !_riskChallengePageUrl->isEmpty();
}

void AuthScreen::_openOtpSecurityCheck()
{
    // Past this test both optionals hold a value, which the dereferences below depend on.
    if (!_otpSecurityCheckVisible() || _state.busy()) {
        return;
    }
    _riskCheckOpened = true;
    _error = kCompleteSecurityCheck;
    _rebuild();
    // A launcher that was already set is used as it is. Otherwise one is created on the first
    // opening, owned by the screen and reused afterwards.
    if (!_urlLauncher) {
        _ownedUrlLauncher = std::make_unique<DesktopUrlLauncher>();
        _urlLauncher = _ownedUrlLauncher.get();
    }
    // Only an http or https page is opened; whether the browser came up is not waited on.
    if (!_urlLauncher->openUrl(*_riskChallengePageUrl)) {
        qCDebug(lcAuth) << "The security check page was not opened";
    }
    // Polling starts whatever openUrl returned, and is bound to the id of the challenge just
    // opened.
    _startOtpRiskPolling(*_riskChallengeId);
}

void AuthScreen::_startOtpRiskPolling(const QString &challengeId)
{
    _stopOtpRiskPolling();
    _scheduleOtpRiskTick(challengeId, _riskPollGeneration);
}

// Stopping the timer ends future ticks, but a status request already sent still returns. Raising
// the generation makes it stale: a poll started under 4 finds 5 and gives up.
void AuthScreen::_stopOtpRiskPolling()
{
    _riskPollTimer.stop();
    ++_riskPollGeneration;
}

void AuthScreen::_scheduleOtpRiskTick(const QString &challengeId, quint64 generation)
{
    _riskPollTimer.start(kOtpRiskPollMs, [this, challengeId, generation] {
        // The next tick is armed before the poll starts, so the interval does not depend on how
        // long an answer takes. In the other order, a poll that stopped the timer at once would
        // see it armed again.
        _scheduleOtpRiskTick(challengeId, generation);
        _pollOtpRiskChallenge(challengeId, generation);
    });
}

// One status question for one challenge. Both arguments are taken by value, since they are needed
// after the wait, when the calling tick may be gone. A status other than "passed" or "expired"
// changes nothing, and the timer goes on.
QCoro::Task<void> AuthScreen::_pollOtpRiskChallenge(QString challengeId, quint64 generation)
{
    QPointer<AuthScreen> self(this);
    AppState *state = &_state;
    OtpRiskChallengeState check;
    try {
        QCoro::Task<OtpRiskChallengeState> request = state->getOtpRiskChallenge(challengeId);
        check = co_await std::move(request);
    } catch (const std::exception &e) {
        // The next tick asks again.
        qCDebug(lcAuth) << "Security check status not read:" << e.what();
        co_return;
    }
    // The screen is tested first, because the generation is a member of it.
    if (!self || generation != _riskPollGeneration) {
        co_return;
    }
    if (check.status == QLatin1String("passed")) {
        // Stopped before the code is requested: with slow answers two polls can be out together,
        // and the second "passed" must not request another code.
        _stopOtpRiskPolling();
        try {
            QCoro::Task<void> request = _requestOtpForCurrent(challengeId);
            co_await std::move(request);
        } catch (const std::exception &e) {
            qCDebug(lcAuth) << "Code not requested after the security check:" << e.what();
        }
    } else if (check.status == QLatin1String("expired")) {
        _stopOtpRiskPolling();
        // Clearing the flag lets the main button be enabled again so that a new code can be
        // requested.
        _riskCheckOpened = false;
        _error = kSecurityCheckExpired;
        _rebuild();
    }
}

// The first half of both _login and _register. It returns true only if the code step was already
// open; otherwise it requests a code and returns false even on success. The first press thus sends
// the code, and the second one, with the code typed, goes on to verify.
QCoro::Task<bool> AuthScreen::_codeAlreadySent()
{
    _error.reset();
    _rebuild();
    if (_codeSent) {
        co_return true;
    }
    QCoro::Task<void> request = _requestOtpForCurrent();
    const Outcome<void> requested = co_await attempt(this, std::move(request));
    // Refusals were already shown by _requestOtpForCurrent; what fails here is another kind of
    // error, shown only if the screen still exists.
    if (requested.failed() && !requested.gone()) {
        _error = requested.error();
        _rebuild();
    }
    co_return false;
}

QCoro::Task<void> AuthScreen::_login()
{
    QCoro::Task<bool> asking = _codeAlreadySent();
    const Outcome<bool> sent = co_await attempt(this, std::move(asking));
    // A failure of the first step goes on to the caller, and a closed screen ends the method, so
    // the result is read only when there is one.
    sent.rethrow();
    if (sent.gone() || !*sent) {
        co_return;
    }
    // Both fields are always passed. On the first attempt the authenticator field is normally
    // still hidden and empty; after the server asks for it, the next press sends both codes.
    QCoro::Task<void> verifying = _state.verifyOtp(_codeField->text(), _twoFactorField->text());
    _rebuild();
    const Outcome<void> verified = co_await attempt(this, std::move(verifying));
    if (verified.gone() || !verified.failed()) {
        co_return;
    }
    const QString text = verified.error();
    // A partial match, so text around the phrase does no harm. _codeSent stays true, which makes
    // the next press verify again without requesting a new code.
    if (text.contains(kTwoFactorRequired)) {
        _twoFactorRequired = true;
        _error = AppLocalizations::current().enterAuthenticatorCode();
    } else {
        _error = text;
    }
    _rebuild();
}

// Creates the account with the code from the first press. On failure the code step stays open, so
// the user can correct the code and press again.
QCoro::Task<void> AuthScreen::_register()
{
    QCoro::Task<bool> asking = _codeAlreadySent();
    const Outcome<bool> sent = co_await attempt(this, std::move(asking));
    sent.rethrow();
    if (sent.gone() || !*sent) {
        co_return;
    }
    // Sent as typed: the server checks the fields and its message is shown.
    Json::Object company;
    company["company_name"] = Json::fromQString(_companyField->text());
    company["country"] = Json::fromQString(_countryName);
    company["city"] = Json::fromQString(_cityField->text());
    Json::Object fields;
    fields["name"] = Json::fromQString(_nameField->text());
    // The same member the code was requested for; its field has been locked since then, so number
    // and challenge belong together.
    fields["phone"] = Json::fromQString(_registerPhone);
    fields["otp_challenge_id"] = Json::toValue(_state.otpChallengeId());
    fields["otp_code"] = Json::fromQString(_codeField->text());
    fields["user_type"] = Json::fromQString(_userType);
    fields["company"] = std::move(company);
    QCoro::Task<void> registering = _state.registerAccount(std::move(fields));
    _rebuild();
    const Outcome<void> registered = co_await attempt(this, std::move(registering));
    if (registered.gone() || !registered.failed()) {
        co_return;
    }
    _error = registered.error();
    _rebuild();
}

// Independent of the code step: neither the phone number nor _codeSent is read or changed.
QCoro::Task<void> AuthScreen::_passkeyLogin()
{
    _error.reset();
    _rebuild();
    QCoro::Task<void> signingIn = _state.loginWithPasskey();
    // The second rebuild picks up the busy state, which the store enters only once the call above
    // has started.
    _rebuild();
    const Outcome<void> signedIn = co_await attempt(this, std::move(signingIn));
    if (signedIn.gone() || !signedIn.failed()) {
        co_return;
    }
    _error = signedIn.error();
    _rebuild();
}
