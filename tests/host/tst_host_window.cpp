#include "support/test_support.h"

#include "host/engine/messaging/method_channel.h"
#include "host/host_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

EngineProject fixtureProject(QStringList arguments = {})
{
    EngineProject project;
    project.appLibrary = QStringLiteral(VARNEL_FIXTURE_APP);
    project.assetFolder = QFileInfo(project.appLibrary).absolutePath() + QStringLiteral("/assets");
    project.entryArguments = std::move(arguments);
    return project;
}

struct Run
{
    int exitCode = -1;
    bool finished = false;
    QString errors;
};

// Runs a copy of the built program from folder, the way a user starts it there.
Run runProgram(const QString &folder, const QStringList &arguments, QProcessEnvironment env)
{
    const QString program = QDir(folder).filePath(QStringLiteral("varnel_diruzada"));
    if (!QFile::exists(program)) {
        QFile::copy(QStringLiteral(VARNEL_HOST_PROGRAM), program);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    // The working folder is elsewhere: data/ is found beside the program, not in it.
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, arguments);
    Run run;
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void shownWhenTheFirstFrameIsDrawn()
    {
        HostWindow window(fixtureProject({QStringLiteral("--demo")}));
        QVERIFY(window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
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

        window.resize(900, 600);
        QTRY_COMPARE(view->geometry(), window.rect());

        window.resize(1280, 720);
        QTRY_COMPARE(view->size(), QSize(1280, 720));
        VARNEL_SCREENSHOT(window, "host_window.png");
    }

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

    void noViewNoWindow()
    {
        EngineProject project = fixtureProject();
        project.appLibrary = QStringLiteral("/nonexistent/data/app.so");
        HostWindow window(project);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to load the app code: "));
        QVERIFY(!window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(!window.viewController());
        QVERIFY(!window.messenger());
        QTest::qWait(50);
        QVERIFY(!window.isVisible());
    }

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

    void programRunsTheApp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("two arguments")
            << QStringList{QStringLiteral("--alpha"), QStringLiteral("zwei Wörter")} << 0;
        QTest::newRow("no arguments") << QStringList() << 0;
        QTest::newRow("app makes no view") << QStringList{QStringLiteral("--no-view")} << 1;
    }

    void programRunsTheApp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));
        QVERIFY(QFile::copy(QStringLiteral(VARNEL_FIXTURE_APP), folder.filePath("data/app.so")));
        const QString reportPath = folder.filePath(QStringLiteral("report.json"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNEL_FIXTURE_REPORT"), reportPath);

        const Run run = runProgram(folder.path(), arguments, env);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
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
        QCOMPARE(received, arguments);
        QCOMPARE(report.value(QStringLiteral("assetFolder")).toString(),
                 QDir(folder.path()).filePath(QStringLiteral("data/assets")));
        QCOMPARE(report.value(QStringLiteral("title")).toString(), QStringLiteral("Varnel"));
        QCOMPARE(report.value(QStringLiteral("x")).toInt(), 10);
        QCOMPARE(report.value(QStringLiteral("y")).toInt(), 10);
        QCOMPARE(report.value(QStringLiteral("width")).toInt(), 1280);
        QCOMPARE(report.value(QStringLiteral("height")).toInt(), 720);
        QVERIFY(report.value(QStringLiteral("visible")).toBool());
    }
};

VARNEL_TEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
