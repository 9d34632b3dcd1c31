/*
 * Runs toasts, the launcher count and the notification-area watch against a session bus. The test
 * object opens a second, named connection that owns the notification service name, so what the
 * code under test sends arrives as D-Bus messages and is stored in one shared Recorder. Delivery
 * needs the event loop, so the tests send first, then poll with QTRY_COMPARE before they read. The
 * recorder is never cleared, so the exact sizes and indexes hold only while a single test feeds
 * each list.
 */
#include "support/test_support.h"

#include "notification_area_probe.h"

#include "host/platform/toast.h"
#include "host/platform/unread_badge.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tst_desktop_bus {

namespace {

constexpr const char *kRecorderBus = "varnel-test-recorder";

// Stands in for the desktop's notification service and for a dock listening to
// launcher counts, on a connection of its own.
class Recorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Toast
    {
        QString app, icon, summary, body;
        QVariantMap hints;
    };
    QList<Toast> toasts;
    QList<QVariantMap> launcherUpdates;
    QStringList launcherApps;

public slots:
    // The parameter types make up the D-Bus signature the slot is exported under, so the unused
    // arguments have to stay.
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        toasts.append({app, icon, summary, body, hints});
        // The size after the append serves as the id: the first toast gets 1, and 0 is never
        // returned.
        return uint(toasts.size());
    }
    // initTestCase connects this slot by its signature text, so a changed name or parameter type
    // fails there at run time, not at compile time.
    void launcherUpdate(const QString &app, const QVariantMap &properties)
    {
        // Both lists grow together, so one index names the same update in each.
        launcherApps.append(app);
        launcherUpdates.append(properties);
    }
};

} // namespace

class TestDesktopBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("needs a session bus; host/tst_desktop_bus_session runs it under a private one");
        }
        _bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QString::fromLatin1(kRecorderBus));
        QVERIFY(_bus.isConnected());
        // Fails if another process already owns the name, as a running desktop's notification
        // service would.
        QVERIFY(_bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &_recorder,
                                    QDBusConnection::ExportAllSlots));
        // The empty service and path match a signal from any sender and any object.
        QVERIFY(_bus.connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &_recorder, SLOT(launcherUpdate(QString, QVariantMap))));
    }

    void toastReachesTheNotificationService()
    {
        QVERIFY(FreedesktopToasts::available());
        QTemporaryDir folder;
        const QString logo = folder.filePath(QStringLiteral("favicon.png"));
        QFile file(logo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        // Handed to the toasts by pointer, so it is declared first and destroyed after them.
        ToastImageCache cache(folder.filePath(QStringLiteral("cache")));
        FreedesktopToasts toasts(logo, &cache);

        toasts.show(
            {QStringLiteral("Ana <Ltd>"), QStringLiteral("Is the load <still> free?"), {}, false});
        toasts.show({{}, {}, QStringLiteral("/etc/passwd"), true});
        QTRY_COMPARE(_recorder.toasts.size(), 2);

        const Recorder::Toast first = _recorder.toasts.at(0);
        QCOMPARE(first.app, QStringLiteral("Varnel"));
        QCOMPARE(first.summary, QStringLiteral("Ana <Ltd>"));
        // The body is escaped, while the summary above keeps its angle brackets as they were.
        QCOMPARE(first.body, QStringLiteral("Is the load &lt;still&gt; free?"));
        QCOMPARE(first.icon, Toast::toImageUri(logo));
        QCOMPARE(first.hints.value(QStringLiteral("image-path")).toString(),
                 Toast::toImageUri(logo));
        // The last field of the toast arrives inverted: false gives suppress-sound true here, and
        // true gives false for the second toast.
        QCOMPARE(first.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("Varnel"));

        // Defaults, and a local path never shown: the logo stands in.
        const Recorder::Toast second = _recorder.toasts.at(1);
        QCOMPARE(second.summary, QStringLiteral("Varnel"));
        QCOMPARE(second.body, QStringLiteral("You have a new message."));
        QCOMPARE(second.icon, Toast::toImageUri(logo));
        QCOMPARE(second.hints.value(QStringLiteral("suppress-sound")).toBool(), false);
    }

    void launcherCountReachesADock()
    {
        // A count of 7 must arrive visible; 0 must still be sent, but with count-visible false, so
        // that a dock hides the old number.
        QVERIFY(sendLauncherCount(7));
        QVERIFY(sendLauncherCount(0));
        QTRY_COMPARE(_recorder.launcherUpdates.size(), 2);
        QCOMPARE(_recorder.launcherApps.first(), QStringLiteral("application://Varnel.desktop"));
        QCOMPARE(_recorder.launcherUpdates.at(0).value(QStringLiteral("count")).toLongLong(), 7);
        QCOMPARE(_recorder.launcherUpdates.at(0).value(QStringLiteral("count-visible")).toBool(),
                 true);
        QCOMPARE(_recorder.launcherUpdates.at(1).value(QStringLiteral("count-visible")).toBool(),
                 false);
    }

    // A StatusNotifier watcher that comes or goes makes the watch ask; only a different
    // answer is passed on, and nothing is asked in between.
    void statusNotifierWatcherComesAndGoes()
    {
        const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
        NotificationAreaProbe probe(false);
        // The watch asks once when it is built, which sets the answer later ones are compared
        // with.
        QCOMPARE(probe.asked, 1);
        QVERIFY(probe.keepsNoTimer());

        // Set before the service changes hands, because the watch reads it when the bus reports
        // the new owner.
        probe.answer = true;
        QVERIFY(_bus.registerService(service));
        QTRY_COMPARE(probe.changes, 1);
        QCOMPARE(probe.asked, 2);

        probe.answer = false;
        QVERIFY(_bus.unregisterService(service));
        QTRY_COMPARE(probe.changes, 2);
        QCOMPARE(probe.asked, 3);

        // Back, but the desktop still shows no icons (no host): asked, nothing passed on.
        QVERIFY(_bus.registerService(service));
        // Waits on the question, not on changes: changes is already 2, so waiting for that would
        // pass before the signal arrived.
        QTRY_COMPARE(probe.asked, 4);
        QCOMPARE(probe.changes, 2);
        QVERIFY(_bus.unregisterService(service));
        QTRY_COMPARE(probe.asked, 5);
        QCOMPARE(probe.changes, 2);
        QVERIFY(probe.keepsNoTimer());
    }

    void cleanupTestCase()
    {
        // Not connected when initTestCase skipped before opening the connection.
        if (_bus.isConnected()) {
            QDBusConnection::disconnectFromBus(QString::fromLatin1(kRecorderBus));
        }
    }

private:
    // A QDBusConnection cannot be built without a name; initTestCase assigns the real connection.
    QDBusConnection _bus{QString()};
    Recorder _recorder;
};

VARNEL_TEST_MAIN(TestDesktopBus)

} // namespace tst_desktop_bus

#include "tst_desktop_bus.moc"
