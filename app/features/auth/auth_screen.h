#pragma once

// The app's home while nobody is signed in. Its QR card asks the server for a short-lived
// sign-in session, shows the session's payload as a QR code and polls the session until
// the phone app has approved it; then it redeems the session for a bearer token and hands
// it to the store, which starts the session, after which the root shows the shell.
//
// The screen's second card, sign-in and registration with a phone number, is shown
// instead when the screen is created with `startWithRegistration`; the country list that
// the phone fields use is loaded whichever card shows. The phone card asks the store for
// a one-time code, counts down until another may be sent, shows the server's browser
// security check and polls it, and signs in with the code (and the authenticator code
// when the account uses two-step verification), by passkey, or registers.

#include "core/state/otp_states.h"
#include "features/auth/dial_country.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class ApiException;
class AppState;
class Button;
class Card;
class Checkbox;
class Clock;
class CountrySearchField;
class LoginStep;
class OtpSecurityCheckCard;
class QBoxLayout;
class QTimer;
class QrCodeBox;
class QrStatusLine;
class SegmentedButton;
class TextField;
class TextLabel;
class UrlLauncher;

class AuthScreen : public ThemedWidget
{
    Q_OBJECT
public:
    // "Wide" is a window at least this wide.
    static constexpr int kWideMinWidth = 760;
    static constexpr int kQrColumnMaxWidth = 880;
    static constexpr int kPhoneCardMaxWidth = 460;
    static inline const QString kDeviceName = QStringLiteral("Varnel Desktop");
    // The country picker is a dialog on windows at least this wide, else a bottom sheet.
    static constexpr int kPickerDialogMinWidth = 560;
    static constexpr int kOtpCooldownTickMs = 1000;
    static constexpr int kOtpRiskPollMs = 2000;
    static constexpr int kCodeMaxLength = 6;
    static inline const QString kTransportCompany = QStringLiteral("transport_company");
    static inline const QString kFreightForwarder = QStringLiteral("freight_forwarder");

    // `onBack`, when given, adds a "Back to overview" button that calls it.
    explicit AuthScreen(AppState &state, bool startWithRegistration = false,
                        std::function<void()> onBack = {}, QWidget *parent = nullptr);
    ~AuthScreen() override;

    // The platform layers of the phone card, set before it is used; none is owned. Left
    // unset: the system's clocks and the desktop's browser.
    void setClock(Clock *clock);
    void setTimerClock(KitClock *clock);
    void setUrlLauncher(UrlLauncher *launcher);

    // The view state.
    bool phoneSignInOnly() const { return _phoneSignInOnly; }
    bool registerMode() const { return _registerMode; }
    bool qrStarting() const { return _qrStarting; }
    bool qrRedeeming() const { return _qrRedeeming; }
    bool qrStartScheduled() const { return _qrStartScheduled; }
    const std::optional<QString> &qrSessionId() const { return _qrSessionId; }
    const std::optional<QString> &qrPollToken() const { return _qrPollToken; }
    const std::optional<QString> &qrPayload() const { return _qrPayload; }
    const QString &qrStatus() const { return _qrStatus; }
    const std::optional<QDateTime> &qrExpiresAt() const { return _qrExpiresAt; }
    const std::optional<QString> &qrError() const { return _qrError; }
    // The polling timer (the store's QR poll interval) while the session is polled; null
    // otherwise.
    QTimer *qrPollTimer() const { return _qrPollTimer; }
    bool rememberDevice() const { return _rememberDevice; }
    const QList<DialCountry> &countries() const { return _countries; }
    const std::optional<DialCountry> &selectedCountry() const { return _selectedCountry; }
    const QString &countryName() const { return _countryName; }
    const QString &loginPhone() const { return _loginPhone; }
    const QString &registerPhone() const { return _registerPhone; }
    bool isWide() const { return _wide; }
    bool codeSent() const { return _codeSent; }
    bool twoFactorRequired() const { return _twoFactorRequired; }
    bool riskCheckOpened() const { return _riskCheckOpened; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QDateTime> &otpResendAt() const { return _otpResendAt; }
    const std::optional<QString> &riskChallengeId() const { return _riskChallengeId; }
    const std::optional<QString> &riskChallengePageUrl() const { return _riskChallengePageUrl; }
    const QString &userType() const { return _userType; }
    bool otpCooldownTimerActive() const { return _otpCooldownTimer.isActive(); }
    bool otpRiskPollTimerActive() const { return _riskPollTimer.isActive(); }
    int otpCooldownSeconds() const { return _otpCooldownSeconds(); }
    bool otpSecurityCheckVisible() const { return _otpSecurityCheckVisible(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _showQrLogin() const { return !_phoneSignInOnly && !_registerMode; }
    void _afterFirstFrame();
    void _ensureQrLoginStarted();
    bool _qrStartWanted(bool force) const;
    QCoro::Task<void> _startQrLoginSession(bool force = false);
    void _startQrPolling();
    void _stopQrPolling();
    QCoro::Task<void> _pollQrLoginSession();
    QCoro::Task<void> _redeemQrLoginSession(quint64 generation);

    enum class PhoneField { login, registration };

    // Countries (auth_screen_countries.cpp).
    QCoro::Task<void> _loadCountries();
    void _selectCountryAndApply(const std::optional<DialCountry> &choice);
    void _syncCountryFromPhone(PhoneField field);
    void _handlePhoneEdited(PhoneField field, const QString &text);
    QCoro::Task<void> _showCountryPicker(PhoneField field);
    void _selectCountry(const DialCountry &country, PhoneField field);
    void _applyDialCode(PhoneField field, const std::optional<DialCountry> &next,
                        const std::optional<DialCountry> &previous);
    void _setPhoneText(PhoneField field, const QString &text);
    const QString &_phoneText(PhoneField field) const;

    // The phone card (auth_screen_phone.cpp).
    QWidget *_phoneLoginCard();
    QWidget *_loginFields(QWidget *parent);
    QWidget *_registerFields(QWidget *parent);
    TextField *_phoneFieldWidget(PhoneField field, QWidget *parent);
    void _rebuildPhoneCard();
    QCoro::Task<void> _login();
    // Asks for the code when none was sent yet (an error is shown); true when it was sent
    // before, so the form goes on to check it.
    QCoro::Task<bool> _codeAlreadySent();
    QCoro::Task<void> _register();
    QCoro::Task<void> _requestOtpForCurrent(std::optional<QString> riskChallengeId = std::nullopt);
    QCoro::Task<void> _resendCode();
    void _applyOtpRequestState(const std::optional<OtpRequestState> &state);
    void _handleOtpRequestException(const ApiException &error, bool afterSecurityCheck);
    void _startOtpCooldownTimer();
    void _scheduleOtpCooldownTick();
    int _otpCooldownSeconds() const;
    bool _otpSecurityCheckVisible() const;
    void _openOtpSecurityCheck();
    void _startOtpRiskPolling(const QString &challengeId);
    void _stopOtpRiskPolling();
    void _scheduleOtpRiskTick(const QString &challengeId, quint64 generation);
    QCoro::Task<void> _pollOtpRiskChallenge(QString challengeId, quint64 generation);
    void _resetOtpStep();
    void _useDifferentNumber();
    void _selectSegment(bool registerMode);
    QCoro::Task<void> _passkeyLogin();
    QDateTime _now() const;

    QWidget *_qrLoginCard();
    // "Back to overview" at the top of a sign-in card, when the screen has a way back.
    void _addBackButton(QVBoxLayout *layout, QWidget *parent, const QString &name);
    void _updateLayout();
    void _rebuild();

    AppState &_state;
    std::function<void()> _onBack;

    bool _phoneSignInOnly;
    bool _registerMode;
    bool _qrStarting = false;
    bool _qrRedeeming = false;
    bool _qrStartScheduled = false;
    std::optional<QString> _qrSessionId;
    std::optional<QString> _qrPollToken;
    std::optional<QString> _qrPayload;
    QString _qrStatus = QStringLiteral("pending");
    std::optional<QDateTime> _qrExpiresAt;
    std::optional<QString> _qrError;
    QTimer *_qrPollTimer = nullptr;
    bool _rememberDevice = true;
    // Each new session gets the next number, so that answers about an earlier one are
    // recognised and dropped.
    quint64 _qrGeneration = 0;
    bool _qrPollInFlight = false;
    std::optional<quint64> _qrRedeemedGeneration;
    bool _firstShown = false;

    QList<DialCountry> _countries;
    std::optional<DialCountry> _selectedCountry;
    // The texts of the phone card's fields (the country's name has no field of its own).
    QString _countryName;
    QString _loginPhone;
    QString _registerPhone;

    // The phone card's steps.
    bool _codeSent = false;
    bool _twoFactorRequired = false;
    bool _riskCheckOpened = false;
    std::optional<QString> _error;
    std::optional<QDateTime> _otpResendAt;
    std::optional<QString> _riskChallengeId;
    std::optional<QString> _riskChallengePageUrl;
    QString _userType = kTransportCompany;
    bool _settingPhoneText = false;
    KitTimer _otpCooldownTimer{this};
    KitTimer _riskPollTimer{this};
    // Each start and stop of the polling gets the next number, so that an answer of a poll
    // that was stopped meanwhile is dropped.
    quint64 _riskPollGeneration = 0;
    Clock *_clock;
    UrlLauncher *_urlLauncher = nullptr;
    std::unique_ptr<UrlLauncher> _ownedUrlLauncher;

    bool _wide = false;
    QBoxLayout *_qrCardLayout = nullptr;
    Card *_qrCard = nullptr;
    QrStatusLine *_statusLine = nullptr;
    TextLabel *_sessionEndedLine = nullptr;
    QWidget *_sessionEndedBox = nullptr;
    QrCodeBox *_codeBox = nullptr;
    Checkbox *_rememberBox = nullptr;

    // The phone card's widgets (none while the QR card shows).
    Card *_phoneCard = nullptr;
    SegmentedButton *_segments = nullptr;
    QWidget *_loginBox = nullptr;
    QWidget *_registerBox = nullptr;
    CountrySearchField *_loginCountry = nullptr;
    CountrySearchField *_registerCountry = nullptr;
    TextField *_loginPhoneField = nullptr;
    TextField *_registerPhoneField = nullptr;
    TextField *_nameField = nullptr;
    TextField *_companyField = nullptr;
    SegmentedButton *_userTypeButton = nullptr;
    TextField *_cityField = nullptr;
    QWidget *_codeBlock = nullptr;
    TextField *_codeField = nullptr;
    Button *_differentNumberButton = nullptr;
    Button *_resendButton = nullptr;
    TextField *_twoFactorField = nullptr;
    TextLabel *_errorLine = nullptr;
    OtpSecurityCheckCard *_securityCheck = nullptr;
    Button *_mainButton = nullptr;
    Button *_passkeyButton = nullptr;
};
