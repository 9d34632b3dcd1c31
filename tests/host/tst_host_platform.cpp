#include "support/test_support.h"

#include "host/platform/desktop_entry.h"
#include "host/platform/launcher_entry.h"
#include "host/platform/single_instance.h"
#include "host/platform/start_at_login.h"
#include "host/platform/text_conversion.h"
#include "host/platform/unread_badge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace tst_host_platform {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestHostPlatform : public QObject
{
    Q_OBJECT

private slots:
    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/varnel/varnel_diruzada"
                               << "\"/opt/varnel/varnel_diruzada\"";
        QTest::newRow("blank") << "/home/a b/varnel"
                               << "\"/home/a b/varnel\"";
        QTest::newRow("double quote") << "/x/\"q\""
                                      << "\"/x/\\\\\"q\\\\\"\"";
        QTest::newRow("dollar and backtick") << "/x/$HOME`id`"
                                             << "\"/x/\\\\$HOME\\\\`id\\\\`\"";
        QTest::newRow("backslash") << "/x/a\\b"
                                   << "\"/x/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/x/100%/v"
                                 << "\"/x/100%%/v\"";
        QTest::newRow("line break") << "/x/a\nb"
                                    << "\"/x/a\\nb\"";
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopEntry::quotedExec(path), exec);
        // What a reader of the file gets back is the quoted argument of the exec rules.
        const QByteArray entry = "[Desktop Entry]\nExec=" + exec.toUtf8() + "\n";
        const QString read = DesktopEntry::value(entry, QStringLiteral("Exec"));
        QVERIFY(read.startsWith(QLatin1Char('"')) && read.endsWith(QLatin1Char('"')));
        QVERIFY(!read.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\n')));
    }

    void startAtLogin()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("autostart"));
        AutostartFolder key(folder);
        const QString path = key.entryPath(QStringLiteral("Varnel"));
        const QString legacy = key.entryPath(QStringLiteral("Varnel Freight Diruzada"));

        // No folder yet: reads as off, and switching off creates nothing else.
        QVERIFY(!isStartAtLoginEnabled(key));
        applyStartAtLogin(key, false, QStringLiteral("/opt/v/varnel_diruzada"));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!isStartAtLoginEnabled(key));

        QVERIFY(writeFile(legacy, "[Desktop Entry]\nExec=old\n"));
        applyStartAtLogin(key, true, QStringLiteral("/opt/v w/varnel_diruzada"));
        QVERIFY(isStartAtLoginEnabled(key));
        QVERIFY(!QFile::exists(legacy));
        const QByteArray entry = readFile(path);
        QCOMPARE(DesktopEntry::value(entry, QStringLiteral("Exec")),
                 QStringLiteral("\"/opt/v w/varnel_diruzada\""));
        QCOMPARE(DesktopEntry::value(entry, QStringLiteral("Type")), QStringLiteral("Application"));

        // A moved program re-registers its new path.
        applyStartAtLogin(key, true, QStringLiteral("/new/varnel_diruzada"));
        QCOMPARE(DesktopEntry::value(readFile(path), QStringLiteral("Exec")),
                 QStringLiteral("\"/new/varnel_diruzada\""));

        QVERIFY(writeFile(legacy, "[Desktop Entry]\nExec=old\n"));
        applyStartAtLogin(key, false, QStringLiteral("/new/varnel_diruzada"));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(legacy));
        QVERIFY(!isStartAtLoginEnabled(key));
    }

    void startAtLoginEntryContent_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("any content") << QByteArray("garbage") << true;
        QTest::newRow("other program") << QByteArray("[Desktop Entry]\nExec=/bin/other\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=x\nHidden=true\n") << false;
        QTest::newRow("gnome off")
            << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("hidden in another group")
            << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n") << true;
    }

    void startAtLoginEntryContent()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        QTemporaryDir home;
        AutostartFolder key(home.path());
        const QString path = key.entryPath(QStringLiteral("Varnel"));
        QVERIFY(writeFile(path, entry));
        QCOMPARE(isStartAtLoginEnabled(key), enabled);

        // The app applies its stored preference (on) at the start: an entry the desktop
        // switched off stays as the desktop wrote it, and still reads off.
        applyStartAtLogin(key, true, QStringLiteral("/opt/v/varnel_diruzada"));
        QCOMPARE(isStartAtLoginEnabled(key), enabled);
        if (enabled) {
            QCOMPARE(DesktopEntry::value(readFile(path), QStringLiteral("Exec")),
                     QStringLiteral("\"/opt/v/varnel_diruzada\""));
        } else {
            QCOMPARE(readFile(path), entry);
        }

        // Turned off and on again in the app, it is the app's entry again.
        applyStartAtLogin(key, false, QStringLiteral("/opt/v/varnel_diruzada"));
        QVERIFY(!QFile::exists(path));
        applyStartAtLogin(key, true, QStringLiteral("/opt/v/varnel_diruzada"));
        QVERIFY(isStartAtLoginEnabled(key));
    }

    void launcherEntryWrittenOnlyWhenItChanges()
    {
        QTemporaryDir home;
        LauncherEntry entry;
        entry.folder = home.filePath(QStringLiteral("applications"));
        entry.programPath = QStringLiteral("/opt/varnel/varnel_diruzada");
        entry.iconPath = QStringLiteral("/opt/varnel/data/assets/brand/favicon.png");
        QVERIFY(writeFile(entry.legacyPath(), "[Desktop Entry]\n"));

        QVERIFY(refreshStartMenuShortcut(entry));
        QVERIFY(!QFile::exists(entry.legacyPath()));
        const QByteArray text = readFile(entry.path());
        QCOMPARE(DesktopEntry::value(text, QStringLiteral("Exec")),
                 QStringLiteral("\"/opt/varnel/varnel_diruzada\""));
        QCOMPARE(DesktopEntry::value(text, QStringLiteral("Name")), QStringLiteral("Varnel"));
        QCOMPARE(DesktopEntry::value(text, QStringLiteral("X-Varnel-AppUserModelId")),
                 QStringLiteral("Varnel.DaruvevIdozavud"));

        // Unchanged text: the file is left alone (its time stays).
        const QDateTime written = QFileInfo(entry.path()).lastModified();
        {
            QFile touched(entry.path());
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
        }
        const QDateTime backdated = QFileInfo(entry.path()).lastModified();
        QVERIFY(refreshStartMenuShortcut(entry));
        QCOMPARE(QFileInfo(entry.path()).lastModified(), backdated);

        // A moved program, or an entry the user deleted, is written again.
        entry.programPath = QStringLiteral("/new/varnel_diruzada");
        QVERIFY(refreshStartMenuShortcut(entry));
        QCOMPARE(DesktopEntry::value(readFile(entry.path()), QStringLiteral("Exec")),
                 QStringLiteral("\"/new/varnel_diruzada\""));
        QVERIFY(QFile::remove(entry.path()));
        QVERIFY(refreshStartMenuShortcut(entry));
        QVERIFY(QFile::exists(entry.path()));
    }

    void badgeTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        QTest::newRow("1") << 1 << "1"
                           << "1 unread message";
        QTest::newRow("42") << 42 << "42"
                            << "42 unread messages";
        QTest::newRow("99") << 99 << "99"
                            << "99 unread messages";
        QTest::newRow("100") << 100 << "99+"
                             << "100 unread messages";
    }

    void badgeTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(QString, description);
        QCOMPARE(badgeText(count), text);
        QCOMPARE(badgeDescription(count), description);
    }

    void badgePixels_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("1") << 1;
        QTest::newRow("42") << 42;
        QTest::newRow("100") << 100;
    }

    void badgePixels()
    {
        QFETCH(int, count);
        const QImage badge = renderBadgeIcon(count);
        QCOMPARE(badge.size(), QSize(32, 32));
        int white = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = badge.pixel(x, y);
                const bool inDisc = (x - 16) * (x - 16) + (y - 16) * (y - 16) <= 225;
                if (!inDisc) {
                    QCOMPARE(pixel, QRgb(0));
                    continue;
                }
                QCOMPARE(qAlpha(pixel), 255);
                if (qRed(pixel) > 0xF0 && qGreen(pixel) > 0xF0 && qBlue(pixel) > 0xF0) {
                    ++white;
                }
            }
        }
        // The disc's edge is exact: (16, 1) is in, (16, 0) and (1, 1) are out.
        QCOMPARE(badge.pixel(16, 1), QRgb(0xFFE53935));
        QCOMPARE(badge.pixel(1, 1), QRgb(0));
        QVERIFY2(white > 8, "the count is drawn in white");
        badge.scaled(128, 128).save(TestSupport::screenshotDir() +
                                    QStringLiteral("/host_badge_%1.png").arg(count));
    }

    void textConversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("umlaut") << QStringLiteral("Grüße")
                                << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                              "e");
        QTest::newRow("pair") << QString::fromUtf16(u"\U0001F69A")
                              << QByteArray("\xf0\x9f\x9a\x9a");
        QTest::newRow("lone high surrogate")
            << QString(QChar(0xD83D)) + QLatin1Char('a') << QByteArray();
        QTest::newRow("lone low surrogate") << QString(QChar(0xDE9A)) << QByteArray();
        QTest::newRow("up to the terminator")
            << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << QByteArray("ab");
    }

    void textConversions()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        QCOMPARE(toUtf8(text), utf8);
        QCOMPARE(toUtf8(QString(40000, QLatin1Char('x'))).size(), 32767);
        QCOMPARE(toUtf16(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
        QCOMPARE(toUtf16(QByteArray("a\xff")), QStringLiteral("a") + QChar(0xFFFD));
    }

    void singleInstance()
    {
        QTemporaryDir runtime;
        SingleInstance first(runtime.path(), QStringLiteral("session-4"));
        QCOMPARE(first.acquire(), SingleInstance::Role::First);
        int shown = 0;
        first.setShowHandler([&] { ++shown; });
        QCOMPARE(QFileInfo(runtime.path()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        SingleInstance second(runtime.path(), QStringLiteral("session-4"));
        QCOMPARE(second.acquire(), SingleInstance::Role::Second);
        QVERIFY(second.handOver());
        QTRY_COMPARE(shown, 1);

        // Another session of the same user, in the same runtime folder, runs its own.
        SingleInstance other(runtime.path(), QStringLiteral("session-5"));
        QCOMPARE(other.acquire(), SingleInstance::Role::First);
        QVERIFY(other.socketPath() != first.socketPath());
        QVERIFY(other.lockPath() != first.lockPath());

        // Anything else on the socket is ignored.
        QLocalSocket stranger;
        stranger.connectToServer(first.socketPath());
        QVERIFY(stranger.waitForConnected(1000));
        stranger.write("quit\n");
        stranger.waitForBytesWritten(1000);
        // The first instance reads the line and hangs up; only then is its answer known.
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(shown, 1);
    }

    void sessionOfTheInstance_data()
    {
        QTest::addColumn<QByteArray>("sessionId");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("fileName");
        // The logind session plays no part: a start at login by the user's service manager
        // has none, a start from the launcher has one, and both are in one desktop session.
        QTest::newRow("logind session and display")
            << QByteArray("3") << QByteArray(":0") << QByteArray() << "display-:0"
            << "Varnel.DaruvevIdozavud.SingleInstance.display-%3A0.socket";
        QTest::newRow("display without logind session")
            << QByteArray() << QByteArray(":0") << QByteArray() << "display-:0"
            << "Varnel.DaruvevIdozavud.SingleInstance.display-%3A0.socket";
        QTest::newRow("display with its screen")
            << QByteArray() << QByteArray(":0.0") << QByteArray() << "display-:0"
            << "Varnel.DaruvevIdozavud.SingleInstance.display-%3A0.socket";
        QTest::newRow("display beside wayland")
            << QByteArray() << QByteArray(":1") << QByteArray("wayland-0") << "display-:1"
            << "Varnel.DaruvevIdozavud.SingleInstance.display-%3A1.socket";
        QTest::newRow("wayland display")
            << QByteArray() << QByteArray() << QByteArray("wayland-0") << "display-wayland-0"
            << "Varnel.DaruvevIdozavud.SingleInstance.display-wayland-0.socket";
        QTest::newRow("logind session alone")
            << QByteArray("3") << QByteArray() << QByteArray() << ""
            << "Varnel.DaruvevIdozavud.SingleInstance.socket";
        QTest::newRow("none known") << QByteArray() << QByteArray() << QByteArray() << ""
                                    << "Varnel.DaruvevIdozavud.SingleInstance.socket";
        QTest::newRow("path in the display stays a name")
            << QByteArray() << QByteArray("../../etc/x") << QByteArray() << "display-../../etc/x"
            << "Varnel.DaruvevIdozavud.SingleInstance.display-..%2F..%2Fetc%2Fx.socket";
        QTest::newRow("long display is hashed")
            << QByteArray() << QByteArray(200, 'a') << QByteArray()
            << "display-" + QString(200, QLatin1Char('a'))
            << "Varnel.DaruvevIdozavud.SingleInstance." +
                   QString::fromLatin1(QCryptographicHash::hash("display-" + QByteArray(200, 'a'),
                                                                QCryptographicHash::Sha256)
                                           .toHex()
                                           .left(32)) +
                   ".socket";
    }

    void sessionOfTheInstance()
    {
        QFETCH(QByteArray, sessionId);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QString, session);
        QFETCH(QString, fileName);
        const QByteArray saved[] = {qgetenv("XDG_SESSION_ID"), qgetenv("DISPLAY"),
                                    qgetenv("WAYLAND_DISPLAY")};
        const char *names[] = {"XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"};
        const QByteArray values[] = {sessionId, display, wayland};
        for (int i = 0; i < 3; ++i) {
            if (values[i].isEmpty()) {
                qunsetenv(names[i]);
            } else {
                qputenv(names[i], values[i]);
            }
        }
        const QString current = SingleInstance::currentSession();
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull()) {
                qunsetenv(names[i]);
            } else {
                qputenv(names[i], saved[i]);
            }
        }
        QCOMPARE(current, session);

        QTemporaryDir runtime;
        SingleInstance instance(runtime.path(), current);
        QCOMPARE(QFileInfo(instance.socketPath()).fileName(), fileName);
        QCOMPARE(QFileInfo(instance.socketPath()).absolutePath(), runtime.path());
        QCOMPARE(QFileInfo(instance.lockPath()).absolutePath(), runtime.path());
        QCOMPARE(instance.acquire(), SingleInstance::Role::First);
        QVERIFY(QFile::exists(instance.socketPath()));
    }

    void singleInstanceWithoutFirst()
    {
        QTemporaryDir runtime;
        // A lock held by another process that has no socket: the search gives up after its
        // tries, about 20 × 50 ms.
        QLockFile foreign(
            runtime.filePath(QStringLiteral("Varnel.DaruvevIdozavud.SingleInstance.lock")));
        QVERIFY(foreign.tryLock());
        SingleInstance second(runtime.path(), QString());
        // Our own process holds it, so it is not stale.
        QCOMPARE(second.acquire(), SingleInstance::Role::Second);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!second.handOver());
        QVERIFY(timer.elapsed() >= 900);

        QTemporaryFile notAFolder;
        QVERIFY(notAFolder.open());
        SingleInstance broken(notAFolder.fileName() + QStringLiteral("/sub"));
        QCOMPARE(broken.acquire(), SingleInstance::Role::Failed);
        QCOMPARE(
            broken.failure(),
            QStringLiteral("The runtime folder %1/sub cannot be made.").arg(notAFolder.fileName()));
    }
};

VARNEL_TEST_MAIN(TestHostPlatform)

} // namespace tst_host_platform

#include "tst_host_platform.moc"
