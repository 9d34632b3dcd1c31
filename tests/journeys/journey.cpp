/*
 * Drives the real app window in this process the way a user would, against a local server filled
 * with demo data. App's constructor clears the stored state and starts the server and the host's
 * end of the desktop channel; rememberSession may then store a token, and start builds the window.
 * Controls are looked up by their accessible names, and mouse and key events go to the widgets
 * found at their places, with the event loop running during waits. A step that cannot be done
 * saves a picture and throws StepFailed, which run turns into a test failure. RestUser acts as a
 * second person over HTTP, and ExpectedWarnings collects the warnings logged during its lifetime.
 */
#include "journey.h"

#include "core/api/api_client.h"
#include "core/realtime/websocket_realtime_service.h"
#include "core/services/channel_desktop_integration_service.h"
#include "core/services/push_notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "l10n/localization_scope.h"
#include "messaging/messenger_link.h"
#include "messaging/method_channel.h"
#include "platform/key_value_store.h"
#include "platform/notification_sound_service.h"
#include "platform/secure_store.h"
#include "root/varnel_app.h"
#include "shared/asset_folder.h"
#include "support/live_client.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"
#include "ui/kit.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace Journey {

namespace {

// Roles a user can act on. _find prefers them when several controls on screen carry the same name.
bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

// Parts such as a single tab or row may have no object of their own, so the search climbs to the
// nearest ancestor that is a widget. The result is null if the chain holds none.
QWidget *widgetOf(QAccessibleInterface *iface)
{
    for (QAccessibleInterface *i = iface; i; i = i->parent()) {
        if (auto *w = qobject_cast<QWidget *>(i->object())) {
            return w;
        }
    }
    return nullptr;
}

// Walks what a screen reader would: every interface below root that is shown and on screen.
void walk(QAccessibleInterface *iface, const QRect &screen, QList<Control> &out, int depth = 0)
{
    // The depth limit ends the recursion even if an interface tree is extremely deep or loops back
    // on itself.
    if (!iface || !iface->isValid() || depth > 60) {
        return;
    }
    const QAccessible::State state = iface->state();
    // Returning here leaves out the whole subtree, not just this interface.
    if (state.invisible || state.offscreen) {
        return;
    }
    if (auto *w = qobject_cast<QWidget *>(iface->object()); w && !w->isVisible()) {
        return;
    }
    const QRect rect = iface->rect();
    // The root is exempt from this test and is not listed below, since it is the window or popup
    // being searched and not a control in it.
    if (depth > 0 && !rect.intersects(screen)) {
        return;
    }
    const QString name = iface->text(QAccessible::Name).trimmed();
    // An interface without a name is not listed, but its children are still visited, so plain
    // containers do not hide what they hold.
    if (depth > 0 && !name.isEmpty()) {
        Control c;
        c.name = name;
        c.value = iface->text(QAccessible::Value);
        c.description = iface->text(QAccessible::Description);
        c.role = iface->role();
        // The clipped and the whole rectangle differ when the window's edge cuts the control. In a
        // window 700 wide, a control at x 680 with width 50 keeps a clipped width of 20.
        // isReachable and click depend on having both.
        c.screenRect = rect.intersected(screen);
        c.fullRect = rect;
        // With no object of its own, the part's widget is that of an ancestor, so several parts
        // can share one widget.
        c.isPart = iface->object() == nullptr;
        c.widget = widgetOf(iface);
        out.append(c);
    }
    const int n = iface->childCount();
    for (int i = 0; i < n; ++i) {
        walk(iface->child(i), screen, out, depth + 1);
    }
}

// Used for failure messages; a role not listed here is printed as its number.
QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
        return QStringLiteral("button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::RadioButton:
        return QStringLiteral("radio button");
    case QAccessible::EditableText:
        return QStringLiteral("text field");
    case QAccessible::PageTab:
        return QStringLiteral("tab");
    case QAccessible::MenuItem:
        return QStringLiteral("menu item");
    case QAccessible::ComboBox:
        return QStringLiteral("drop-down");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    case QAccessible::StaticText:
        return QStringLiteral("text");
    default:
        return QStringLiteral("role %1").arg(int(role));
    }
}

// Names sharing a word with what was looked for come first.
QStringList nearby(const QString &wanted, const QList<Control> &controls)
{
    // Splits at everything that is not a letter, digit or underscore, so "Send message" is
    // searched as "send" and "message".
    const QStringList words =
        wanted.toLower().split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
    QStringList close;
    QStringList others;
    for (const Control &c : controls) {
        const QString entry = QStringLiteral("\"%1\" (%2)").arg(c.name.left(60), roleName(c.role));
        if (close.contains(entry) || others.contains(entry)) {
            continue;
        }
        const QString lower = c.name.toLower();
        const bool shares = std::any_of(words.begin(), words.end(), [&](const QString &w) {
            // Words of one or two letters are passed over, because they occur inside too many
            // names to tell anything.
            return w.size() > 2 && lower.contains(w);
        });
        (shares ? close : others).append(entry);
    }
    // Every close name is kept and the others fill the list up to 50: after 12 close ones, at most
    // 38 more. The lower bound of 0 matters because mid reads a negative length as "up to the
    // end".
    return close + others.mid(0, std::max<qsizetype>(0, 50 - close.size()));
}

// Makes a text usable as a file or folder name: "wide, German" becomes "wide_german". A whole run
// of other characters gives one underscore, and names must differ within their first 60 characters
// to stay apart.
QString slug(const QString &text)
{
    QString s = text.toLower();
    s.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
    return s.left(60);
}

// QTest::keyClicks takes ASCII only; other characters arrive as the text of a key event, as
// an input method gives them.
void typeText(QWidget *editor, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(editor, char(c.unicode()));
        } else {
            // Key_unknown says nothing about the character, so the editor takes it from the
            // event's text. sendEvent delivers at once, which keeps these characters in order with
            // the ASCII ones.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &release);
        }
    }
}

// Tests for the three text editor classes and their subclasses, not for a focus policy: a button
// that can take the focus gives false.
bool isFocusable(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
           qobject_cast<QPlainTextEdit *>(w);
}

} // namespace

// Runs the steps and ends them at the first StepFailed. The failure is always reported at the
// place of this handler, so the message itself has to say which step went wrong. Other exceptions
// pass through.
void run(const std::function<void()> &steps)
{
    try {
        steps();
    } catch (const StepFailed &failure) {
        QTest::qFail(failure.what(), __FILE__, __LINE__);
    }
}

// The accessible name may belong to a frame around the real editor. The widget itself is taken if
// it is an editor, then its first visible editor child, and failing both the widget again. Callers
// must therefore still check what kind of widget they got.
QWidget *Control::editor() const
{
    if (!widget) {
        return nullptr;
    }
    if (isFocusable(widget)) {
        return widget;
    }
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (isFocusable(child) && child->isVisible()) {
            return child;
        }
    }
    return widget;
}

// Signs in with a one-time code in two calls. The server returns the code as debug_code in its
// first answer, and the second call sends it back with the same device id. No token is set yet, so
// both calls go out without an Authorization header.
RestUser::RestUser(DevServer &server, const QString &phone)
    : _server(server), _nam(std::make_unique<QNetworkAccessManager>())
{
    const QString device = QStringLiteral("phone-of-") + phone;
    QJsonObject request{{"phone", phone}, {"device_id", device}};
    const QJsonObject code =
        QJsonDocument::fromJson(call("POST", "/auth/otp/request", QJsonDocument(request).toJson()))
            .object();
    QJsonObject verify{{"challenge_id", code.value("challenge_id")},
                       {"code", code.value("debug_code")},
                       {"device_id", device}};
    const QJsonObject signedIn =
        QJsonDocument::fromJson(call("POST", "/auth/otp/verify", QJsonDocument(verify).toJson()))
            .object();
    _token = signedIn.value("token").toString();
    _id = signedIn.value("user").toObject().value("id").toInteger();
    // Missing JSON keys read as an empty string and 0, so this one check also covers an answer of
    // an unexpected shape.
    if (_token.isEmpty() || _id == 0) {
        throw StepFailed("the other user could not sign in with " + phone.toStdString());
    }
}

// Defined where QNetworkAccessManager is a complete type, which std::unique_ptr needs in order to
// delete it.
RestUser::~RestUser() = default;

// Sends one request and waits up to 10 seconds with the event loop running, so it can be used like
// a blocking call. The body is returned for a 2xx status only; anything else throws with the start
// of the answer in the message.
QByteArray RestUser::call(const QByteArray &verb, const QString &path, const QByteArray &json)
{
    QNetworkRequest request{QUrl(_server.baseUrl() + path)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (!_token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
    }
    QNetworkReply *reply = _nam->sendCustomRequest(request, verb, json);
    QTRY_LOOP_IMPL_PUBLIC(reply->isFinished(), 10000);
    // Without an HTTP answer the attribute is empty and reads as 0, so a refused connection or a
    // timeout ends in the same error as a bad status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status < 200 || status > 299) {
        throw StepFailed(QStringLiteral("%1 %2 answered %3: %4")
                             .arg(QString::fromLatin1(verb), path)
                             .arg(status)
                             .arg(QString::fromUtf8(body.left(300)))
                             .toStdString());
    }
    return body;
}

void RestUser::sendMessage(qint64 chatId, const QString &text)
{
    call("POST", QStringLiteral("/chats/%1/messages").arg(chatId),
         QJsonDocument(QJsonObject{{"body", text}, {"message_type", "text"}}).toJson());
}

namespace {
// Qt's message handler is a plain function and cannot carry an object, so its state lives in these
// file-level variables. They hold the state of one ExpectedWarnings, so two must not be alive at
// once.
QtMessageHandler previousHandler = nullptr;
QStringList *expectedLines = nullptr;
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Warnings and critical messages are kept and not printed; the other types go on to the
    // handler that was installed before.
    if (expectedLines && (type == QtWarningMsg || type == QtCriticalMsg)) {
        expectedLines->append(text);
        return;
    }
    previousHandler(type, context, text);
}
} // namespace

ExpectedWarnings::ExpectedWarnings()
{
    // The list exists before the handler is installed, so even the first warning has a place to
    // go.
    expectedLines = new QStringList;
    previousHandler = qInstallMessageHandler(keepWarnings);
}

ExpectedWarnings::~ExpectedWarnings()
{
    // The old handler comes back before the list is deleted, so no message can be appended to
    // freed memory.
    qInstallMessageHandler(previousHandler);
    delete expectedLines;
    expectedLines = nullptr;
}

QStringList ExpectedWarnings::lines() const
{
    return expectedLines ? *expectedLines : QStringList();
}

// Entries are the method name, a space and the arguments. Matching the bare name or the name with
// a space keeps "show" from counting a call to "showWindow".
int DesktopHost::count(const QString &method) const
{
    return int(std::count_if(calls.begin(), calls.end(), [&](const QString &call) {
        return call == method || call.startsWith(method + QLatin1Char(' '));
    }));
}

// Prepares a fresh first start but creates no window. Theme, language, asset folder and the store
// files are shared by the whole process, so each journey sets them again or it would inherit what
// the last one left.
App::App(const QString &journey, QSize windowSize) : _journey(slug(journey)), _size(windowSize)
{
    Kit::initialise();
    AssetFolder::set(TestSupport::assetFolder());
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    // The keyring is the desktop's; journeys keep the token in the store's private file so
    // that runs side by side never share one.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A first start: no stored session, no stored settings.
    QFile::remove(FileSecureStore::defaultPath());
    QFile::remove(SettingsKeyValueStore::defaultPath());
    // Removes the pictures of an earlier run, so the folder shows this run alone.
    QDir(TestSupport::screenshotDir() + QStringLiteral("/journeys/") + _journey)
        .removeRecursively();

    _server = std::make_unique<DevServer>();
    _server->loadDemo();
    // The argument 0 leaves the choice of port open, and a returned 0 is taken as a failed start.
    // baseUrl is used afterwards wherever the address is needed.
    if (_server->start(0) == 0) {
        fail(QStringLiteral("the stand-in server did not start"));
    }

    // The host's end of the desktop channel: it answers as the host does and keeps the calls.
    _link = std::make_unique<MessengerLink>();
    // This handler sits on the host side of the link, while _build gives the app side to the app.
    // The link belongs to App and not to the window, so the recorded calls carry on across a
    // restart.
    _hostChannel = std::make_unique<MethodChannel>(
        QString::fromLatin1(ChannelDesktopIntegrationService::kChannelName), &_link->hostSide());
    _hostChannel->setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) {
        _desktop.calls.append(call.method + QLatin1Char(' ') + call.arguments.debugText());
        // These two settings calls are answered with the value they asked for, or false if the
        // argument is no boolean. Every other method is answered with true.
        reply.success(StandardValue(call.method == QLatin1String("setLaunchAtStartup") ||
                                            call.method == QLatin1String("setMinimizeToTray")
                                        ? call.arguments.toBool().value_or(false)
                                        : true));
    });
}

// The window goes first, while the server, link and secure store it uses still exist. The events
// it left behind are handled before those members are destroyed.
App::~App()
{
    _root.reset();
    TestSupport::drainPostedEvents(2000);
}

// Valid only while the window exists, that is after start.
AppState &App::state() const
{
    return _root->state();
}

// Judged by the requested size: the 1500 rows of addRows are wide and the 700 ones are not.
bool App::wide() const
{
    return _size.width() >= 820;
}

// Must be called after the constructor, which deletes this file, and before start, so that the app
// finds the token as it would after an earlier sign-in.
void App::rememberSession(qint64 userId)
{
    FileSecureStore file(FileSecureStore::defaultPath());
    TestSupport::await(file.write(QStringLiteral("jwt"), _server->issueToken(userId)));
}

// Shared by start and restart. The server, the link and the stored files are left alone, so a
// rebuilt app meets the same data and session.
void App::_build()
{
    // As the entry point does: one desktop secure store for the client, the realtime
    // client, push registration, the desktop channel and the notification sounds.
    _secure = makeDesktopSecureStore();
    // The client gets a plain pointer to the store that App owns, so _secure has to outlive the
    // window.
    auto api = std::make_unique<ApiClient>(_server->baseUrl(), _secure.get());
    auto realtime =
        std::make_unique<WebSocketRealtimeService>(TestSupport::liveRealtimeSettings(*_server));
    auto push = std::make_unique<PushNotificationService>();
    // The platform struct carries these two as plain pointers, so they are freed by the connection
    // made below.
    auto *desktop = new ChannelDesktopIntegrationService(&_link->appSide());
    auto *sounds = new DesktopNotificationSoundService(AssetFolder::folder());
    AppStatePlatform platform;
    platform.desktop = desktop;
    platform.sounds = sounds;
    _root = std::make_unique<VarnelApp>(std::move(api), std::move(realtime), std::move(push),
                                        platform, nullptr);
    // destroyed is emitted from QObject's destructor, after VarnelApp's own destructor and members
    // are done. Deleting the services any earlier could leave the app using freed objects.
    QObject::connect(_root.get(), &QObject::destroyed, [desktop, sounds] {
        delete sounds;
        delete desktop;
    });
    _root->resize(_size);
    _root->show();
    // Mapping a control's place to the screen and pressing it need a window that is really shown.
    if (!QTest::qWaitForWindowExposed(_root.get())) {
        fail(QStringLiteral("the window was not shown"));
    }
    // Keyboard focus belongs to the active window, and an offscreen platform does not activate a
    // new window on its own.
    QApplication::setActiveWindow(_root.get());
}

void App::start()
{
    _build();
}

// Acts as quitting and opening the app again. The window is destroyed first, then its leftover
// events are handled, and only then is the store released, because the window's client points to
// it.
void App::restart()
{
    _root.reset();
    TestSupport::drainPostedEvents(2000);
    _secure.reset();
    _build();
}

void App::waitForShell()
{
    waitFor([this] { return _root->home() == VarnelApp::Home::shell; },
            QStringLiteral("the signed-in shell"), 15000);
}

// Waits for the setting to be applied and for the current texts to report the new code. The final
// pump lets the widgets catch up, since controls are looked up by names that change with the
// language.
void App::useLanguage(const QString &code)
{
    TestSupport::await(state().setLanguage(code));
    waitFor([this, code] { return AppLocalizations::current().languageCode() == code; },
            QStringLiteral("the app in language %1").arg(code));
    TestSupport::pump();
}

void App::resize(QSize size)
{
    // Remembered so that wide() answers for the new size and a later restart opens with it.
    _size = size;
    _root->resize(size);
    TestSupport::pump();
}

QWidget *App::_window() const
{
    return _root.get();
}

// Returns copies with the geometry of this moment, so a control that moves afterwards has to be
// looked up again. An empty match accepts everything. Popup controls precede those of the window,
// which decides ties in _find.
QList<Control> App::findAll(const std::function<bool(const Control &)> &match) const
{
    QList<Control> all;
    // An open popup comes first: it is where the user's eyes are.
    if (QWidget *popup = QApplication::activePopupWidget()) {
        walk(QAccessible::queryAccessibleInterface(popup),
             QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size()), all);
    }
    if (QWidget *w = _window()) {
        walk(QAccessible::queryAccessibleInterface(w),
             QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), all);
    }
    QList<Control> out;
    for (const Control &c : std::as_const(all)) {
        if (!match || match(c)) {
            out.append(c);
        }
    }
    return out;
}

QStringList App::names() const
{
    QStringList out;
    for (const Control &c : findAll({})) {
        out.append(c.name);
    }
    return out;
}

// Looks once, without waiting, for the exact name with its case. If a heading "Settings" precedes
// a button "Settings", the button is returned; if no match can be acted on, the first one is.
std::optional<Control> App::_find(const QString &name, std::optional<QAccessible::Role> role) const
{
    const QList<Control> matches =
        findAll([&](const Control &c) { return c.name == name && (!role || c.role == *role); });
    if (matches.isEmpty()) {
        return std::nullopt;
    }
    // A control the user can act on wins over a heading of the same text.
    for (const Control &c : matches) {
        if (interactive(c.role)) {
            return c;
        }
    }
    return matches.first();
}

std::optional<Control> App::shown(const QString &name) const
{
    return _find(name, std::nullopt);
}

// Tells whether a press right now would land on the control, without waiting or failing. Being
// listed by findAll is not enough, because a control under another widget is listed too.
bool App::isReachable(const QString &name) const
{
    const std::optional<Control> c = shown(name);
    if (!c || !c->widget) {
        return false;
    }
    // A control only partly inside the window (a page still sliding in, a row cut by the
    // window's edge) is not one to press yet: the sliver that shows can lie beside the
    // floating bar while the control's place, once settled, is under it.
    if (c->screenRect != c->fullRect) {
        return false;
    }
    QWidget *top = c->widget->window();
    QWidget *at = top->childAt(top->mapFromGlobal(c->screenRect.center()));
    // The relation may go either way: an icon inside a button is a descendant, and a frame
    // handling the mouse for its field is an ancestor. A sibling lying on top is neither, so it
    // counts as covering the control.
    return at && (at == c->widget || c->widget->isAncestorOf(at) || at->isAncestorOf(c->widget));
}

// Always throws by way of fail, so the callers may read their optional right after it.
void App::_notFound(const QString &name, std::optional<QAccessible::Role> role) const
{
    fail(QStringLiteral("no control named \"%1\"%2 is shown; names on screen: %3")
             .arg(name, role ? QStringLiteral(" (%1)").arg(roleName(*role)) : QString(),
                  nearby(name, findAll({})).join(QStringLiteral(", "))));
}

Control App::find(const QString &name, int timeoutMs)
{
    std::optional<Control> found;
    // The lookup is assigned inside the condition, so the result of the last attempt is still
    // there after the loop.
    QTRY_LOOP_IMPL_PUBLIC((found = _find(name, std::nullopt)).has_value(), timeoutMs);
    if (!found) {
        _notFound(name, std::nullopt);
    }
    return *found;
}

Control App::find(const QString &name, QAccessible::Role role, int timeoutMs)
{
    std::optional<Control> found;
    // With the role fixed, a heading of the same text cannot be taken for the control.
    QTRY_LOOP_IMPL_PUBLIC((found = _find(name, role)).has_value(), timeoutMs);
    if (!found) {
        _notFound(name, role);
    }
    return *found;
}

void App::click(const QString &name)
{
    click(find(name));
}

// Works in a fixed order: wait for the control to settle, check that nothing covers it and that it
// is enabled, activate its window, then press. The control passed in may be out of date, so it is
// looked up again while waiting.
void App::click(const Control &found)
{
    if (!found.widget) {
        fail(QStringLiteral("\"%1\" went away before it was clicked").arg(found.name));
    }
    // A user presses a control where they see it: one on a page that is still sliding in
    // can lie beyond the window's edge for a while on a busy machine (a press there would
    // reach nothing, or the neighbour of a segment that shows only a sliver), and one in a
    // list that is still settling (filtered by a search, a row added above it) can stand
    // under the floating bar for a moment. So the press waits until the middle of the whole
    // control is inside the window and nothing else is on top of it.
    Control control = found;
    QWidget *top = control.widget->window();
    // Uses the centre of the whole control, not of the visible piece. If only 20 of 100 pixels
    // have slid in, the centre of the piece is inside the window but the real centre is not, and
    // the wait goes on.
    const auto inside = [top](const Control &c) {
        return QRect(top->mapToGlobal(QPoint(0, 0)), top->size()).contains(c.fullRect.center());
    };
    // The click lands where the user's would: on whatever is on top at the control's centre.
    const auto onTop = [top](const Control &c) {
        QWidget *at = top->childAt(top->mapFromGlobal(c.screenRect.center()));
        // childAt gives null over bare window, in which case the window itself receives the press.
        return at ? at : top;
    };
    // A control that lets the mouse through (a field its frame handles) is pressed through
    // that frame; anything else on top of it covers it.
    const auto reaches = [](const Control &c, QWidget *at) {
        return at == c.widget || c.widget->isAncestorOf(at) || at->isAncestorOf(c.widget);
    };
    QDeadlineTimer deadline(5000);
    // Each turn handles events for up to 20 ms, so animations and layouts can go on, and then
    // reads the control's place again.
    while ((!inside(control) || !reaches(control, onTop(control))) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::optional<Control> again = _find(control.name, control.role);
        // Stops when the name is gone or now belongs to another widget, so the press never moves
        // to a different control that took over the name.
        if (!again || again->widget != found.widget) {
            break;
        }
        control = *again;
    }
    const QPoint centre = control.screenRect.center();
    QWidget *target = onTop(control);
    // Reached after settling or after the wait gave up, so a control that stays covered is
    // reported with the class and object name of what lies on it.
    if (!reaches(control, target)) {
        fail(QStringLiteral("\"%1\" is covered by %2 \"%3\"")
                 .arg(control.name, QString::fromLatin1(target->metaObject()->className()),
                      target->objectName()));
    }
    // A disabled control would swallow the press without a trace, and the journey would fail later
    // at a less telling place.
    if (!control.widget->isEnabled()) {
        fail(QStringLiteral("\"%1\" is disabled").arg(control.name));
    }
    // Offscreen windows do not take the activation a click gives on a desktop.
    if (QApplication::activeWindow() != top && !(top->windowFlags() & Qt::Popup)) {
        QApplication::setActiveWindow(top);
    }
    // The centre is a screen position and has to be mapped into the target, which may be a child
    // or a frame and not the control's own widget.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFromGlobal(centre));
    TestSupport::pump();
}

// Clicks the field as a user would and types into whatever editor then has the focus. With replace
// the old text is removed first, so an empty text just clears the field; without it the text is
// added at the end.
void App::type(const QString &fieldName, const QString &text, bool replace)
{
    const Control field = find(fieldName);
    click(field);
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !isFocusable(editor)) {
        // The window lost its activation (a popup closed): a desktop gives it back.
        if (field.widget && !QApplication::activeWindow()) {
            QApplication::setActiveWindow(field.widget->window());
        }
        // The click can land on a frame that does not pass the focus on, so the editor inside is
        // focused directly. If the control has no editor, its own widget comes back here and the
        // check below fails the step.
        QWidget *candidate = field.editor();
        if (candidate) {
            candidate->setFocus(Qt::MouseFocusReason);
        }
        editor = QApplication::focusWidget();
    }
    if (!editor || !isFocusable(editor)) {
        fail(QStringLiteral("typing into \"%1\": no text field has the keyboard focus (%2; "
                            "the field's editor: %3, %4)")
                 .arg(fieldName,
                      editor ? QString::fromLatin1(editor->metaObject()->className())
                             : QStringLiteral("nothing"),
                      field.editor()
                          ? QString::fromLatin1(field.editor()->metaObject()->className())
                          : QStringLiteral("none"),
                      field.editor() && field.editor()->isEnabled() ? QStringLiteral("enabled")
                                                                    : QStringLiteral("disabled")));
    }
    if (replace) {
        // Clearing by key presses sends the field through the same change handling as a user's
        // editing would.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
    } else {
        // Typing on goes at the end, wherever the click put the cursor.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    }
    typeText(editor, text);
    TestSupport::pump();
}

// Reads the editor widget itself, as plain text for the multi-line classes. A control without a
// text editor, such as a drop-down, gives the accessible value read when it was found.
QString App::textIn(const QString &fieldName)
{
    const Control field = find(fieldName);
    QWidget *editor = field.editor();
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        return line->text();
    }
    if (auto *edit = qobject_cast<QTextEdit *>(editor)) {
        return edit->toPlainText();
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        return plain->toPlainText();
    }
    return field.value;
}

// Types without clicking first, so the journey must already have put the focus in place. Any
// focused widget is accepted, not only a text editor.
void App::typeInFocus(const QString &text)
{
    QWidget *editor = QApplication::focusWidget();
    if (!editor) {
        fail(QStringLiteral("typing \"%1\": nothing has the keyboard focus").arg(text));
    }
    typeText(editor, text);
    TestSupport::pump();
}

void App::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to the focused widget, or else to an open popup, or else to the window, so
    // shortcuts and Escape work without a focused field.
    QWidget *target = QApplication::focusWidget();
    if (!target) {
        target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : _window();
    }
    QTest::keyClick(target, key, modifiers);
    TestSupport::pump();
}

// Returns as soon as the condition holds. It is evaluated repeatedly and once more after the loop,
// so it should be cheap and change nothing.
void App::waitFor(const std::function<bool()> &cond, const QString &what, int timeoutMs)
{
    QTRY_LOOP_IMPL_PUBLIC(cond(), timeoutMs);
    if (!cond()) {
        fail(QStringLiteral("waited %1 ms for %2").arg(timeoutMs).arg(what));
    }
}

void App::waitForName(const QString &name, int timeoutMs)
{
    // find already waits and fails by itself; only the control it returns is dropped.
    find(name, timeoutMs);
}

// Gone means no longer listed by findAll: hidden or wholly outside the window counts, merely
// covered by another widget does not.
void App::waitUntilGone(const QString &name, int timeoutMs)
{
    QTRY_LOOP_IMPL_PUBLIC(!shown(name), timeoutMs);
    if (shown(name)) {
        fail(QStringLiteral("\"%1\" is still shown after %2 ms").arg(name).arg(timeoutMs));
    }
}

// Saves a numbered picture after a step, so the files sort in the order of the journey: a third
// step "Open chat" becomes 03_open_chat.png in the journey's folder.
void App::step(const QString &what)
{
    ++_steps;
    const QString folder = QStringLiteral("journeys/") + _journey;
    QDir().mkpath(TestSupport::screenshotDir() + QLatin1Char('/') + folder);
    const QString file = QStringLiteral("%1/%2_%3.png")
                             .arg(folder)
                             .arg(_steps, 2, 10, QLatin1Char('0'))
                             .arg(slug(what));
    // Cut labels are the screenshot tests' business; a journey only keeps the picture.
    const QString problems = TestSupport::saveScreenshot(*_root, file);
    // Only a picture that could not be written fails the step; other reported problems are
    // ignored.
    if (problems.startsWith(QLatin1String("could not write"))) {
        fail(problems);
    }
}

// Ends the journey by throwing, so nothing after a call to it runs. Before start there is no
// window, and the picture is left out.
void App::fail(const QString &why) const
{
    // What the screen showed when the step failed, beside the steps' pictures.
    if (_root) {
        const QString folder = QStringLiteral("journeys/") + _journey;
        QDir().mkpath(TestSupport::screenshotDir() + QLatin1Char('/') + folder);
        // The result is ignored, so a picture that cannot be written does not replace the real
        // reason of the failure.
        TestSupport::saveScreenshot(*_root, folder + QStringLiteral("/failed.png"));
    }
    throw StepFailed(why.toStdString());
}

// Meant for a test's _data slot. Column names and types must match what currentRow reads, and the
// row names become part of the journeys' folder names.
void addRows()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("language");
    QTest::newRow("wide") << QSize(1500, 900) << QStringLiteral("en");
    QTest::newRow("narrow") << QSize(700, 900) << QStringLiteral("en");
    QTest::newRow("wide, German") << QSize(1500, 900) << QStringLiteral("de");
    QTest::newRow("narrow, Albanian") << QSize(700, 900) << QStringLiteral("sq");
}

// Reads the running row through untyped pointers, so it works only inside a test whose table came
// from addRows. The casts are right because the type ids passed along name the same types as the
// columns.
Row currentRow()
{
    Row row;
    row.size = *static_cast<QSize *>(QTest::qData("size", qMetaTypeId<QSize>()));
    row.language = *static_cast<QString *>(QTest::qData("language", qMetaTypeId<QString>()));
    return row;
}

// Runs the steps once for the current row, in a fresh app that starts signed in as the given user.
void runSignedIn(const QString &journey, qint64 userId,
                 const std::function<void(App &app, const Row &row)> &steps)
{
    const Row row = currentRow();
    // The row's name keeps the pictures of different rows apart: journey "chat" in row "wide,
    // German" uses the folder chat_wide_german.
    App app(journey + QLatin1Char('_') + QString::fromUtf8(QTest::currentDataTag()), row.size);
    // The token has to be stored before start, because the app looks for a session while it starts
    // up.
    app.rememberSession(userId);
    app.start();
    run([&] {
        app.waitForShell();
        // Until here the texts are English, as set by App's constructor; the steps begin with the
        // row's language in place.
        app.useLanguage(row.language);
        steps(app, row);
    });
}

} // namespace Journey
