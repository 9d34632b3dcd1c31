#pragma once

// The whole app as a user meets it: the root app built the way the app's entry point builds
// it (desktop secure store, settings file, WebSocket realtime client, push registration,
// the desktop channel, notification sounds) against the in-process stand-in with the demo
// data, in a window of a given size. Journeys find controls by the names a screen reader
// reads out and press them with the mouse and keys, so they read as a user's steps:
//
//     app.click(l10n.search());
//     app.type(l10n.search(), "Tirana");
//     app.waitFor([&] { ... }, "the board shows Tirana's loads");
//     app.step("board searched");
//
// A step that cannot be taken throws; run a journey's body through Journey::run, which turns
// the throw into the test's failure.

#include "l10n/app_localizations.h"

#include <QAccessible>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class AppState;
class BinaryMessenger;
class DevServer;
class MessengerLink;
class MethodChannel;
class QNetworkAccessManager;
class QWidget;
class SecureStore;
class VarnelApp;

namespace Journey {

// A step that could not be taken, with what the user would have needed to see.
class StepFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs a journey's steps; a failed step fails the running test with its message.
void run(const std::function<void()> &steps);

// One control as assistive technology sees it: its name, role and where it is on screen.
struct Control
{
    QString name;
    QString value; // a field's text, a drop-down's choice, a badge's count
    QString description;
    QAccessible::Role role = QAccessible::NoRole;
    QRect screenRect;         // the part of it inside the screen
    QRect fullRect;           // all of it, also what lies beyond the window's edge
    QPointer<QWidget> widget; // the widget itself, or the composite control holding the part
    bool isPart = false;      // a segment, tab or menu row of a composite control

    // The text field's editor, or the widget itself.
    QWidget *editor() const;
};

// Another user of the stand-in on a device of their own: signed in with a one-time code over
// the REST API and acting through it, as their phone would.
class RestUser
{
public:
    RestUser(DevServer &server, const QString &phone);
    ~RestUser();
    qint64 id() const { return _id; }
    // Sends the request and returns the answer's JSON; a failed request fails the step.
    QByteArray call(const QByteArray &verb, const QString &path, const QByteArray &json = {});
    void sendMessage(qint64 chatId, const QString &text);

private:
    DevServer &_server;
    std::unique_ptr<QNetworkAccessManager> _nam;
    QString _token;
    qint64 _id = 0;
};

// While it lives, warnings are what the journey expects (the server is away, say): they are
// kept instead of failing the test, and the journey checks them.
class ExpectedWarnings
{
public:
    ExpectedWarnings();
    ~ExpectedWarnings();
    QStringList lines() const;
};

// What the desktop host received on its channel, one "method arguments" text per call.
struct DesktopHost
{
    QStringList calls;
    int count(const QString &method) const;
};

class App
{
public:
    // The journey's name names its screenshot folder. Seeds the stand-in with the demo data
    // and starts it; the app itself starts with start().
    App(const QString &journey, QSize windowSize);
    ~App();

    DevServer &server() const { return *_server; }
    VarnelApp &root() const { return *_root; }
    AppState &state() const;
    DesktopHost &desktop() { return _desktop; }
    QSize windowSize() const { return _size; }
    bool wide() const;

    // As a stored session from an earlier start would: the user's token in the secure store.
    void rememberSession(qint64 userId);
    // Builds the root app and shows it; restart() destroys it first, as quitting and
    // starting again does, keeping the secure store and the settings folder.
    void start();
    void restart();
    // Waits for the shell (signed in, bootstrapped).
    void waitForShell();
    // The app's own language setting (the store saves it and the frame applies it).
    void useLanguage(const QString &code);
    void resize(QSize size);

    // The catalogue of the language now shown.
    const AppLocalizations &l10n() const { return AppLocalizations::current(); }

    // Finding: the first shown control with exactly this accessible name, waiting for it up
    // to timeoutMs. The failure names what was looked for and the names on screen.
    Control find(const QString &name, int timeoutMs = 5000);
    Control find(const QString &name, QAccessible::Role role, int timeoutMs = 5000);
    // Every shown control whose name starts with prefix.
    QList<Control> findAll(const std::function<bool(const Control &)> &match) const;
    std::optional<Control> shown(const QString &name) const;
    bool isShown(const QString &name) const { return shown(name).has_value(); }
    // Shown whole inside the window, and nothing on top of its centre (a click would reach
    // it where it stands).
    bool isReachable(const QString &name) const;
    // The names shown now, in the order a screen reader walks them.
    QStringList names() const;

    // Acting: a click at the control's centre, typing into a field (its text is replaced
    // when `replace`), keys to whatever has the focus.
    void click(const QString &name);
    void click(const Control &control);
    void type(const QString &fieldName, const QString &text, bool replace = true);
    void typeInFocus(const QString &text);
    // The text in the field of that name, as its editor holds it.
    QString textIn(const QString &fieldName);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Waiting: runs the event loop until cond holds; the failure says what did not happen.
    void waitFor(const std::function<bool()> &cond, const QString &what, int timeoutMs = 10000);
    void waitForName(const QString &name, int timeoutMs = 10000);
    void waitUntilGone(const QString &name, int timeoutMs = 10000);

    // A screenshot of the window as it stands, numbered in order:
    // build/screenshots/journeys/<journey>/<NN>_<what>.png
    void step(const QString &what);

    // Whatever could not be found or happened leaves the journey here.
    [[noreturn]] void fail(const QString &why) const;

private:
    void _build();
    QWidget *_window() const;
    std::optional<Control> _find(const QString &name, std::optional<QAccessible::Role> role) const;
    [[noreturn]] void _notFound(const QString &name, std::optional<QAccessible::Role> role) const;

    QString _journey;
    QSize _size;
    int _steps = 0;
    std::unique_ptr<DevServer> _server;
    std::unique_ptr<SecureStore> _secure;
    std::unique_ptr<MessengerLink> _link;
    std::unique_ptr<MethodChannel> _hostChannel;
    DesktopHost _desktop;
    std::unique_ptr<VarnelApp> _root;
};

// The rows every journey runs: wide and narrow in English, wide in German, narrow in Albanian.
void addRows();
struct Row
{
    QSize size;
    QString language;
};
Row currentRow();

// The usual start of a journey: the app of the current row (named journey + row), started
// with the user's stored session, the shell open in the row's language; then the steps.
void runSignedIn(const QString &journey, qint64 userId,
                 const std::function<void(App &app, const Row &row)> &steps);

} // namespace Journey
