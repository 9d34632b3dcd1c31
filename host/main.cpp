// The host program: runs the app code library data/app.so in its main window.
#include "host/engine/engine_project.h"
#include "host/host_window.h"
#include "host/startup_trace.h"

#include <QApplication>

int main(int argc, char **argv)
{
    const StartupTrace::Clock::time_point entered = StartupTrace::Clock::now();
    const QStringList arguments = collectCommandLineArgs(argc, argv);
    QApplication application(argc, argv);
    StartupTrace::mark("main entered", entered);
    QApplication::setOrganizationName(QStringLiteral("Varnel"));
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0+1"));

    // A second instance hands over to the first here, before any window exists.

    HostWindow window(EngineProject::fromFolder(QStringLiteral("data"), arguments));
    if (!window.open(QStringLiteral("Varnel"), QPoint(10, 10), QSize(1280, 720))) {
        return 1;
    }
    return application.exec();
}
