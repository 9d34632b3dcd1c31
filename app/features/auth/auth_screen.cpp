/*
 * Builds the sign-in screen, with either a QR card or a phone card, and runs the QR sign-in. After
 * the first show a session is requested, its payload is shown as a code and a timer polls its
 * status; an approved session is redeemed and its token goes to the store. Each step writes its
 * result into the `_qr…` fields and calls `_rebuild()`, which copies them into the widgets. Steps
 * that wait for the server compare `_qrGeneration` afterwards, so an answer about a replaced
 * session changes nothing.
 */
#include "features/auth/auth_screen.h"

#include "base/clock.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/auth/auth_requests.h"
#include "features/auth/login_step.h"
#include "features/auth/qr_code_box.h"
#include "features/auth/qr_status_line.h"
#include "features/auth/wide_brand_header.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/url_launcher.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/checkbox.h"
#include "ui/icon.h"
#include "ui/scroll_area.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

Q_LOGGING_CATEGORY(lcAuth, "varnel.auth")

namespace {

// These three statuses end the polling. Any other value, such as "pending" or one the code does
// not know, returns false and the timer keeps asking.
bool sessionIsOver(const QString &status)
{
    return status == QLatin1String("denied") || status == QLatin1String("expired") ||
           status == QLatin1String("consumed");
}

// Sent when a session is started and merged into the redeem body, so the server gets the same
// device values both times.
Json::Object deviceDescription()
{
    Json::Object body;
    body["device_name"] = Json::fromQString(AuthScreen::kDeviceName);
    body["platform"] = "windows";
    body["client_type"] = "native";
    return body;
}

// Redeems an approved QR session and signs in with the session it gives.
QCoro::Task<void> redeemAndSignIn(AppState *state, QString sessionId, Json::Object body,
                                  bool remember)
{
    // Works only with its own copies and the store, never with the screen, so it can go on after
    // the screen has been destroyed.
    QCoro::Task<std::optional<QString>> request =
        AuthRequests::redeemQrSession(state->api(), std::move(sessionId), std::move(body));
    const std::optional<QString> token = co_await std::move(request);
    // The exception reaches `_redeemQrLoginSession()` as a failed outcome, whose text is shown in
    // the status line.
    if (!token) {
        throw AppException(QStringLiteral("The sign-in was approved, but no session was "
                                          "returned. Refresh the QR code."));
    }
    QCoro::Task<void> accepting = state->acceptQrSignIn(*token, remember);
    co_await std::move(accepting);
}

} // namespace

// Only one of the two cards is built, so the other card's widget pointers stay null and
// `_rebuild()` and `_updateLayout()` test for that. The built-in countries serve until the
// server's list has arrived.
AuthScreen::AuthScreen(AppState &state, bool startWithRegistration, std::function<void()> onBack,
                       QWidget *parent)
    : ThemedWidget(parent), _state(state), _onBack(std::move(onBack)),
      _phoneSignInOnly(startWithRegistration), _registerMode(startWithRegistration),
      _countries(DialCountries::builtIn()), _clock(Clock::system())
{
    setObjectName(QStringLiteral("AuthScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollArea(this);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(24, 24, 24, 24);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    if (_showQrLogin()) {
        // The factor 1000 against 1 on each side gives the card nearly all the width until it
        // reaches its maximum. With 1200 pixels to share, an 880 pixel column leaves 160 on each
        // side.
        centre->addWidget(_qrLoginCard(), 1000);
    } else {
        centre->addWidget(_phoneLoginCard(), 1000);
    }
    centre->addStretch(1);
    rows->addStretch(1);
    rows->addLayout(centre);
    rows->addStretch(1);
    scroll->setContent(content);

    connect(&_state, &AppState::changed, this, &AuthScreen::_rebuild);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &AuthScreen::_rebuild);
    // The window's final width may not be known yet; `showEvent()` and `resizeEvent()` work the
    // layout out again.
    _updateLayout();
    _rebuild();
}

AuthScreen::~AuthScreen()
{
    _stopQrPolling();
    _otpCooldownTimer.stop();
    _riskPollTimer.stop();
}

void AuthScreen::setClock(Clock *clock)
{
    // Null brings back the system clock that the constructor starts with.
    _clock = clock ? clock : Clock::system();
}

void AuthScreen::setTimerClock(KitClock *clock)
{
    // Both phone card timers run on the same clock. The QR poll is a plain QTimer and is not
    // affected.
    _otpCooldownTimer.setClock(clock);
    _riskPollTimer.setClock(clock);
}

void AuthScreen::setUrlLauncher(UrlLauncher *launcher)
{
    _urlLauncher = launcher;
}

void AuthScreen::_addBackButton(QVBoxLayout *layout, QWidget *parent, const QString &name)
{
    // Without a callback neither the button nor the space below it is added.
    if (!_onBack) {
        return;
    }
    auto *back = new Button(QStringLiteral("Back to overview"), Button::Kind::text, parent);
    back->setObjectName(name);
    back->setIcon(QStringLiteral("arrow_back"));
    connect(back, &Button::clicked, this, [this] {
        if (_onBack) {
            _onBack();
        }
    });
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addSpacing(8);
}

// Creates the widgets and keeps pointers to those that change later; their contents come from
// `_rebuild()` and their arrangement from `_updateLayout()`. The column has no parent until the
// constructor adds it to its layout.
QWidget *AuthScreen::_qrLoginCard()
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("qrLoginColumn"));
    column->setMaximumWidth(kQrColumnMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _addBackButton(layout, column, QStringLiteral("backToOverviewButton"));
    layout->addWidget(new WideBrandHeader(column));
    layout->addSpacing(18);
    // Why the user is here again: the server stopped accepting the session.
    _sessionEndedBox = new QWidget(column);
    auto *notice = new QVBoxLayout(_sessionEndedBox);
    // The gap below the notice lies inside the box, so hiding the box removes the gap as well.
    notice->setContentsMargins(0, 0, 0, 12);
    _sessionEndedLine =
        new TextLabel({}, TextRole::bodyLarge, ColorRole::onSurface, _sessionEndedBox);
    _sessionEndedLine->setObjectName(QStringLiteral("sessionEndedNotice"));
    _sessionEndedLine->setWeight(700);
    _sessionEndedLine->setWordWrap(true);
    notice->addWidget(_sessionEndedLine);
    layout->addWidget(_sessionEndedBox);

    _qrCard = new Card(Card::Kind::outlined, column);
    _qrCard->setObjectName(QStringLiteral("qrLoginCard"));
    _qrCardLayout = new QBoxLayout(QBoxLayout::LeftToRight, _qrCard);
    _qrCardLayout->setSpacing(28);

    auto *instructions = new QWidget(_qrCard);
    instructions->setObjectName(QStringLiteral("qrInstructions"));
    auto *steps = new QVBoxLayout(instructions);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(0);
    auto *title = new TextLabel(QStringLiteral("Scan to log in"), TextRole::headlineMedium,
                                ColorRole::onSurface, instructions);
    title->setObjectName(QStringLiteral("qrTitle"));
    title->setWeight(900);
    title->setWordWrap(true);
    steps->addWidget(title);
    steps->addSpacing(18);
    const QStringList texts = {QStringLiteral("Open Varnel on your phone."),
                               QStringLiteral("Go to Settings and choose QR scan."),
                               QStringLiteral("Scan this code to link this device.")};
    for (int i = 0; i < texts.size(); ++i) {
        auto *step = new LoginStep(i + 1, texts.at(i), instructions);
        step->setObjectName(QStringLiteral("qrStep%1").arg(i + 1));
        steps->addWidget(step);
        steps->addSpacing(10);
    }
    steps->addSpacing(8);
    _statusLine = new QrStatusLine(instructions);
    // Forced, because an unforced start is refused while a code is shown and its session is still
    // pending.
    connect(_statusLine, &QrStatusLine::refreshRequested, this,
            [this] { _startQrLoginSession(true); });
    steps->addWidget(_statusLine);
    steps->addSpacing(8);
    _rememberBox = new Checkbox(QStringLiteral("Stay logged in on this device"), instructions);
    _rememberBox->setObjectName(QStringLiteral("rememberDeviceCheckbox"));
    // Set before the signal is connected: the handler calls `_rebuild()`, which uses `_codeBox`,
    // and that is created only further down.
    _rememberBox->setChecked(_rememberDevice);
    connect(_rememberBox, &Checkbox::toggled, this, [this](bool checked) {
        _rememberDevice = checked;
        _rebuild();
    });
    steps->addWidget(_rememberBox, 0, Qt::AlignLeft);
    steps->addStretch(1);

    _codeBox = new QrCodeBox(_qrCard);
    // The instructions take the spare width, while the code box keeps its own size.
    _qrCardLayout->addWidget(instructions, 1);
    _qrCardLayout->addWidget(_codeBox, 0, Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(_qrCard);
    layout->addSpacing(16);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addStretch(1);
    auto *lock = new Icon(QStringLiteral("lock_outline"), 16, ColorRole::mutedText, column);
    lock->setObjectName(QStringLiteral("qrFooterIcon"));
    footer->addWidget(lock);
    auto *privacy = new TextLabel(QStringLiteral("Your freight chats stay private and "
                                                 "authenticated."),
                                  TextRole::bodySmall, ColorRole::mutedText, column);
    privacy->setObjectName(QStringLiteral("qrFooterText"));
    footer->addWidget(privacy);
    footer->addStretch(1);
    layout->addLayout(footer);
    return column;
}

// Measures the window rather than this widget, so 760 pixels of window width is wide and 759 is
// narrow. `_wide` is updated for the phone card too, which has no QR layout to arrange.
void AuthScreen::_updateLayout()
{
    const QWidget *frame = window();
    _wide = (frame ? frame->width() : width()) >= kWideMinWidth;
    if (!_qrCardLayout) {
        return;
    }
    _qrCardLayout->setDirection(_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const int padding = _wide ? 28 : 20;
    _qrCardLayout->setContentsMargins(padding, padding, padding, padding);
    _qrCardLayout->setAlignment(_codeBox, _wide ? Qt::AlignTop | Qt::AlignRight : Qt::AlignHCenter);
    _codeBox->setSide(_wide ? QrCodeBox::kWideSide : QrCodeBox::kNarrowSide);
}

// Can be called at any time and any number of times, since it only copies the current state into
// the widgets. Code that changes a displayed field has to call it, or the screen keeps showing the
// old value.
void AuthScreen::_rebuild()
{
    if (_phoneCard) {
        _rebuildPhoneCard();
    }
    // No status line means that the phone card is showing, so there is nothing more to update.
    if (!_statusLine) {
        return;
    }
    const bool ended = _state.sessionEnded();
    _sessionEndedBox->setVisible(ended);
    _sessionEndedLine->setText(ended ? AppLocalizations::current().sessionEnded() : QString());
    // A failed redeem is final until the user refreshes: its error shows no spinner.
    const bool busy = _qrStarting || (_qrRedeeming && !_qrError);
    _statusLine->setState(_qrStatus, _qrExpiresAt, busy, _qrError, !_qrStarting);
    _codeBox->setPayload(_qrPayload);
    _rememberBox->setChecked(_rememberDevice);
    // The redeem has already copied the choice, so a later change would have no effect on it. The
    // box is unlocked when a new session resets `_qrRedeeming`.
    _rememberBox->setEnabled(!_qrRedeeming);
}

void AuthScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ThemeData &data = theme().data();
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, data.scaffoldBackground);
    gradient.setColorAt(1, blend(data.scaffoldBackground, colors().primaryContainer, 0.35));
    painter.fillRect(rect(), gradient);
}

void AuthScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _updateLayout();
}

void AuthScreen::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    _updateLayout();
    // Later shows only refresh the layout; the requests are scheduled once in the screen's life.
    if (_firstShown) {
        return;
    }
    _firstShown = true;
    // The first frame is painted before anything is requested.
    QTimer::singleShot(0, this, &AuthScreen::_afterFirstFrame);
}

// The two requests do not wait for each other. On the phone card the second call returns at once.
void AuthScreen::_afterFirstFrame()
{
    _loadCountries();
    _ensureQrLoginStarted();
}

// A start that is still running blocks even a forced one. With a code shown and the status
// "pending", false gives no new session and true gives one; once the status is "expired", both do.
bool AuthScreen::_qrStartWanted(bool force) const
{
    return _showQrLogin() && !_qrStarting &&
           (force || !_qrPayload || _qrStatus != QLatin1String("pending"));
}

// Several calls before the event loop runs lead to one start, because `_qrStartScheduled` holds
// back the others.
void AuthScreen::_ensureQrLoginStarted()
{
    if (_phoneSignInOnly || !_showQrLogin() || _qrPayload || _qrStarting || _qrStartScheduled) {
        return;
    }
    _qrStartScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _qrStartScheduled = false;
        // Tested again because a refresh may have started a session between the scheduling and
        // this call.
        if (_phoneSignInOnly || !_showQrLogin() || _qrPayload || _qrStarting) {
            return;
        }
        _startQrLoginSession();
    });
}

// Resets the state of the previous session, asks for a new one and begins to poll it. Callers do
// not wait for it; a failure ends up in `_qrError`, and polling then stays off until another
// start.
QCoro::Task<void> AuthScreen::_startQrLoginSession(bool force)
{
    if (!_qrStartWanted(force)) {
        co_return;
    }
    _stopQrPolling();
    _qrStarting = true;
    _qrRedeeming = false;
    _qrError.reset();
    _qrStatus = QStringLiteral("pending");
    _qrSessionId.reset();
    _qrPollToken.reset();
    _qrExpiresAt.reset();
    // An unforced start leaves the old code on screen until the answer arrives.
    if (force) {
        _qrPayload.reset();
    }
    // From here on, answers to earlier requests fail their generation check.
    const quint64 generation = ++_qrGeneration;
    // A poll of the earlier session returns at its generation check without clearing this flag.
    // Left set, it would keep the new session from ever being polled.
    _qrPollInFlight = false;
    _rebuild();

    QCoro::Task<QrSignInSession> request =
        AuthRequests::startQrSession(_state.api(), deviceDescription());
    const Outcome<QrSignInSession> session = co_await attempt(this, std::move(request));
    // `gone()` comes first, because no member may be read once the screen has been destroyed.
    if (session.gone() || generation != _qrGeneration) {
        co_return;
    }
    _qrStarting = false;
    if (!session) {
        _qrError = session.error();
        _rebuild();
        co_return;
    }
    _qrSessionId = session->sessionId;
    _qrPollToken = session->pollToken;
    _qrPayload = session->payload;
    _qrExpiresAt = session->expiresAt;
    _qrStatus = session->status;
    if (!_qrSessionId || !_qrPollToken) {
        // Such a session can never be polled; waiting on it would last for ever.
        _qrError = errorText(AppException(
            QStringLiteral("The sign-in session could not be started. Refresh the QR code.")));
        _rebuild();
        co_return;
    }
    _rebuild();
    _startQrPolling();
    // The timer first fires after a whole interval, so the first poll is made directly.
    _pollQrLoginSession();
}

void AuthScreen::_startQrPolling()
{
    // Keeps it to one timer at most, even when polling is started twice.
    _stopQrPolling();
    _qrPollTimer = new QTimer(this);
    _qrPollTimer->setObjectName(QStringLiteral("qrPollTimer"));
    _qrPollTimer->setInterval(_state.timings().qrPollInterval);
    connect(_qrPollTimer, &QTimer::timeout, this, [this] { _pollQrLoginSession(); });
    _qrPollTimer->start();
}

void AuthScreen::_stopQrPolling()
{
    if (!_qrPollTimer) {
        return;
    }
    _qrPollTimer->stop();
    // Possibly inside the timer's own timeout signal.
    _qrPollTimer->deleteLater();
    // Null is how `qrPollTimer()` reports that nothing is polled, and it keeps the pointer from
    // outliving the timer.
    _qrPollTimer = nullptr;
}

// Run by each timer tick and once directly after the start. "approved" stops the timer and
// redeems, a finished session only stops it, and any other status waits for the next tick.
QCoro::Task<void> AuthScreen::_pollQrLoginSession()
{
    // One poll at a time: a slow answer is waited for rather than overtaken, so answers
    // arrive in order and the session is redeemed once.
    if (!_qrSessionId || !_qrPollToken || _qrRedeeming || _qrPollInFlight) {
        co_return;
    }
    _qrPollInFlight = true;
    // Remembered before the wait, since a refresh may raise `_qrGeneration` meanwhile.
    const quint64 generation = _qrGeneration;

    QCoro::Task<QString> request =
        AuthRequests::qrSessionStatus(_state.api(), *_qrSessionId, *_qrPollToken);
    const Outcome<QString> status = co_await attempt(this, std::move(request));
    if (status.gone() || generation != _qrGeneration) {
        co_return; // closed, or about a session that was replaced
    }
    _qrPollInFlight = false;
    if (_qrRedeeming) {
        co_return;
    }
    // The timer keeps running, so the next tick tries again, and a successful answer clears the
    // error.
    if (!status) {
        _qrError = status.error();
        _rebuild();
        co_return;
    }
    _qrStatus = *status;
    _qrError.reset();
    _rebuild();
    if (_qrStatus == QLatin1String("approved")) {
        _stopQrPolling();
        _redeemQrLoginSession(generation);
    } else if (sessionIsOver(_qrStatus)) {
        _stopQrPolling();
    }
}

QCoro::Task<void> AuthScreen::_redeemQrLoginSession(quint64 generation)
{
    // Allows one attempt for each session, even a failed one. If session 3 was tried, a second
    // call with 3 returns here, while a refresh makes session 4, which may be redeemed.
    if (_qrRedeemedGeneration == generation || !_qrSessionId || !_qrPollToken) {
        co_return;
    }
    _qrRedeemedGeneration = generation;
    // Stops further polls and locks the checkbox while the redeem runs.
    _qrRedeeming = true;
    _rebuild();

    // Everything the redeem needs is copied: the root replaces this screen as soon as the
    // store has a user, which is before the start-up has finished.
    AppState *state = &_state;
    const bool remember = _rememberDevice;
    Json::Object body;
    body["poll_token"] = Json::fromQString(*_qrPollToken);
    for (const auto &entry : deviceDescription()) {
        body[entry.key()] = entry.value();
    }
    body["remember_device"] = remember;

    QCoro::Task<void> redeeming = redeemAndSignIn(state, *_qrSessionId, std::move(body), remember);
    const Outcome<void> redeemed = co_await attempt(this, std::move(redeeming));
    // Success needs no update here, as the store's new user makes the root replace the screen.
    // After a failure `_qrRedeeming` stays true, so only a new session leads on.
    if (redeemed.gone() || generation != _qrGeneration || !redeemed.failed()) {
        co_return;
    }
    _qrError = redeemed.error();
    _rebuild();
}

#include "moc_auth_screen.cpp"
