// The host program: runs the app code library data/app.so in its main window, one
// instance per user session.
#include "host/engine/app_library.h"
#include "host/engine/engine_project.h"
#include "host/host_window.h"
#include "host/platform/launcher_entry.h"
#include "host/platform/single_instance.h"
#include "host/startup_trace.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QMessageBox>
#include <cstdio>
#include <thread>

Q_LOGGING_CATEGORY(lcInstance, "varnel.host.instance")

int main(int argc, char **argv)
{
    const StartupTrace::Clock::time_point entered = StartupTrace::Clock::now();
    const QStringList arguments = collectCommandLineArgs(argc, argv);
    QApplication application(argc, argv);
    StartupTrace::mark("main entered", entered);
    // While this instance finds out whether it is the first, the app code is linked in and the
    // font database is filled (reading the system's font configuration is most of the cost of
    // the first text), each on a thread of its own.
    const EngineProject project = EngineProject::fromFolder(QStringLiteral("data"), arguments);
    const AppLibrary::Preload preload(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                      project.appLibrary);
    const std::jthread fonts([] { QFontDatabase::families(); });
    QApplication::setOrganizationName(QStringLiteral("Varnel"));
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0+1"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

    // A second instance hands over to the first here, before any window exists. Nothing
    // but the request to show the window is passed on.
    SingleInstance instance;
    switch (instance.acquire()) {
    case SingleInstance::Role::Failed: {
        // Said, never a silent exit: without the lock a second window could open over the
        // same session and its files.
        const QString text = QStringLiteral("Varnel cannot start: ") + instance.failure();
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            QMessageBox::critical(nullptr, QStringLiteral("Varnel"), text);
        }
        return 1;
    }
    case SingleInstance::Role::Second:
        instance.handOver();
        return 0;
    case SingleInstance::Role::First:
        break;
    }

    HostWindow window(project);
    instance.setShowHandler([&window] {
        qCInfo(lcInstance) << "A later start asked for the window";
        window.restoreMainWindow();
    });
    if (!window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720))) {
        return 1;
    }
    return application.exec();
}
