#pragma once

// The app's home while nobody is signed in. Its QR card asks the server for a short-lived
// sign-in session, shows the session's payload as a QR code and polls the session until
// the phone app has approved it; then it redeems the session for a bearer token and hands
// it to the store, which starts the session, after which the root shows the shell.
//
// The screen's second card, sign-in and registration with a phone number, is shown
// instead when the screen is created with `startWithRegistration`; the country list that
// the phone fields use is loaded whichever card shows.

#include "features/auth/dial_country.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AppState;
class Button;
class Card;
class Checkbox;
class LoginStep;
class QBoxLayout;
class QTimer;
class QrCodeBox;
class QrStatusLine;

class AuthScreen : public ThemedWidget
{
    Q_OBJECT
public:
    // "Wide" is a window at least this wide.
    static constexpr int kWideMinWidth = 760;
    static constexpr int kQrColumnMaxWidth = 880;
    static constexpr int kPhoneCardMaxWidth = 460;
    static inline const QString kDeviceName = QStringLiteral("Varnel Desktop");

    // `onBack`, when given, adds a "Back to overview" button that calls it.
    explicit AuthScreen(AppState &state, bool startWithRegistration = false,
                        std::function<void()> onBack = {}, QWidget *parent = nullptr);
    ~AuthScreen() override;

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

    QCoro::Task<void> _loadCountries();
    void _selectCountryAndApply(const std::optional<DialCountry> &choice);
    void _syncCountryFromPhone(const QString &phone);

    QWidget *_qrLoginCard();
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

    bool _wide = false;
    QBoxLayout *_qrCardLayout = nullptr;
    Card *_qrCard = nullptr;
    QrStatusLine *_statusLine = nullptr;
    QrCodeBox *_codeBox = nullptr;
    Checkbox *_rememberBox = nullptr;
};
