#include "root/varnel_app.h"

#include "base/tasks.h"
#include "core/api/api_client.h"
#include "core/realtime/realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "features/auth/auth_screen.h"
#include "features/auth/forced_password_reset_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "platform/system_theme.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "shared/brand.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/focus_keeper.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

Q_LOGGING_CATEGORY(lcApp, "varnel.app")

ThemeData buildVarnelTheme()
{
    return ThemeData::varnelLight();
}

ThemeData buildVarnelDarkTheme()
{
    return ThemeData::varnelDark();
}

double varnelTextScaleFactor(qint64 fontScale)
{
    return Theme::textScaleFactor(int(std::clamp<qint64>(fontScale, -100000, 100000)));
}

LaunchScreen::LaunchScreen(QWidget *parent) : LaunchScreen(nullptr, parent) {}

LaunchScreen::LaunchScreen(AppState *state, QWidget *parent)
    : Surface(ColorRole::scaffoldBackground, parent), _state(state)
{
    setObjectName(QStringLiteral("LaunchScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *logo = new VarnelLogo(true, this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    _spinner = new CircularProgress(28, 2.4, this);
    _spinner->setObjectName(QStringLiteral("launchSpinner"));
    layout->addWidget(_spinner, 0, Qt::AlignHCenter);

    // A failed start-up: its reason in one line, and the way to try again at once.
    _failure = new QWidget(this);
    auto *row = new QHBoxLayout(_failure);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(8);
    row->addStretch(1);
    _failureText = new TextLabel({}, TextRole::bodyMedium, ColorRole::error, _failure);
    _failureText->setObjectName(QStringLiteral("startupFailureText"));
    _failureText->setElided(true);
    _failureText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(_failureText, 0, Qt::AlignVCenter);
    _retryButton = new Button({}, Button::Kind::text, _failure);
    _retryButton->setObjectName(QStringLiteral("startupRetryButton"));
    _retryButton->setIcon(QStringLiteral("refresh"));
    row->addWidget(_retryButton, 0, Qt::AlignVCenter);
    // The way out of a start-up that keeps failing (an account gone, a server that stays
    // down): the stored session ends as a sign-out ends it.
    _signOutButton = new Button({}, Button::Kind::text, _failure);
    _signOutButton->setObjectName(QStringLiteral("startupSignOutButton"));
    _signOutButton->setIcon(QStringLiteral("logout"));
    row->addWidget(_signOutButton, 0, Qt::AlignVCenter);
    row->addStretch(1);
    layout->addWidget(_failure);
    layout->addStretch(1);

    if (_state) {
        connect(_retryButton, &Button::clicked, _state, &AppState::retryStartup);
        connect(_signOutButton, &Button::clicked, _state, [state = _state] {
            runDetached(state->signOutOfStartup(), QStringLiteral("Unable to sign out"), lcApp(),
                        QtWarningMsg);
        });
        connect(_state, &AppState::changed, this, &LaunchScreen::_rebuild);
    }
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &LaunchScreen::_rebuild);
    _rebuild();
}

void LaunchScreen::_rebuild()
{
    const std::optional<QString> failure =
        _state ? _state->startupFailure() : std::optional<QString>();
    const bool trying = !failure || _state->startingUp();
    _spinner->setVisible(trying);
    _failure->setVisible(failure.has_value());
    if (failure) {
        const AppLocalizations &l10n = AppLocalizations::current();
        // One line: the reason's own line breaks would make it several.
        QString reason = *failure;
        reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
        _failureText->setText(l10n.startupFailed() + QLatin1Char(' ') + reason.simplified());
        _failureText->setToolTip(_failureText->fullText());
        _retryButton->setText(l10n.retry());
        _retryButton->setAccessibleName(l10n.retry());
        _retryButton->setEnabled(!_state->startingUp());
        _signOutButton->setText(l10n.signOut());
        _signOutButton->setAccessibleName(l10n.signOut());
        _signOutButton->setEnabled(!_state->startingUp());
    }
}

KeyboardDismissScope::KeyboardDismissScope(QWidget *root) : QObject(root), _root(root)
{
    qApp->installEventFilter(this);
}

bool KeyboardDismissScope::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !_root || !watched->isWidgetType()) {
        return false;
    }
    // The filter sees the press at the widget under the pointer, before that widget
    // handles it (and again at each parent it is passed on to). Looking at the first
    // delivery matters: a drag area or a scrim takes the press without taking the focus,
    // and the press never reaches the window. Seeing it again on the way up changes
    // nothing, since the focus is gone by then or the press lies inside it.
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != _root->window()) {
        return false;
    }
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !focused->hasFocus() || focused->window() != _root->window()) {
        return false;
    }
    // A field whose editor holds the focus through a focus proxy (the kit's text field)
    // counts as a whole: its label and padding are part of it.
    QWidget *box = focused;
    for (QWidget *w = focused->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *proxy = w->focusProxy();
        while (proxy && proxy->focusProxy()) {
            proxy = proxy->focusProxy();
        }
        if (proxy == focused) {
            box = w;
        }
    }
    const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    if (!QRect(box->mapToGlobal(QPoint(0, 0)), box->size()).contains(global)) {
        focused->clearFocus();
    }
    return false;
}

VarnelApp::VarnelApp(std::unique_ptr<ApiClient> api, std::unique_ptr<RealtimeService> realtime,
                     QWidget *parent)
    : VarnelApp(std::move(api), std::move(realtime), std::make_unique<InertNotificationService>(),
                AppStatePlatform{}, nullptr, parent)
{
}

VarnelApp::VarnelApp(std::unique_ptr<ApiClient> api, std::unique_ptr<RealtimeService> realtime,
                     std::unique_ptr<NotificationService> push, const AppStatePlatform &platform,
                     SystemTheme *systemTheme, QWidget *parent)
    : QWidget(parent), _api(std::move(api)), _realtime(std::move(realtime)), _push(std::move(push)),
      _systemTheme(systemTheme)
{
    setObjectName(QStringLiteral("VarnelApp"));
    setWindowTitle(QStringLiteral("Varnel"));
    if (!_systemTheme) {
        _systemTheme = new SystemTheme(this);
    }
    Theme::instance().setThemes(buildVarnelTheme(), buildVarnelDarkTheme());

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    new KeyboardDismissScope(this);

    _state = std::make_unique<AppState>(_api.get(), _push.get(), _realtime.get(), platform);
    connect(_state.get(), &AppState::changed, this, &VarnelApp::_rebuildFrame);
    connect(_systemTheme, &SystemTheme::changed, this, &VarnelApp::_rebuildFrame);

    _homeWidget = _makeHome(Home::launch);
    _stack->addWidget(_homeWidget);
    _rebuildFrame();

    // Start-up runs on its own; the launch screen shows until it has finished.
    runDetached(_state->bootstrap(), QStringLiteral("Start-up failed"), lcApp(), QtWarningMsg);
}

VarnelApp::~VarnelApp()
{
    // Screens go before the store they read, and so does whatever they show over the window
    // (the window may outlive the app: the host's does).
    if (OverlayHost *host = OverlayHost::existing(this)) {
        host->closeAll(true);
    }
    delete _homeWidget;
    _state.reset();
}

void VarnelApp::_rebuildFrame()
{
    Theme &theme = Theme::instance();
    bool dark = false;
    switch (_state->themeMode()) {
    case ThemeMode::light:
        dark = false;
        break;
    case ThemeMode::dark:
        dark = true;
        break;
    case ThemeMode::system:
        dark = _systemTheme->prefersDark();
        break;
    }
    theme.setBrightness(dark ? Brightness::dark : Brightness::light, isVisible());
    theme.setTextScale(varnelTextScaleFactor(_state->preferences().fontScale));
    LocalizationScope::instance().setLanguage(_state->preferences().language);
    _chooseHome();
}

void VarnelApp::_chooseHome()
{
    Home next = Home::launch;
    if (!_state->bootstrapped()) {
        next = Home::launch;
    } else if (const auto &user = _state->user()) {
        next = user->mustResetPassword ? Home::passwordReset : Home::shell;
    } else {
        next = Home::signIn;
    }
    if (next == _home && _homeWidget) {
        return;
    }
    QWidget *old = _homeWidget;
    if (old) {
        // The dialogs and sheets of the home that goes (a session that ended, a sign-in
        // that completed) go with it.
        if (OverlayHost *host = OverlayHost::existing(this)) {
            host->closeAll();
        }
    }
    // The keyboard on the home that goes, or on the frame around it (the window, the app):
    // the new home's first control takes it, as a page just opened does.
    QWidget *focused = QApplication::focusWidget();
    const bool handOver = focused
                              ? focused->isAncestorOf(this) || (old && old->isAncestorOf(focused))
                              : isActiveWindow();
    _home = next;
    _homeWidget = _makeHome(next);
    _stack->addWidget(_homeWidget);
    _stack->setCurrentWidget(_homeWidget);
    if (old) {
        _stack->removeWidget(old);
        old->deleteLater();
    }
    if (handOver) {
        handKeyboardToNewPage(_homeWidget);
    }
}

void VarnelApp::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The host's window hands the keyboard to the app as a whole when it is activated: the
    // first control of what shows takes it, not the bare frame where nothing shows it.
    if (_homeWidget && hasFocus()) {
        focusFirstControlOnceBuilt(_homeWidget);
    }
}

QWidget *VarnelApp::_makeHome(Home home)
{
    switch (home) {
    case Home::launch:
        return new LaunchScreen(_state.get(), this);
    case Home::signIn:
        return new AuthScreen(*_state, false, {}, this);
    case Home::passwordReset:
        return new ForcedPasswordResetScreen(*_state, this);
    case Home::shell:
        return new AppShell(*_state, varnelShellScreens(), this);
    }
    return new LaunchScreen(this);
}

#include "moc_varnel_app.cpp"
