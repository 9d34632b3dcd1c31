// The built program with the real app library, started as a user starts it: the app's first
// desktop settings, sent while the root app is being made, reach the host's handler.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_app_start_order {

class TestAppStartOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstDesktopSettingsReachTheHost();
};

void TestAppStartOrder::firstDesktopSettingsReachTheHost()
{
    const QString program = TestSupport::hostProgram();
    QVERIFY2(QFile::exists(QFileInfo(program).dir().filePath("data/app.so")),
             "the app library is built beside the program");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("QT_LOGGING_RULES", "varnel.desktop.debug=true");
    // Signed out: the guest's settings go out once, at the start, and never again.
    env.remove("DBUS_SESSION_BUS_ADDRESS");

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    // The guest's "start at login" is on: the host writes the autostart entry.
    const QString autostart = home.filePath("config/autostart/Varnel.desktop");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autostart), 20000);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(!errors.contains("Unable to apply desktop settings"), qPrintable(errors));
}

VARNEL_TEST_MAIN(TestAppStartOrder)

} // namespace tst_app_start_order

#include "tst_app_start_order.moc"
