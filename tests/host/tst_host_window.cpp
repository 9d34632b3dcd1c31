/*
 * Checks the desktop host window twice over: in this process, with a HostWindow running a fixture
 * app, and from outside, by starting copies of the built program as child processes. In-process
 * tests hand the window fake desktop services that write into one Recorded struct, then compare
 * what was recorded with what the window reports about itself. Requests reach the window either by
 * direct calls or through the fixture app, which relays them on the desktop channel. The child
 * runs are judged by exit code, error output and a JSON report that the app leaves behind. The
 * in-process tests share one application object, so fonts, environment variables and posted quits
 * have to be restored or drained between them.
 */
#include "support/test_support.h"

#include "host/host_window.h"
#include "messaging/method_channel.h"
#include "messaging/method_result.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMap>
#include <QTimer>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#if defined(VARNEL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace tst_host_window {

namespace {

// The asset folder is derived from where the library lies: a library at /x/app.so gives /x/assets.
// The arguments become the app's entry arguments.
EngineProject fixtureProject(QStringList arguments = {})
{
    EngineProject project;
    project.appLibrary = TestSupport::fixtureAppLibrary();
    project.assetFolder = QFileInfo(project.appLibrary).absolutePath() + QStringLiteral("/assets");
    project.entryArguments = std::move(arguments);
    return project;
}

// The outcome of one child process. The defaults describe a run that never ended, so callers check
// finished before they trust exitCode.
struct Run
{
    int exitCode = -1;
    bool finished = false;
    QString errors;
};

// Runs a copy of the built program from folder, the way a user starts it there.
Run runProgram(const QString &folder, const QStringList &arguments, QProcessEnvironment env)
{
    // The copy is made when the folder has none yet, so several runs in one folder share one
    // program file, and a test may put the program there itself beforehand.
    const QString program = QDir(folder).filePath(QStringLiteral("varnel_diruzada"));
    if (!QFile::exists(program)) {
        QFile::copy(TestSupport::hostProgram(), program);
    }
    // env is passed by value, so forcing the offscreen platform here leaves the caller's
    // environment as it was.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    // The working folder is elsewhere: data/ is found beside the program, not in it.
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, arguments);
    Run run;
    // A run gets 30 seconds. After that it is killed and waited for again, so that the QProcess is
    // not destroyed while its child still runs; finished stays false and tells the caller.
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The shared state behind all the fakes. They and the service callbacks hold references to it, so
// it has to outlive the window that owns them: tests declare it before the window, and reverse
// destruction order does the rest.
struct Recorded
{
    // The tray calls in order, as readable words such as "add", "remove" or "badge 42 unread
    // messages", so that a test can compare both the order and the number of calls.
    QStringList tray;
    QList<ToastRequest> toasts;
    QList<qint32> launcherCounts;
    int shortcutRefreshes = 0;
    QMap<QString, QString> runKey;
    // The callbacks from the latest add(). A test calls them to act as the user clicking the icon.
    TrayIcon::Handlers handlers;
    // Whether the desktop shows the icon now, and who hears when that changes.
    bool trayShown = true;
    // Changing trayShown tells nobody by itself. A test sets the flag first and then calls this to
    // announce the change, or leaves the call out to play a change that went unannounced.
    std::function<void()> areaChanged;
};

// A tray whose visibility the test controls through the record. Nothing is drawn; calls are logged
// and trayShown is reported back.
class FakeTray : public TrayIcon
{
public:
    // The starting visibility goes into the record rather than into the fake, so the test can
    // still change it after the window has taken ownership of the tray.
    FakeTray(Recorded &recorded, bool shown) : _recorded(recorded) { _recorded.trayShown = shown; }
    bool add(const Handlers &handlers) override
    {
        // The call is logged even when no icon can be shown, so "add" in the log means it was
        // tried; the return value says whether the icon is there.
        _recorded.tray << QStringLiteral("add");
        _recorded.handlers = handlers;
        return _recorded.trayShown;
    }
    void remove() override { _recorded.tray << QStringLiteral("remove"); }
    bool shown() const override { return _recorded.trayShown; }
    void watchNotificationArea(std::function<void()> changed) override
    {
        _recorded.areaChanged = std::move(changed);
    }
    void setBadge(const QImage &badge, const QString &description) override
    {
        // A null image stands for no badge. Any other image is logged by its description, because
        // the words carry the count: 42 gives "badge 42 unread messages".
        _recorded.tray << (badge.isNull() ? QStringLiteral("badge cleared")
                                          : QStringLiteral("badge ") + description);
    }

private:
    Recorded &_recorded;
};

// A run key kept in a map. Opening it succeeds whether for reading or writing, so these tests do
// not reach the paths for a key that cannot be opened.
class FakeRunKey : public RunKey
{
public:
    explicit FakeRunKey(Recorded &recorded) : _recorded(recorded) {}
    bool openForReading() const override { return true; }
    bool contains(const QString &name) const override { return _recorded.runKey.contains(name); }
    bool createForWriting() override { return true; }
    void setProgram(const QString &name, const QString &path) override
    {
        _recorded.runKey[name] = path;
    }
    void remove(const QString &name) override { _recorded.runKey.remove(name); }

private:
    Recorded &_recorded;
};

// Keeps the requests instead of showing them, so a test can read back the title and the number of
// toasts.
class FakeToasts : public ToastPresenter
{
public:
    explicit FakeToasts(Recorded &recorded) : _recorded(recorded) {}
    void show(const ToastRequest &request) override { _recorded.toasts << request; }

private:
    Recorded &_recorded;
};

// Builds a full set of services that all write into the same record. The callbacks capture it by
// reference, so recorded must live as long as the window that receives the services.
HostServices fakeServices(Recorded &recorded, bool trayShown = true)
{
    HostServices services;
    services.runKey = std::make_unique<FakeRunKey>(recorded);
    services.tray = std::make_unique<FakeTray>(recorded, trayShown);
    services.toasts = std::make_unique<FakeToasts>(recorded);
    services.launcherBadge = [&recorded](qint32 count) { recorded.launcherCounts << count; };
    services.refreshShortcut = [&recorded] {
        ++recorded.shortcutRefreshes;
        return true;
    };
    // A fixed path unlike that of the running test program, so a test can tell a given path from
    // one the host looked up itself.
    services.programPath = QStringLiteral("/opt/varnel/varnel_diruzada");
    return services;
}

// Counts the font changes a widget is told of.
class FontChanges : public QObject
{
public:
    // Tests set this back to zero once the window has settled, so that changes from opening it are
    // not counted.
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is counted and then passed on, so the watched widget still handles its font
        // change as usual.
        if (event->type() == QEvent::FontChange) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Keeps the application from hearing of a change of its font.
class SwallowFontChange : public QObject
{
public:
    // Lets the test prove that an event really was held back, rather than never having been sent.
    bool swallowed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Just the application object's own font event is stopped; returning true ends its
        // delivery. Other events pass through.
        if (watched == QCoreApplication::instance() &&
            event->type() == QEvent::ApplicationFontChange) {
            swallowed = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Asks the fixture app to call the host on the desktop channel, as the real app does.
MethodResult desktopCall(HostWindow &window, const QString &method, const StandardValue &argument)
{
    // The call goes round through the app: the test sends "relay" to the fixture app, the app
    // calls the given method on varnel/windows_desktop, the window answers the app, and the app
    // passes that answer back here. This exercises the same channel path as a call that starts in
    // the app.
    MethodChannel app(QStringLiteral("fixture/app"), window.messenger());
    std::optional<MethodResult> result;
    // The relay argument is a list in a fixed order: channel name, method name, then the argument
    // for that method.
    app.invokeMethod(
        QStringLiteral("relay"),
        StandardList{StandardValue("varnel/windows_desktop"), StandardValue(method), argument},
        [&](const MethodResult &r) { result = r; });
    // A call that gets no answer in time reads as "timed_out" below.
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 5000);
    return result.value_or(MethodResult::error(QStringLiteral("timed_out")));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the
// slot at once, so clean-up that must happen anyway sits in scope guards.
class TestHostWindow : public QObject
{
    Q_OBJECT

private slots:
    // Opening and showing are two steps. open() prepares a hidden window, and the window appears
    // once the event loop has run and the view has drawn a frame.
    void shownWhenTheFirstFrameIsDrawn()
    {
        HostWindow window(fixtureProject({QStringLiteral("--demo")}));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        // The test has not run the event loop since open() returned, so no frame can have been
        // counted yet. QTRY_VERIFY below runs the loop until the window shows.
        QVERIFY(!window.isVisible());
        QCOMPARE(window.viewController()->frameCount(), 0);
        QTRY_VERIFY(window.isVisible());
        QVERIFY(window.viewController()->frameCount() >= 1);
        QVERIFY(!window.isMinimized() && !window.isMaximized());

        QCOMPARE(window.windowTitle(), QStringLiteral("Varnel"));
        QCOMPARE(window.pos(), QPoint(10, 10));
        QCOMPARE(window.size(), QSize(1280, 720));
        QWidget *view = window.viewController()->view();
        QCOMPARE(view->parentWidget(), &window);
        QCOMPARE(view->geometry(), window.rect());

        // The view has to follow the window's size. The comparison is retried because the new
        // geometry may need a turn of the event loop to arrive.
        window.resize(900, 600);
        QTRY_COMPARE(view->geometry(), window.rect());

        // Back to the opening size, so that the screenshot has the same dimensions from run to
        // run.
        window.resize(1280, 720);
        QTRY_COMPARE(view->size(), QSize(1280, 720));
        VARNEL_SCREENSHOT(window, "host_window.png");
    }

    // The messenger exists once open() has succeeded, so a channel handler cannot be set any
    // earlier. The app's first message must therefore still be delivered to a handler registered
    // between open() and the next turn of the event loop.
    void channelsSetAfterOpenStillGetTheStartMessages()
    {
        HostWindow window(fixtureProject({QStringLiteral("x")}));
        QVERIFY(!window.messenger());
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(window.messenger());
        std::optional<MethodCall> started;
        MethodChannel host(QStringLiteral("fixture/host"), window.messenger());
        host.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
            started = call;
            reply.success();
        });
        QTRY_VERIFY(started.has_value());
        QCOMPARE(started->method, QStringLiteral("started"));
    }

    // Walks through the desktop channel's methods on one window. The record is never reset, so
    // later counts include earlier calls: the shortcut refreshes go from 1 after opening to 2
    // after the toast.
    void servesTheDesktopChannel()
    {
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        // The icon is added and the launcher entry refreshed when the window is made.
        QCOMPARE(recorded.tray, QStringList{QStringLiteral("add")});
        QCOMPARE(recorded.shortcutRefreshes, 1);

        // The answer is the state after the change, and the run key entry is named "Varnel" with
        // the program path from the services as its value.
        QCOMPARE(desktopCall(window, QStringLiteral("setLaunchAtStartup"), true).value,
                 StandardValue(true));
        QCOMPARE(recorded.runKey.value(QStringLiteral("Varnel")),
                 QStringLiteral("/opt/varnel/varnel_diruzada"));
        QCOMPARE(desktopCall(window, QStringLiteral("getLaunchAtStartup"), {}).value,
                 StandardValue(true));
        // Switching off answers false, which is the new state and not a failure. The entry has to
        // be removed altogether, since the map must end up empty.
        QCOMPARE(desktopCall(window, QStringLiteral("setLaunchAtStartup"), false).value,
                 StandardValue(false));
        QVERIFY(recorded.runKey.isEmpty());

        // A count sent as text is refused, not converted: "3" gives an error with a message, while
        // the integer 42 below is accepted.
        const MethodResult refused =
            desktopCall(window, QStringLiteral("setUnreadBadge"), StandardValue("3"));
        QVERIFY(refused.isError());
        QVERIFY2(refused.errorMessage.contains(QStringLiteral("Expected an integer unread count.")),
                 qPrintable(refused.errorMessage));

        // One accepted count reaches three places: the window's 32 by 32 badge icon, the tray's
        // badge with its description, and the launcher's count.
        QCOMPARE(desktopCall(window, QStringLiteral("setUnreadBadge"), qint32(42)).value,
                 StandardValue(true));
        QCOMPARE(window.badgeIcon().size(), QSize(32, 32));
        QCOMPARE(recorded.tray.last(), QStringLiteral("badge 42 unread messages"));
        QCOMPARE(recorded.launcherCounts, QList<qint32>{42});
        // A negative count is valid input and clears the badge: -3 answers true, the icon becomes
        // null and the tray is told to clear its own.
        QCOMPARE(desktopCall(window, QStringLiteral("setUnreadBadge"), qint32(-3)).value,
                 StandardValue(true));
        QVERIFY(window.badgeIcon().isNull());
        QCOMPARE(recorded.tray.last(), QStringLiteral("badge cleared"));

        QCOMPARE(desktopCall(window, QStringLiteral("showNotification"),
                             StandardMap{{StandardValue("title"), StandardValue("Ana")}})
                     .value,
                 StandardValue(true));
        QCOMPARE(recorded.toasts.size(), 1);
        QCOMPARE(recorded.toasts.first().title, QStringLiteral("Ana"));
        // Refreshed again right before the toast.
        QCOMPARE(recorded.shortcutRefreshes, 2);
    }

    // An empty startedProgram stands for the path of the running program, which the test fills in
    // itself.
    void missingServicesComeFromTheDesktop_data()
    {
        QTest::addColumn<bool>("programPathGiven");
        QTest::addColumn<QString>("startedProgram");
        QTest::newRow("all given") << true << QStringLiteral("/opt/varnel/varnel_diruzada");
        // Run key, tray and toasts given, not the program: the desktop's program path.
        QTest::newRow("program path missing") << false << QString();
    }

    void missingServicesComeFromTheDesktop()
    {
        QFETCH(bool, programPathGiven);
        QFETCH(QString, startedProgram);
        if (startedProgram.isEmpty()) {
            startedProgram = QCoreApplication::applicationFilePath();
        }
        Recorded recorded;
        HostServices services = fakeServices(recorded);
        // Only the path is emptied; the run key, tray and callbacks stay in place. The host must
        // fill that one gap without replacing the rest, which the tray and shortcut checks below
        // confirm.
        if (!programPathGiven) {
            services.programPath.clear();
        }
        HostWindow window(fixtureProject(), {}, std::move(services));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(desktopCall(window, QStringLiteral("setLaunchAtStartup"), true).value,
                 StandardValue(true));
        QCOMPARE(recorded.runKey.value(QStringLiteral("Varnel")), startedProgram);
        // What was given is kept.
        QCOMPARE(recorded.tray, QStringList{QStringLiteral("add")});
        QCOMPARE(recorded.shortcutRefreshes, 1);
        QCOMPARE(desktopCall(window, QStringLiteral("setUnreadBadge"), qint32(2)).value,
                 StandardValue(true));
        QCOMPARE(recorded.launcherCounts, QList<qint32>{2});
    }

    // Closing hides the window when both conditions hold, the icon shows and the setting is on. If
    // either is missing there is no icon to bring the window back, so closing has to quit.
    void closeToTray_data()
    {
        QTest::addColumn<bool>("trayShown");
        QTest::addColumn<bool>("closeToTray");
        QTest::addColumn<QString>("after");
        QTest::newRow("icon shown: hides") << true << true << "hidden";
        QTest::newRow("no icon: quits") << false << true << "quits";
        QTest::newRow("switched off: quits") << true << false << "quits";
    }

    // The way the event loop ends tells the outcomes apart: a quit makes exec() return 0, while
    // the fallback timer ends it with 7.
    void closeToTray()
    {
        QFETCH(bool, trayShown);
        QFETCH(bool, closeToTray);
        QFETCH(QString, after);
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded, trayShown));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        // This follows what add() returned and not that it was called. With trayShown false the
        // log still holds "add", yet the window reports no icon.
        QCOMPARE(window.trayIconAdded(), trayShown);
        QCOMPARE(desktopCall(window, QStringLiteral("setMinimizeToTray"), closeToTray).value,
                 StandardValue(closeToTray));
        // Switching the setting off takes a shown icon away at once, before the window is closed.
        QCOMPARE(window.trayIconAdded(), trayShown && closeToTray);

        // Closed from inside the event loop the program runs; the loop ends only when the
        // program quits (a second's grace otherwise).
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        // The window is the timer's context object. If the loop has already ended with 0,
        // destroying the window at the end of the test drops this timer, so its exit(7) cannot end
        // the loop of a later test.
        QTimer::singleShot(1000, &window, [] { QCoreApplication::exit(7); });
        const int loopEnd = QCoreApplication::exec();
        if (after == QLatin1String("hidden")) {
            // The value 7 means that nothing asked to quit during the whole second, so the program
            // kept running with its window hidden.
            QCOMPARE(loopEnd, 7);
            QVERIFY(!window.isVisible());
            // Hiding keeps the view alive, so reopening shows the same app and does not start a
            // new one.
            QVERIFY(window.viewController());
            // The icon's click and "Open Varnel" bring it back.
            recorded.handlers.open();
            QTRY_VERIFY(window.isVisible());
            QVERIFY(!window.isMinimized());
        } else {
            QCOMPARE(loopEnd, 0);
            QVERIFY(!window.isVisible());
            QVERIFY(!window.isMinimized());
            QVERIFY(!window.trayIconAdded());
            // The icon is removed once, when the setting was switched off, and closing must not
            // remove it again. Without a shown icon there is nothing to remove, hence 0.
            QCOMPARE(recorded.tray.count(QStringLiteral("remove")), trayShown ? 1 : 0);
        }
    }

    // One window goes through three tray states: lost with notice, back with notice, then lost
    // without notice. The first two must update the icon, and the third must be found out when the
    // window closes.
    void trayThatGoesAwayAndComesBack()
    {
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded, true));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        QVERIFY(window.trayIconAdded());
        // The window has to have registered its callback by now; calling an empty std::function
        // below would throw.
        QVERIFY(recorded.areaChanged);

        // The panel goes away: the icon is gone, and so is the place to hide in.
        recorded.trayShown = false;
        recorded.areaChanged();
        QVERIFY(!window.trayIconAdded());
        // It comes back: so does the icon.
        recorded.trayShown = true;
        recorded.areaChanged();
        QVERIFY(window.trayIconAdded());
        // The log now reads add, remove, add: one removal for the loss and a fresh add for the
        // return.
        QCOMPARE(recorded.tray.count(QStringLiteral("remove")), 1);
        QCOMPARE(recorded.tray.last(), QStringLiteral("add"));

        // Gone again, this time unannounced when the window is closed: closing quits.
        recorded.trayShown = false;
        // areaChanged is not called this time, so a close that relied on the last notice would
        // hide the window with no icon to reopen it. Exit code 0 shows that it quit.
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        QTimer::singleShot(1000, &window, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window.isVisible());
    }

    void trayThatGoesWhileTheWindowIsHidden()
    {
        // The quit an earlier test's window asked for is not this window's.
        QVERIFY(TestSupport::drainPostedEvents());
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded, true));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        // With the icon shown and the setting left at its default, close() hides the window and
        // does not quit.
        window.close();
        QVERIFY(!window.isVisible());

        // The panel that held it goes: the window comes back rather than running on unseen.
        recorded.trayShown = false;
        recorded.areaChanged();
        QVERIFY(!window.trayIconAdded());
        QVERIFY(window.isVisible());

        // A panel that comes and goes while the window shows leaves it where it is.
        recorded.trayShown = true;
        recorded.areaChanged();
        // Hidden by hide(), not by a close into the tray. Losing the panel must not bring it back,
        // in contrast to the loss above, where the window had gone into the tray.
        window.hide();
        recorded.trayShown = false;
        recorded.areaChanged();
        QVERIFY(!window.isVisible());
    }

    // A desktop may have no notification area when the program starts. The first add() then
    // returns false, and the icon has to follow once the area is announced.
    void trayThatAppearsLaterGetsTheIcon()
    {
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded, false));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(!window.trayIconAdded());
        recorded.trayShown = true;
        recorded.areaChanged();
        QVERIFY(window.trayIconAdded());
        // The badge is set by a direct call and must reach the icon that came late.
        window.updateUnreadBadge(3);
        QCOMPARE(recorded.tray.last(), QStringLiteral("badge 3 unread messages"));

        // With close to tray off, a panel that comes adds nothing.
        QVERIFY(!window.setCloseToTray(false));
        // The panel goes and comes back with the setting off. Both notices are delivered, and the
        // return must not add the icon again.
        recorded.trayShown = false;
        recorded.areaChanged();
        recorded.trayShown = true;
        recorded.areaChanged();
        QVERIFY(!window.trayIconAdded());
    }

    // setCloseToTray returns the state now in force, and repeating it is harmless. Opening logs
    // the first "add", the two calls with true log nothing, and off then on logs "remove" and
    // "add".
    void trayIconAddedOnce()
    {
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(window.setCloseToTray(true));
        QVERIFY(window.setCloseToTray(true));
        QCOMPARE(recorded.tray.count(QStringLiteral("add")), 1);
        QVERIFY(!window.setCloseToTray(false));
        QVERIFY(window.setCloseToTray(true));
        QCOMPARE(recorded.tray, (QStringList{"add", "remove", "add"}));
    }

    // An icon that is added anew starts without a badge, so the window has to remember the current
    // one and set it again.
    void badgeKeptWhenTheIconComesBack()
    {
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        window.updateUnreadBadge(42);
        QCOMPARE(recorded.tray.last(), QStringLiteral("badge 42 unread messages"));
        QVERIFY(!window.setCloseToTray(false));
        QVERIFY(window.setCloseToTray(true));
        // Only the last two entries are compared, and their order matters: the icon is added
        // first, and then the badge of 42 is put on it.
        QCOMPARE(recorded.tray.mid(recorded.tray.size() - 2),
                 (QStringList{"add", "badge 42 unread messages"}));

        // A cleared badge is not put back.
        window.updateUnreadBadge(0);
        // After a count of 0 the log ends with "add": nothing follows it, not even another
        // clearing of the badge.
        QVERIFY(!window.setCloseToTray(false));
        QVERIFY(window.setCloseToTray(true));
        QCOMPARE(recorded.tray.last(), QStringLiteral("add"));
    }

    // reloads is the exact number of font changes the view may see for one change of the system. A
    // theme change that leaves the font alone must cause none, so that the text is not laid out
    // again for nothing.
    void systemFontChangeReloadsTheFonts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("reloads");
        QTest::newRow("default font") << "default font" << 1;
        QTest::newRow("fonts installed") << "fonts installed" << 1;
        QTest::newRow("theme with a new font") << "theme with a new font" << 1;
        QTest::newRow("theme, same font") << "theme, same font" << 0;
    }

    // Makes one kind of system font change and counts how often the app's view is told. The count
    // has to be exact, so the events from opening are drained first and any stragglers are drained
    // before the last comparison.
    void systemFontChangeReloadsTheFonts()
    {
        QFETCH(QString, change);
        QFETCH(int, reloads);
        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        // The app's view sets its own font, as the app's widgets do: Qt alone tells it of
        // no change of the system's fonts.
        QWidget *view = window.viewController()->view();
        // A precondition: if the view did not set its own font, Qt would pass application font
        // changes down to it, and the count would say nothing about the host's work.
        QVERIFY(view->testAttribute(Qt::WA_SetFont));
        FontChanges changes;
        view->installEventFilter(&changes);
        QVERIFY(TestSupport::drainPostedEvents());
        changes.count = 0;

        const QFont before = QGuiApplication::font();
        QFont bigger = before;
        // Three points larger, so the new font is sure to differ from the current one.
        bigger.setPointSizeF(before.pointSizeF() + 3);
        // Stays -1 when the row installs no font, which tells the clean-up at the end that there
        // is nothing to remove.
        int added = -1;
        if (change == QLatin1String("default font")) {
            QApplication::setFont(bigger);
        } else if (change == QLatin1String("fonts installed")) {
            // A face the app does not load itself (fonts-roboto, from scripts/setup).
            added = QFontDatabase::addApplicationFont(QStringLiteral(
                "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf"));
            QVERIFY(added >= 0);
        } else if (change == QLatin1String("theme with a new font")) {
            // A theme's new font arrives without the application being told of it.
            SwallowFontChange swallow;
            QCoreApplication::instance()->installEventFilter(&swallow);
            QApplication::setFont(bigger);
            QCoreApplication::instance()->removeEventFilter(&swallow);
            // The event has to have arrived during setFont, while the filter was in place.
            // Otherwise the row would test the ordinary default font path instead.
            QVERIFY(swallow.swallowed);
            // Sent straight to the window, which handles it before sendEvent returns. The
            // application's font is already the bigger one, so the window can notice the
            // difference.
            QEvent theme(QEvent::ThemeChange);
            QCoreApplication::sendEvent(&window, &theme);
        } else {
            // The same event without a font change: the window has to compare fonts and do
            // nothing.
            QEvent theme(QEvent::ThemeChange);
            QCoreApplication::sendEvent(&window, &theme);
        }
        // Waiting makes sense just for a change that should come. The drain and second comparison
        // then catch one too many, including in the row that expects 0.
        if (reloads > 0) {
            QTRY_COMPARE(changes.count, reloads);
        }
        QVERIFY(TestSupport::drainPostedEvents());
        QCOMPARE(changes.count, reloads);

        // The font belongs to the whole application, so it is put back for the tests that follow.
        QApplication::setFont(before);
        if (added >= 0) {
            QFontDatabase::removeApplicationFont(added);
        }
    }

    // A font installed into the user's font folder while the program runs can be used at
    // once, and the widgets lay out their text again; one removed goes.
    void fontsInstalledWhileTheProgramRuns()
    {
#if !defined(VARNEL_HAVE_FONTCONFIG)
        QSKIP("built without the font configuration library");
#endif
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
        // whether it was set is kept separately for the restore.
        const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
        const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        // A folder that does not exist yet either, as on a new account.
        const QString dataHome = data.filePath(QStringLiteral("share"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        // Runs on early returns from failed checks too. The font configuration is read again after
        // the variable is back, so later tests do not keep looking in the temporary folder. The
        // guard is declared after the folder and therefore runs before the folder is deleted.
        const auto restore = qScopeGuard([&] {
            if (hadDataHome) {
                qputenv("XDG_DATA_HOME", previousDataHome);
            } else {
                qunsetenv("XDG_DATA_HOME");
            }
#if defined(VARNEL_HAVE_FONTCONFIG)
            FcInitReinitialize();
#endif
        });
#if defined(VARNEL_HAVE_FONTCONFIG)
        // The configuration names the user's folder from the environment when it is read.
        QVERIFY(FcInitReinitialize());
#endif
        // A face of a family no folder holds: Roboto Thin (fonts-roboto, from scripts/setup)
        // under another name of the same length.
        QFile roboto(
            QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf"));
        QVERIFY(roboto.open(QIODevice::ReadOnly));
        QByteArray face = roboto.readAll();
        // A font file finds its tables and strings by offset, so the name may only be replaced by
        // one of equal length. This line changes the names stored with one byte per letter.
        face.replace("Roboto", "Varnix");
        // The same name stored as big-endian UTF-16, a zero byte before each letter: 6 letters
        // make 12 bytes. The length is given explicitly because a plain C string would end at the
        // first zero.
        face.replace(QByteArray("\0R\0o\0b\0o\0t\0o", 12), QByteArray("\0V\0a\0r\0n\0i\0x", 12));
        // Asks the font database afresh on each call and matches part of the name, so a family
        // listed as "Varnix Thin" counts too.
        const auto offered = [](const char *family) {
            return !QFontDatabase::families().filter(QLatin1String(family)).isEmpty();
        };
        const auto installed = [&] { return offered("Varnix"); };
        // The family must be unknown at the start, or its later appearance would prove nothing.
        QVERIFY(!installed());
        // The app's own fonts (it loads them itself) stay through the reload.
        QByteArray own = face;
        own.replace("Varnix", "Zarnix");
        own.replace(QByteArray("\0V\0a\0r\0n\0i\0x", 12), QByteArray("\0Z\0a\0r\0n\0i\0x", 12));
        // This copy is loaded from memory under a third name and lies in no font folder, so a
        // reload that reads just the folders again would lose it. It is checked after the install
        // and again after the removal.
        const int ownId = QFontDatabase::addApplicationFontFromData(own);
        QVERIFY(ownId >= 0);
        const auto removeOwn =
            qScopeGuard([ownId] { QFontDatabase::removeApplicationFont(ownId); });
        QVERIFY(offered("Zarnix"));

        Recorded recorded;
        HostWindow window(fixtureProject(), {}, fakeServices(recorded));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QTRY_VERIFY(window.isVisible());
        FontChanges changes;
        window.viewController()->view()->installEventFilter(&changes);
        QVERIFY(TestSupport::drainPostedEvents());
        changes.count = 0;

        // The user's font folder, and the one above it, do not exist until the font is
        // installed.
        const QString folder = dataHome + QStringLiteral("/fonts");
        // Creates both missing levels, share and share/fonts, while the window is already
        // watching. The watch must therefore have started from a folder further up.
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/Varnix-Thin.ttf");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(face), face.size());
        // Closing writes out whatever is still buffered, so the complete font is on disk before
        // the wait begins.
        out.close();
        // Up to 10 seconds, with the event loop running, because the change is noticed through
        // folder notices and not by a call from the test.
        QTRY_VERIFY2_WITH_TIMEOUT(installed(), "the installed family is not offered", 10000);
        // At least one change, not an exact number: creating the folders and writing the file may
        // be noticed separately.
        QTRY_VERIFY(changes.count > 0);
        QVERIFY(offered("Zarnix"));
        // Being listed is not enough. QFontInfo names the font that is really used, and an
        // unusable face would be replaced by another family here.
        QVERIFY(QFontInfo(QFont(QFontDatabase::families().filter("Varnix").constFirst()))
                    .family()
                    .startsWith(QLatin1String("Varnix")));

        // Zeroed again, so that the changes from installing do not pass for the one that removal
        // must cause.
        changes.count = 0;
        QVERIFY(QFile::remove(file));
        QTRY_VERIFY2_WITH_TIMEOUT(!installed(), "the removed family is still offered", 10000);
        QTRY_VERIFY(changes.count > 0);
        QVERIFY(offered("Zarnix"));

        // At rest the watch is the folders' own notice: no timer runs.
        SystemFontWatcher watcher([] {});
        QVERIFY(watcher.watchedFolders().contains(folder));
        // A timer owned by the watcher may exist, but none may be running while nothing changes.
        for (QTimer *timer : watcher.findChildren<QTimer *>()) {
            QVERIFY(!timer->isActive());
        }
    }

    // A failed open must leave the window empty: no view controller, no messenger and nothing
    // queued that would show it later.
    void noViewNoWindow()
    {
        EngineProject project = fixtureProject();
        project.appLibrary = QStringLiteral("/nonexistent/data/app.so");
        HostWindow window(project);
        // Has to come before open(), since it announces the warning to expect. Qt Test fails the
        // test if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to load the app code: "));
        QVERIFY(!window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(!window.viewController());
        QVERIFY(!window.messenger());
        // Nothing posted by the failed open shows the window later.
        QVERIFY(TestSupport::drainPostedEvents());
        QVERIFY(!window.isVisible());
    }

    // The inner block destroys the window without calling close(). The QPointer becomes null when
    // the view is deleted, which shows that the window took its view along.
    void closingTheWindowRemovesTheView()
    {
        QPointer<QWidget> view;
        {
            HostWindow window(fixtureProject());
            QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
            view = window.viewController()->view();
            QTRY_VERIFY(window.isVisible());
        }
        QVERIFY(view.isNull());
    }

    // One first instance keeps running while further starts are tried against it. Which of them
    // hand over depends on the desktop session, here told by the display. Starts on :7 and :7.0
    // belong together, and :8 is a session of its own.
    void secondStartHandsOverToTheFirst()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));
        QVERIFY(QFile::copy(TestSupport::fixtureAppLibrary(), folder.filePath("data/app.so")));
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        // The runtime folder is open to its owner alone, as the XDG base directory specification
        // asks.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Turns on the info message that the first instance logs when it is asked for its window.
        // The test reads that message as its proof of the hand-over.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("varnel.host.instance.info=true"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Started from the launcher: in a logind session, on display :7.
        env.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("7"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":7"));
        // Without a Wayland display the session is named after DISPLAY, which gives the
        // display-%3A7 part of the file names below.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        const QString program = QDir(folder.path()).filePath(QStringLiteral("varnel_diruzada"));
        // Copied here because the first instance is started directly. runProgram finds the copy in
        // place and uses it for the later starts.
        QVERIFY(QFile::copy(TestSupport::hostProgram(), program));
        QProcess first;
        first.setProcessEnvironment(env);
        // Log messages go to the error output; merging the channels lets readAll() below return
        // them.
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        // The colon of :7 is percent-encoded as %3A in the file name.
        const QString socket =
            runtime + QStringLiteral("/Varnel.DaruvevIdozavud.SingleInstance.display-%3A7.socket");
        // The socket file is the sign that the first instance can be reached. A second start made
        // earlier could run before there was anyone to hand over to.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);

        QElapsedTimer timer;
        timer.start();
        const Run second = runProgram(folder.path(), {QStringLiteral("--again")}, env);
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, 0);
        QVERIFY(timer.elapsed() < 5000);
        // readAll() takes what it returns out of the process, so the text is collected over all
        // the polls and kept for the count further down.
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += first.readAll()).contains("A later start asked for the window"), 10000);
        QCOMPARE(first.state(), QProcess::Running);

        // Started at login by the user's service manager: no logind session, the display
        // with its screen. The same desktop session, so it hands over too.
        QProcessEnvironment atLogin = env;
        atLogin.remove(QStringLiteral("XDG_SESSION_ID"));
        atLogin.insert(QStringLiteral("DISPLAY"), QStringLiteral(":7.0"));
        // An app that opens its window writes this report, so a missing file after the run shows
        // that the start handed over.
        atLogin.insert(QStringLiteral("VARNEL_FIXTURE_REPORT"),
                       folder.filePath(QStringLiteral("login.json")));
        const Run login = runProgram(folder.path(), {}, atLogin);
        QVERIFY(login.finished);
        QCOMPARE(login.exitCode, 0);
        QVERIFY2(!QFile::exists(folder.filePath(QStringLiteral("login.json"))),
                 "a second window opened");
        // Two messages by now, since the collected output still holds the one from the second
        // start.
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += first.readAll()).count("A later start asked for the window") == 2, 10000);

        // A start in another desktop session of the same user (another display) runs its own
        // instance: its window opens (the report) and it ends by itself.
        QProcessEnvironment otherSession = env;
        // The session id is the same as the first instance's, so the display is the one thing that
        // differs.
        otherSession.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("7"));
        otherSession.insert(QStringLiteral("DISPLAY"), QStringLiteral(":8"));
        otherSession.insert(QStringLiteral("VARNEL_FIXTURE_REPORT"),
                            folder.filePath(QStringLiteral("other.json")));
        const Run other = runProgram(folder.path(), {}, otherSession);
        QVERIFY(other.finished);
        QCOMPARE(other.exitCode, 0);
        QVERIFY2(QFile::exists(folder.filePath(QStringLiteral("other.json"))),
                 qPrintable(other.errors));
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));

        // With the first gone, its leftovers do not stop the next start.
        QVERIFY(QFile::exists(
                    runtime +
                    QStringLiteral("/Varnel.DaruvevIdozavud.SingleInstance.display-%3A7.lock")) ||
                QFile::exists(socket));
        QProcessEnvironment reporting = env;
        reporting.insert(QStringLiteral("VARNEL_FIXTURE_REPORT"),
                         folder.filePath(QStringLiteral("report.json")));
        // The report shows that this start opened its own window and did not try to hand over to
        // an instance that is gone.
        const Run third = runProgram(folder.path(), {}, reporting);
        QVERIFY(third.finished);
        QCOMPARE(third.exitCode, 0);
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("report.json"))));
    }

    // A start that cannot write its lock must end with code 1, name the lock's full path in the
    // message, and open no window.
    void programThatCannotTakeItsLockSaysWhy()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));
        QVERIFY(QFile::copy(TestSupport::fixtureAppLibrary(), folder.filePath("data/app.so")));
        // A runtime folder in which the lock cannot be written: read-only for its user, and
        // for root (who writes anywhere) a read-only file system mounted there.
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        const QString lock =
            runtime + QStringLiteral("/Varnel.DaruvevIdozavud.SingleInstance.display-%3A7.lock");
        QVERIFY(QDir().mkpath(runtime));
        bool mounted = false;
        if (::geteuid() == 0) {
            // execute() returns the command's exit code, so 0 means mounted; a mount that is
            // refused or cannot be started gives another value, and the test is skipped.
            mounted = QProcess::execute(QStringLiteral("mount"),
                                        {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                         QStringLiteral("-o"), QStringLiteral("ro,mode=0700"),
                                         QStringLiteral("tmpfs"), runtime}) == 0;
            if (!mounted) {
                QSKIP("running as root without the right to mount a read-only folder");
            }
        } else {
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // Declared after the temporary folder, so it runs before that folder is deleted; a mounted
        // file system would keep the folder from being removed.
        const auto unmount = qScopeGuard([&] {
            if (mounted) {
                QProcess::execute(QStringLiteral("umount"), {runtime});
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":7"));
        env.insert(QStringLiteral("VARNEL_FIXTURE_REPORT"),
                   folder.filePath(QStringLiteral("report.json")));
        const Run run = runProgram(folder.path(), {}, env);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.errors.contains(QStringLiteral("Varnel cannot start: The single-instance lock ") +
                                lock + QStringLiteral(" cannot be written")),
            qPrintable(run.errors));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("report.json"))));
    }

    // The folder holds nothing but the copied program, so there is no data/app.so for it to load.
    // It must say so on the error output and end with code 1.
    void programWithoutAppLibraryExitsWithOne()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const Run run = runProgram(folder.path(), {}, QProcessEnvironment::systemEnvironment());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QStringLiteral("Failed to create view controller.\n")),
                 qPrintable(run.errors));
    }

    // The second argument has a space and a letter outside ASCII, so it arrives intact only if it
    // is neither split nor wrongly encoded on the way.
    void programRunsTheApp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("two arguments")
            << QStringList{QStringLiteral("--alpha"), QStringLiteral("zwei Wörter")} << 0;
        QTest::newRow("no arguments") << QStringList() << 0;
        QTest::newRow("app makes no view") << QStringList{QStringLiteral("--no-view")} << 1;
    }

    // Starts the program as installed, with data beside it, and compares the app's own report with
    // what was asked for. The report is written by the app, so it shows what really arrived there.
    void programRunsTheApp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));
        QVERIFY(QFile::copy(TestSupport::fixtureAppLibrary(), folder.filePath("data/app.so")));
        const QString reportPath = folder.filePath(QStringLiteral("report.json"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNEL_FIXTURE_REPORT"), reportPath);

        const Run run = runProgram(folder.path(), arguments, env);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        // An app that makes no view ends the same way as a missing library, with the same message
        // and code 1, and writes no report.
        if (exitCode != 0) {
            QVERIFY(run.errors.contains(QStringLiteral("Failed to create view controller.\n")));
            QVERIFY(!QFile::exists(reportPath));
            return;
        }
        QFile file(reportPath);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(run.errors));
        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        QStringList received;
        for (const QJsonValue &argument : report.value(QStringLiteral("arguments")).toArray()) {
            received.append(argument.toString());
        }
        // The whole list must match, so the program's own name may not be among the arguments: a
        // start without any reports an empty list.
        QCOMPARE(received, arguments);
        // The folder is found from the program's place, since runProgram starts it with a working
        // folder elsewhere.
        QCOMPARE(report.value(QStringLiteral("assetFolder")).toString(),
                 QDir(folder.path()).filePath(QStringLiteral("data/assets")));
        // The title, position and size come from the program itself; nothing in this test passes
        // them in. They have to be changed here whenever the program's opening values change.
        QCOMPARE(report.value(QStringLiteral("title")).toString(), QStringLiteral("Varnel"));
        QCOMPARE(report.value(QStringLiteral("x")).toInt(), 10);
        QCOMPARE(report.value(QStringLiteral("y")).toInt(), 10);
        QCOMPARE(report.value(QStringLiteral("width")).toInt(), 1280);
        QCOMPARE(report.value(QStringLiteral("height")).toInt(), 720);
        QVERIFY(report.value(QStringLiteral("visible")).toBool());
    }
};

VARNEL_TEST_MAIN(TestHostWindow)

} // namespace tst_host_window

#include "tst_host_window.moc"
