#include "support/test_support.h"

#include "support/standard_value_testing.h"

#include "host/engine/engine.h"
#include "host/engine/view_controller.h"
#include "messaging/detached_messenger.h"
#include "messaging/method_channel.h"
#include "messaging/method_channel_exception.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace tst_engine {

namespace {

// The fixture library's folder stands in for the program's folder.
QString fixtureFolder()
{
    return QFileInfo(TestSupport::fixtureAppLibrary()).absolutePath();
}

EngineProject fixtureProject(QStringList arguments = {}, QString entrypoint = {})
{
    EngineProject project;
    project.assetFolder = QStringLiteral("assets");
    project.appLibrary = QStringLiteral("app.so");
    project.entrypoint = std::move(entrypoint);
    project.entryArguments = std::move(arguments);
    return project;
}

std::unique_ptr<ViewController> startFixture(QStringList arguments = {})
{
    return ViewController::create(
        QSize(1280, 720), Engine::create(fixtureProject(std::move(arguments)), fixtureFolder()));
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void projectFromTheDataFolder()
    {
        const EngineProject project =
            EngineProject::fromFolder(QStringLiteral("data"), {QStringLiteral("a")});
        QCOMPARE(project.appLibrary, QStringLiteral("data/app.so"));
        QCOMPARE(project.assetFolder, QStringLiteral("data/assets"));
        QVERIFY(project.entrypoint.isEmpty());
        QCOMPARE(project.entryArguments, QStringList{QStringLiteral("a")});
    }

    void argumentsAfterTheProgramPath()
    {
        char program[] = "/opt/varnel/varnel_diruzada";
        char first[] = "--minimized";
        char second[] = "zwei W\xc3\xb6rter";
        char *argv[] = {program, first, second, nullptr};
        QCOMPARE(collectCommandLineArgs(3, argv),
                 (QStringList{QStringLiteral("--minimized"), QStringLiteral("zwei Wörter")}));
        QCOMPARE(collectCommandLineArgs(1, argv), QStringList());
    }

    void appGetsItsArgumentsAndAssets()
    {
        const QStringList arguments{QStringLiteral("--first"), QStringLiteral("zweites Ärgument"),
                                    QString()};
        std::unique_ptr<ViewController> controller = startFixture(arguments);
        QVERIFY(controller);
        QCOMPARE(controller->view()->objectName(), QStringLiteral("fixtureRoot"));
        QCOMPARE(controller->view()->size(), QSize(1280, 720));
        // The app installed its messenger in its own copy of the messaging layer, not in ours.
        QVERIFY(dynamic_cast<DetachedMessenger *>(BinaryMessenger::defaultMessenger()));

        MethodChannel app(QStringLiteral("fixture/app"), &controller->engine().messenger());
        const StandardValue described = TestSupport::await(app.call("describe"));
        QVERIFY(described.map());
        StandardList expected;
        for (const QString &argument : arguments) {
            expected.append(argument);
        }
        QCOMPARE(*described.map()->find("arguments"), StandardValue(expected));
        QCOMPARE(*described.map()->find("assetFolder"),
                 StandardValue(QDir(fixtureFolder()).filePath("assets")));
    }

    void messagesSentDuringTheStartArrive()
    {
        std::unique_ptr<ViewController> controller =
            startFixture({QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(controller);
        // Set after the entry point ran, before the event loop turned.
        std::optional<MethodCall> started;
        MethodChannel host(QStringLiteral("fixture/host"), &controller->engine().messenger());
        host.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
            started = call;
            reply.success();
        });
        QTRY_VERIFY(started.has_value());
        QCOMPARE(started->method, QStringLiteral("started"));
        QCOMPARE(started->arguments, StandardValue(StandardList{2}));
    }

    void appCallsTheHost()
    {
        std::unique_ptr<ViewController> controller = startFixture();
        QVERIFY(controller);
        MethodChannel app(QStringLiteral("fixture/app"), &controller->engine().messenger());

        // Nobody serves "fixture/host" yet: the app's call fails as not implemented.
        try {
            TestSupport::await(app.call("callHost", "ping"));
            QFAIL("the app's call should have failed");
        } catch (const MethodCallException &error) {
            QCOMPARE(error.code, QStringLiteral("host_failed"));
            QCOMPARE(error.message,
                     QStringLiteral("No implementation found for method echo on channel "
                                    "fixture/host"));
        }

        MethodChannel host(QStringLiteral("fixture/host"), &controller->engine().messenger());
        host.setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QLatin1String("echo")) {
                reply.success(call.arguments);
            } else {
                reply.notImplemented();
            }
        });
        const StandardValue argument(StandardMap{{"title", "Anna"}, {"count", qint64(7)}});
        QCOMPARE(TestSupport::await(app.call("callHost", argument)), argument);
    }

    void appAnswersLaterOrNotAtAll()
    {
        std::unique_ptr<ViewController> controller = startFixture();
        QVERIFY(controller);
        MethodChannel app(QStringLiteral("fixture/app"), &controller->engine().messenger());
        QCOMPARE(TestSupport::await(app.call("later")), StandardValue("late"));
        QVERIFY_THROWS_EXCEPTION(MissingImplementationException,
                                 TestSupport::await(app.call("drop")));
        QVERIFY_THROWS_EXCEPTION(MissingImplementationException,
                                 TestSupport::await(app.call("unknown")));
    }

    void namedEntryPoint()
    {
        std::unique_ptr<ViewController> controller = ViewController::create(
            QSize(640, 480),
            Engine::create(fixtureProject({}, QStringLiteral("fixture_second_main")),
                           fixtureFolder()));
        QVERIFY(controller);
        QCOMPARE(controller->view()->objectName(), QStringLiteral("fixtureSecond"));
    }

    void noEngine_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("entrypoint");
        QTest::newRow("library missing") << "missing/app.so" << QString();
        QTest::newRow("file is no library") << TestSupport::hostProgram() << QString();
        QTest::newRow("entry point missing") << "app.so"
                                             << "no_such_entry";
    }

    void noEngine()
    {
        QFETCH(QString, library);
        QFETCH(QString, entrypoint);
        EngineProject project = fixtureProject({}, entrypoint);
        project.appLibrary = library;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to load the app code: "));
        std::unique_ptr<Engine> engine = Engine::create(project, fixtureFolder());
        QVERIFY(!engine);

        TestSupport::StderrCapture capture;
        std::unique_ptr<ViewController> controller =
            ViewController::create(QSize(1280, 720), std::move(engine));
        const QString errors = capture.finish();
        QVERIFY(!controller);
        QCOMPARE(errors, QStringLiteral("Failed to create view controller.\n"));
    }

    void appMakesNoView()
    {
        TestSupport::StderrCapture capture;
        std::unique_ptr<ViewController> controller = startFixture({QStringLiteral("--no-view")});
        const QString errors = capture.finish();
        QVERIFY(!controller);
        QCOMPARE(errors, QStringLiteral("Failed to create view controller.\n"));
    }

    void destroyingTheControllerRemovesTheView()
    {
        std::unique_ptr<ViewController> controller = startFixture();
        QVERIFY(controller);
        QPointer<QWidget> view = controller->view();
        controller.reset();
        QVERIFY(view.isNull());
    }

    void entryPointRunsOnce()
    {
        std::unique_ptr<Engine> engine = Engine::create(fixtureProject(), fixtureFolder());
        QVERIFY(engine);
        std::unique_ptr<QWidget> view(engine->run());
        QVERIFY(view);
        QVERIFY(!engine->run());
    }

    void frameWhileHiddenIsDrawnOffScreen()
    {
        std::unique_ptr<ViewController> controller = startFixture();
        QVERIFY(controller);
        int calls = 0;
        controller->setNextFrameCallback([&] { ++calls; });
        controller->forceRedraw();
        controller->forceRedraw();
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(controller->frameCount(), 1);
        QVERIFY(!controller->view()->isVisible());

        // The callback is for one frame only.
        controller->forceRedraw();
        QTRY_COMPARE(controller->frameCount(), 2);
        QCOMPARE(calls, 1);

        // On screen, a paint of the view is the frame.
        controller->setNextFrameCallback([&] { ++calls; });
        controller->view()->show();
        QTRY_COMPARE(calls, 2);
    }

    // Work the app queued while it started (reading its stored session, its first
    // requests) runs after the first frame, not ahead of it.
    void firstFrameGoesBeforeQueuedWork()
    {
        std::unique_ptr<ViewController> controller = startFixture();
        QVERIFY(controller);
        int framesWhenTheWorkRan = -1;
        QMetaObject::invokeMethod(
            controller->view(), [&] { framesWhenTheWorkRan = controller->frameCount(); },
            Qt::QueuedConnection);
        controller->forceRedraw();
        QTRY_COMPARE(controller->frameCount(), 1);
        QTRY_COMPARE(framesWhenTheWorkRan, 1);
    }
};

VARNEL_TEST_MAIN(TestEngine)

} // namespace tst_engine

#include "tst_engine.moc"
