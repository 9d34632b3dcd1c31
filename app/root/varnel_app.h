#pragma once

// The root of the app: owns the one AppState, builds the frame (themes, theme mode,
// language, text scale, keyboard dismissal) and chooses the home screen.

#include "ui/surface.h"
#include "ui/theme.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ApiClient;
class AppState;
class NotificationService;
class RealtimeService;
class SystemTheme;
class QStackedLayout;
struct AppStatePlatform;

ThemeData buildVarnelTheme();
ThemeData buildVarnelDarkTheme();

// factor = fontScale / 100 x 0.92, clamped to 0.82 ... 1.12.
double varnelTextScaleFactor(qint64 fontScale);

class Button;
class CircularProgress;
class TextLabel;

// A plain page: the logo, an 18 px gap and a 28 px spinner, centred. While a failed
// start-up waits for its next try, the spinner gives way to the failure in one line and
// "Retry".
class LaunchScreen : public Surface
{
    Q_OBJECT
public:
    explicit LaunchScreen(QWidget *parent = nullptr);
    explicit LaunchScreen(AppState *state, QWidget *parent = nullptr);

private:
    void _rebuild();

    AppState *_state = nullptr;
    CircularProgress *_spinner = nullptr;
    QWidget *_failure = nullptr;
    TextLabel *_failureText = nullptr;
    Button *_retryButton = nullptr;
    Button *_signOutButton = nullptr;
};

// Sees every mouse press in the root's window without taking it; a press outside the
// focused widget's rectangle takes the focus away from it (ending text entry).
class KeyboardDismissScope : public QObject
{
    Q_OBJECT
public:
    explicit KeyboardDismissScope(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _root;
};

class VarnelApp : public QWidget
{
    Q_OBJECT
public:
    enum class Home { launch, signIn, passwordReset, shell };

    // Takes ownership of api and realtime. `platform` and `systemTheme` are for tests;
    // left empty the desktop's own are used.
    VarnelApp(std::unique_ptr<ApiClient> api, std::unique_ptr<RealtimeService> realtime,
              QWidget *parent = nullptr);
    VarnelApp(std::unique_ptr<ApiClient> api, std::unique_ptr<RealtimeService> realtime,
              std::unique_ptr<NotificationService> push, const AppStatePlatform &platform,
              SystemTheme *systemTheme, QWidget *parent = nullptr);
    ~VarnelApp() override;

    AppState &state() const { return *_state; }
    Home home() const { return _home; }
    QWidget *homeWidget() const { return _homeWidget; }

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void _rebuildFrame();
    void _chooseHome();
    QWidget *_makeHome(Home home);

    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<RealtimeService> _realtime;
    std::unique_ptr<NotificationService> _push;
    std::unique_ptr<AppState> _state;
    SystemTheme *_systemTheme = nullptr;
    QStackedLayout *_stack = nullptr;
    Home _home = Home::launch;
    QPointer<QWidget> _homeWidget;
};
