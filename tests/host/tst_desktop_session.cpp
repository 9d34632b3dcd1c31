#include "support/test_support.h"

#include "notification_area_probe.h"

#include "host/host_window.h"
#include "host/platform/start_at_login.h"
#include "host/platform/toast.h"
#include "host/platform/tray_icon.h"
#include "messaging/method_channel.h"
#include "messaging/method_result.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#if defined(VARNEL_HAVE_XCB_TEST)
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#endif

// The host on a real desktop: an X display (Xvfb), trayer as the notification area and dunst
// as the notification service, on a private session bus. host/tst_desktop_session_xvfb runs
// it through tests/support/desktop_session.sh; run alone, without an X display, it skips.
namespace tst_desktop_session {

namespace {

#if defined(VARNEL_HAVE_XCB_TEST)
using WindowId = xcb_window_t;
#else
using WindowId = quint32;
#endif

#if defined(VARNEL_HAVE_XCB_TEST)

// What a user does and sees on the display, through a connection of the test's own: the
// window tree, mapped windows, clicks (XTest) and the window manager's close request.
class Display
{
public:
    Display()
    {
        int screenNumber = 0;
        _connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(_connection)) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i) {
            xcb_screen_next(&screens);
        }
        _root = screens.data->root;
        _screenNumber = screenNumber;
    }
    ~Display() { xcb_disconnect(_connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool isOpen() const { return _root != 0; }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            _connection, xcb_intern_atom(_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    // From now on, the announcements of notification areas that start are kept.
    void watchAnnouncements()
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
        sync();
        // What came before (an announcement this test repeated itself, say) is not it.
        while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
            free(event);
        }
        _announced = false;
    }

    // Whether a notification area has told the clients that it took over this screen's
    // tray (the MANAGER message, sent once it is ready to embed icons).
    bool notificationAreaAnnounced()
    {
        const xcb_atom_t manager = atom("MANAGER");
        const xcb_atom_t selection = trayAtom();
        while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == manager && message->data.data32[1] == selection) {
                    _announced = true;
                }
            }
            free(event);
        }
        return _announced;
    }

    // Whether a notification area has claimed this screen's tray selection.
    bool hasNotificationArea()
    {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            _connection, xcb_get_selection_owner(_connection, trayAtom()), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);
        return owned;
    }

    QList<WindowId> children(WindowId window)
    {
        QList<WindowId> result;
        xcb_query_tree_reply_t *reply =
            xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr);
        if (reply) {
            const WindowId *list = xcb_query_tree_children(reply);
            result = QList<WindowId>(list, list + xcb_query_tree_children_length(reply));
        }
        free(reply);
        return result;
    }

    // The top-level windows, bottom first, and the windows inside them.
    QList<WindowId> topLevels() { return children(_root); }
    QList<WindowId> descendants(WindowId window)
    {
        QList<WindowId> result;
        for (WindowId child : children(window)) {
            result << child << descendants(child);
        }
        return result;
    }

    // WM_CLASS as "instance/class"; empty without one.
    QString windowClass(WindowId window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            _connection,
            xcb_get_property(_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr);
        QString result;
        if (reply) {
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
            const QList<QByteArray> parts = value.split('\0');
            if (parts.size() >= 2) {
                result = QString::fromUtf8(parts.at(0)) + QLatin1Char('/') +
                         QString::fromUtf8(parts.at(1));
            }
        }
        free(reply);
        return result;
    }

    bool isViewable(WindowId window)
    {
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
            _connection, xcb_get_window_attributes(_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    bool isPopup(WindowId window)
    {
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
            _connection, xcb_get_window_attributes(_connection, window), nullptr);
        const bool popup = reply && reply->override_redirect;
        free(reply);
        return popup;
    }

    // In root coordinates.
    QRect geometry(WindowId window)
    {
        xcb_get_geometry_reply_t *size =
            xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            _connection, xcb_translate_coordinates(_connection, window, _root, 0, 0), nullptr);
        QRect result;
        if (size && origin) {
            result = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
        }
        free(size);
        free(origin);
        return result;
    }

    // Moves the pointer to point and clicks button there (1 left, 3 right) count times.
    void click(QPoint point, uint8_t button, int count = 1)
    {
        xcb_test_fake_input(_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, _root,
                            int16_t(point.x()), int16_t(point.y()), 0);
        for (int i = 0; i < count; ++i) {
            xcb_test_fake_input(_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, _root, 0,
                                0, 0);
            xcb_test_fake_input(_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, _root, 0,
                                0, 0);
        }
        sync();
    }

    // What a window manager sends when the user closes a window.
    void requestClose(WindowId window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        sync();
    }

    // The MANAGER message a notification area broadcasts once it holds the tray selection,
    // sent again on behalf of the one that holds it now.
    void repeatAnnouncement()
    {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            _connection, xcb_get_selection_owner(_connection, trayAtom()), nullptr);
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = _root;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = trayAtom();
        event.data.data32[2] = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        free(owner);
        xcb_send_event(_connection, 0, _root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        sync();
    }

    xcb_atom_t trayAtom()
    {
        return atom(("_NET_SYSTEM_TRAY_S" + QByteArray::number(_screenNumber)).constData());
    }

    void sync()
    {
        free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    }

private:
    xcb_connection_t *_connection = nullptr;
    WindowId _root = 0;
    int _screenNumber = 0;
    bool _announced = false;
};

#else

// Without the X test extension nothing here can be driven; the test skips.
class Display
{
public:
    bool isOpen() const { return false; }
    void watchAnnouncements() {}
    bool notificationAreaAnnounced() { return false; }
    bool hasNotificationArea() { return false; }
    void repeatAnnouncement() {}
    QList<WindowId> topLevels() { return {}; }
    QList<WindowId> descendants(WindowId) { return {}; }
    QString windowClass(WindowId) { return {}; }
    bool isViewable(WindowId) { return false; }
    bool isPopup(WindowId) { return false; }
    QRect geometry(WindowId) { return {}; }
    void click(QPoint, quint8, int = 1) {}
    void requestClose(WindowId) {}
};

#endif

// A helper program the test starts and ends.
class Service
{
public:
    ~Service() { stop(); }
    bool start(const QString &program, const QStringList &arguments)
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(program, arguments);
        return _process.waitForStarted(10000);
    }
    void stop()
    {
        if (_process.state() == QProcess::NotRunning) {
            return;
        }
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    bool running() const { return _process.state() == QProcess::Running; }
    QString output() { return QString::fromLocal8Bit(_process.readAll()); }

private:
    QProcess _process;
};

// The whole X display as the user sees it, for looking at (never compared).
void screenshotOfDisplay(const QString &name)
{
    const QString folder = qEnvironmentVariable("VARNEL_SCREENSHOT_DIR");
    if (folder.isEmpty() || !QGuiApplication::primaryScreen()) {
        return;
    }
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
}

QString brandPicture()
{
    return TestSupport::assetFolder() + QStringLiteral("/brand/favicon.png");
}

// The menu the host shows, built here with the same style and fonts, for where its items are.
struct TrayMenuLayout
{
    QSize size;
    QRect open;
    QRect exit;
};

TrayMenuLayout trayMenuLayout()
{
    QMenu menu;
    QAction *open = menu.addAction(QStringLiteral("Open Varnel"));
    menu.addSeparator();
    QAction *exit = menu.addAction(QStringLiteral("Exit"));
    menu.ensurePolished();
    return {menu.sizeHint(), menu.actionGeometry(open), menu.actionGeometry(exit)};
}

} // namespace

class TestDesktopSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X display; host/tst_desktop_session_xvfb runs it under Xvfb");
        }
#if !defined(VARNEL_HAVE_XCB_TEST)
        QSKIP("built without the X test extension (scripts/setup installs libxcb-xtest0-dev)");
#endif
        QVERIFY(_display.isOpen());
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        QVERIFY(_home.isValid());
    }

    void cleanup()
    {
        _tray.stop();
        _notifications.stop();
    }

    void trayIconClicksAndMenu()
    {
        startNotificationArea();
        int opened = 0;
        int exited = 0;
        std::unique_ptr<SystemTrayIcon> icon = std::make_unique<SystemTrayIcon>(brandPicture());
        QVERIFY(icon->add({[&] { ++opened; },
                           [&] {
                               ++exited;
                               // As the host's "Exit" does: the icon and its menu go at once.
                               icon->remove();
                           }}));
        QTRY_VERIFY_WITH_TIMEOUT(ownIcon() != 0, 10000);

        // A click brings the window back.
        QVERIFY(clickOwnIcon(1, 1, [&] { return opened == 1; }));

        // The context click shows the menu, and nothing else.
        QMenu *menu = nullptr;
        QVERIFY(clickOwnIcon(3, 1, [&] {
            return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr;
        }));
        QStringList texts;
        for (QAction *action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(texts, (QStringList{"Open Varnel", "-", "Exit"}));
        QVERIFY(TestSupport::drainPostedEvents());
        QCOMPARE(opened, 1);
        const QRect shown = _display.geometry(menu->winId());
        _display.click(shown.topLeft() + menu->actionGeometry(menu->actions().at(0)).center(), 1);
        QTRY_COMPARE(opened, 2);

        // So does a double click.
        QVERIFY(clickOwnIcon(1, 2, [&] { return opened >= 3; }));

        QVERIFY(clickOwnIcon(3, 1, [&] {
            return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr;
        }));
        const QRect again = _display.geometry(menu->winId());
        _display.click(again.topLeft() + menu->actionGeometry(menu->actions().at(2)).center(), 1);
        // The handler removes the icon; the menu's code has finished with it by then.
        QTRY_COMPARE(exited, 1);
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QTRY_COMPARE(embeddedIcon(self), WindowId(0));
        QVERIFY(TestSupport::drainPostedEvents());
        QVERIFY(!QApplication::activePopupWidget());
    }

    // The icon's watch follows a panel that ends, starts again and ends again.
    void trayIconWatchFollowsThePanel()
    {
        startNotificationArea();
        int changes = 0;
        SystemTrayIcon icon(brandPicture());
        icon.watchNotificationArea([&] { ++changes; });
        QVERIFY(SystemTrayIcon::available());

        _tray.stop();
        QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 10000);
        QVERIFY(!SystemTrayIcon::available());
        startNotificationArea();
        QTRY_COMPARE_WITH_TIMEOUT(changes, 2, 10000);
        QVERIFY(SystemTrayIcon::available());
        _tray.stop();
        QTRY_COMPARE_WITH_TIMEOUT(changes, 3, 10000);
        QVERIFY(!SystemTrayIcon::available());
    }

    // The watch asks only when the display tells of a panel (its announcement, the end of
    // the window that held the tray), passes on only a different answer, and keeps no timer.
    void notificationAreaWatchAsksOnTheDisplaysEvents()
    {
        startNotificationArea();
        NotificationAreaProbe probe(true);
        QCOMPARE(probe.asked, 1);
        QVERIFY(probe.keepsNoTimer());

        // A panel that announces itself again: asked, nothing to pass on.
        _display.repeatAnnouncement();
        QTRY_COMPARE(probe.asked, 2);
        QCOMPARE(probe.changes, 0);

        probe.answer = false;
        _tray.stop();
        QTRY_COMPARE_WITH_TIMEOUT(probe.changes, 1, 10000);
        QCOMPARE(probe.asked, 3);

        probe.answer = true;
        startNotificationArea();
        QTRY_COMPARE_WITH_TIMEOUT(probe.changes, 2, 10000);
        QCOMPARE(probe.asked, 4);
        QVERIFY(probe.keepsNoTimer());

        // The panel that came later is followed too.
        probe.answer = false;
        _tray.stop();
        QTRY_COMPARE_WITH_TIMEOUT(probe.changes, 3, 10000);
        QCOMPARE(probe.asked, 5);
    }

    void programInTheNotificationArea()
    {
        QProcess program;
        WindowId window = 0;
        WindowId icon = 0;
        startInNotificationArea(program, window, icon);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QPoint centre = _display.geometry(icon).center();

        // Closing hides the window; the program goes on.
        _display.requestClose(window);
        QTRY_VERIFY(!_display.isViewable(window));
        QCOMPARE(program.state(), QProcess::Running);

        // "Open Varnel" shows it again.
        chooseFromTrayMenu(centre, &TrayMenuLayout::open);
        QTRY_VERIFY_WITH_TIMEOUT(_display.isViewable(window), 10000);

        // A left click on the icon restores it too.
        _display.requestClose(window);
        QTRY_VERIFY(!_display.isViewable(window));
        _display.click(centre, 1);
        QTRY_VERIFY_WITH_TIMEOUT(_display.isViewable(window), 10000);

        // "Exit" ends the program, with status 0.
        chooseFromTrayMenu(centre, &TrayMenuLayout::exit);
        QVERIFY(program.waitForFinished(15000));
        const QString output = QString::fromLocal8Bit(program.readAll());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(output));
        QCOMPARE(program.exitCode(), 0);
    }

    void notificationAreaThatGoesAndComes()
    {
        startNotificationArea();
        QProcess program;
        QVERIFY(startProgram(program));
        WindowId window = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((window = mainWindow()) != 0 && _display.isViewable(window),
                                  qPrintable(QString::fromLocal8Bit(program.readAll())), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(embeddedIcon(QStringLiteral("varnel_diruzada")) != 0, 10000);

        // The panel ends and starts again: the icon comes back, and closing hides again.
        _tray.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!_display.hasNotificationArea(), 10000);
        startNotificationArea();
        WindowId icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = embeddedIcon(QStringLiteral("varnel_diruzada"))) != 0,
                                 15000);
        QTRY_VERIFY(_display.isViewable(icon));
        screenshotOfDisplay(QStringLiteral("host_tray_back.png"));
        _display.requestClose(window);
        QTRY_VERIFY(!_display.isViewable(window));
        QCOMPARE(program.state(), QProcess::Running);
        _display.click(_display.geometry(icon).center(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(_display.isViewable(window), 10000);

        // The panel ends for good: closing the window has nowhere to hide it, so it quits.
        _tray.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!_display.hasNotificationArea(), 10000);
        _display.requestClose(window);
        QVERIFY2(program.waitForFinished(15000),
                 "closing the window left the program running, unseen");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The window hidden in the notification area when the area goes: it shows again, and
    // closing it then ends the program.
    void notificationAreaThatGoesWhileTheWindowIsHidden()
    {
        QProcess program;
        WindowId window = 0;
        WindowId icon = 0;
        startInNotificationArea(program, window, icon);
        if (QTest::currentTestFailed()) {
            return;
        }
        _display.requestClose(window);
        QTRY_VERIFY(!_display.isViewable(window));

        _tray.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!_display.hasNotificationArea(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(_display.isViewable(window),
                                  "the window stayed hidden in a notification area that went",
                                  10000);
        QCOMPARE(program.state(), QProcess::Running);
        screenshotOfDisplay(QStringLiteral("host_tray_gone_window_back.png"));

        _display.requestClose(window);
        QVERIFY2(program.waitForFinished(15000), "closing the window left the program running");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void notificationAreaThatComesAfterTheStart()
    {
        // Started at login before the panel: the icon comes with the panel.
        QVERIFY(!_display.hasNotificationArea());
        QProcess program;
        QVERIFY(startProgram(program));
        WindowId window = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((window = mainWindow()) != 0 && _display.isViewable(window),
                                  qPrintable(QString::fromLocal8Bit(program.readAll())), 20000);
        startNotificationArea();
        WindowId icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = embeddedIcon(QStringLiteral("varnel_diruzada"))) != 0,
                                 15000);
        QTRY_VERIFY(_display.isViewable(icon));
        _display.requestClose(window);
        QTRY_VERIFY(!_display.isViewable(window));
        QCOMPARE(program.state(), QProcess::Running);
        chooseFromTrayMenu(_display.geometry(icon).center(), &TrayMenuLayout::exit);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
    }

    void programWithoutNotificationAreaQuitsOnClose()
    {
        QVERIFY(!_display.hasNotificationArea());
        QProcess program;
        QVERIFY(startProgram(program));
        WindowId window = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((window = mainWindow()) != 0 && _display.isViewable(window),
                                  qPrintable(QString::fromLocal8Bit(program.readAll())), 20000);
        _display.requestClose(window);
        QVERIFY2(program.waitForFinished(15000), "closing the window left the program running");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void toastInTheNotificationHistory()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dunstctl")).isEmpty()) {
            QSKIP("dunst is not installed (scripts/setup installs it)");
        }
        const QString config = _home.filePath(QStringLiteral("dunstrc"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[global]\n");
        file.close();
        QVERIFY(_notifications.start(QStringLiteral("dunst"), {QStringLiteral("-conf"), config}));
        QTRY_VERIFY2_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                      QStringLiteral("org.freedesktop.Notifications")),
                                  qPrintable(_notifications.output()), 10000);

        HostServices services;
        services.runKey =
            std::make_unique<AutostartFolder>(_home.filePath(QStringLiteral("autostart")));
        services.tray = std::make_unique<SystemTrayIcon>(brandPicture());
        services.toasts = std::make_unique<FreedesktopToasts>(
            brandPicture(), new ToastImageCache(_home.filePath(QStringLiteral("cache")), this));
        HostWindow window(fixtureProject(), {}, std::move(services));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));

        // The app asks for the toast on the desktop channel, as it does for a new message.
        MethodChannel app(QStringLiteral("fixture/app"), window.messenger());
        std::optional<MethodResult> answer;
        app.invokeMethod(
            QStringLiteral("relay"),
            StandardList{
                StandardValue("varnel/windows_desktop"), StandardValue("showNotification"),
                StandardMap{{StandardValue("title"), StandardValue("Ana Krasniqi")},
                            {StandardValue("body"), StandardValue("Is the load still free?")},
                            {StandardValue("sound"), StandardValue(false)}}},
            [&](const MethodResult &result) { answer = result; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->value, StandardValue(true));

        // dunst keeps a toast in its history once it is closed.
        QJsonObject toast;
        QTRY_VERIFY_WITH_TIMEOUT(!(toast = historyEntry(QStringLiteral("Ana Krasniqi"))).isEmpty(),
                                 15000);
        QCOMPARE(
            toast.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString(),
            QStringLiteral("Is the load still free?"));
        QCOMPARE(toast.value(QStringLiteral("appname"))
                     .toObject()
                     .value(QStringLiteral("data"))
                     .toString(),
                 QStringLiteral("Varnel"));
    }

private:
    // The program started beside a notification area, its window shown and its icon in the
    // area.
    void startInNotificationArea(QProcess &program, WindowId &window, WindowId &icon)
    {
        startNotificationArea();
        QVERIFY(startProgram(program));
        QTRY_VERIFY2_WITH_TIMEOUT((window = mainWindow()) != 0 && _display.isViewable(window),
                                  qPrintable(QString::fromLocal8Bit(program.readAll())), 20000);
        QTRY_VERIFY_WITH_TIMEOUT((icon = embeddedIcon(QStringLiteral("varnel_diruzada"))) != 0,
                                 10000);
        QTRY_VERIFY(_display.isViewable(icon));
    }

    static EngineProject fixtureProject()
    {
        EngineProject project;
        project.appLibrary = TestSupport::fixtureAppLibrary();
        project.assetFolder =
            QFileInfo(project.appLibrary).absolutePath() + QStringLiteral("/assets");
        return project;
    }

    void startNotificationArea()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            QSKIP("trayer is not installed (scripts/setup installs it)");
        }
        // At the bottom, clear of the main window at (10, 10), and of a fixed width, so that
        // the icons do not move when one is added.
        _display.watchAnnouncements();
        QVERIFY(_tray.start(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("bottom"),
                             QStringLiteral("--align"), QStringLiteral("left"),
                             QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                             QStringLiteral("--width"), QStringLiteral("120"),
                             QStringLiteral("--height"), QStringLiteral("32")}));
        // An icon added before the announcement is made again when this process sees it.
        QTRY_VERIFY2_WITH_TIMEOUT(_display.notificationAreaAnnounced(), qPrintable(_tray.output()),
                                  10000);
        QVERIFY(_display.hasNotificationArea());
        QVERIFY(TestSupport::drainPostedEvents());
    }

    // A window of the program called instance that trayer holds: an icon it embedded.
    WindowId embeddedIcon(const QString &instance)
    {
        for (WindowId top : _display.topLevels()) {
            if (!_display.windowClass(top).endsWith(QLatin1String("/trayer"))) {
                continue;
            }
            for (WindowId inner : _display.descendants(top)) {
                if (_display.windowClass(inner).startsWith(instance + QLatin1Char('/'))) {
                    return inner;
                }
            }
        }
        return 0;
    }

    // This process's tray icon, once trayer holds it and Qt has it on screen; 0 before.
    WindowId ownIcon()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->inherits("QSystemTrayIconSys") || !widget->windowHandle() ||
                !widget->windowHandle()->isExposed()) {
                continue;
            }
            const WindowId window = WindowId(widget->winId());
            const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
            if (embeddedIcon(self) == window && _display.isViewable(window)) {
                return window;
            }
        }
        return 0;
    }

    // Clicks this process's icon until done: once, and again only should Qt make the icon
    // anew meanwhile (it does when it learns of the notification area after adding one).
    bool clickOwnIcon(quint8 button, int count, const std::function<bool()> &done)
    {
        WindowId clicked = 0;
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            const WindowId icon = ownIcon();
            if (icon && icon != clicked) {
                clicked = icon;
                _display.click(_display.geometry(icon).center(), button, count);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QList<WindowId> programTopLevels()
    {
        QList<WindowId> result;
        for (WindowId top : _display.topLevels()) {
            if (_display.windowClass(top).startsWith(QLatin1String("varnel_diruzada/"))) {
                result << top;
            }
        }
        return result;
    }

    WindowId mainWindow()
    {
        for (WindowId top : programTopLevels()) {
            if (!_display.isPopup(top) && _display.geometry(top).size() == QSize(1280, 720)) {
                return top;
            }
        }
        return 0;
    }

    WindowId shownMenu()
    {
        for (WindowId top : programTopLevels()) {
            if (_display.isPopup(top) && _display.isViewable(top)) {
                return top;
            }
        }
        return 0;
    }

    // Opens the icon's menu with a context click and clicks one of its items.
    void chooseFromTrayMenu(QPoint icon, QRect TrayMenuLayout::*item)
    {
        _display.click(icon, 3);
        WindowId menu = 0;
        QTRY_VERIFY_WITH_TIMEOUT((menu = shownMenu()) != 0, 10000);
        const TrayMenuLayout layout = trayMenuLayout();
        const QRect shown = _display.geometry(menu);
        QCOMPARE(shown.size(), layout.size);
        _display.click(shown.topLeft() + (layout.*item).center(), 1);
    }

    bool startProgram(QProcess &program)
    {
        // A folder laid out as the program is installed, with the stand-in app library.
        auto folder = std::make_shared<QTemporaryDir>();
        const QDir root(folder->path());
        if (!root.mkpath(QStringLiteral("data/assets/brand")) ||
            !root.mkpath(QStringLiteral("runtime")) || !root.mkpath(QStringLiteral("home")) ||
            !QFile::copy(TestSupport::fixtureAppLibrary(),
                         root.filePath(QStringLiteral("data/app.so"))) ||
            !QFile::copy(brandPicture(),
                         root.filePath(QStringLiteral("data/assets/brand/favicon.png"))) ||
            !QFile::copy(TestSupport::hostProgram(),
                         root.filePath(QStringLiteral("varnel_diruzada")))) {
            return false;
        }
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        _folders.append(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        const QString home = root.filePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(QDir::tempPath());
        program.start(root.filePath(QStringLiteral("varnel_diruzada")), {});
        return program.waitForStarted(10000);
    }

    // The entry of dunst's history with this title, after closing what is still shown.
    QJsonObject historyEntry(const QString &title)
    {
        QProcess::execute(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
        QProcess history;
        history.start(QStringLiteral("dunstctl"), {QStringLiteral("history")});
        if (!history.waitForFinished(10000)) {
            return {};
        }
        const QJsonArray groups = QJsonDocument::fromJson(history.readAllStandardOutput())
                                      .object()
                                      .value(QStringLiteral("data"))
                                      .toArray();
        for (const QJsonValue &group : groups) {
            for (const QJsonValue &entry : group.toArray()) {
                const QJsonObject toast = entry.toObject();
                if (toast.value(QStringLiteral("summary"))
                        .toObject()
                        .value(QStringLiteral("data"))
                        .toString() == title) {
                    return toast;
                }
            }
        }
        return {};
    }

    Display _display;
    QTemporaryDir _home;
    QList<std::shared_ptr<QTemporaryDir>> _folders;
    Service _tray;
    Service _notifications;
};

VARNEL_TEST_MAIN(TestDesktopSession)

} // namespace tst_desktop_session

#include "tst_desktop_session.moc"
