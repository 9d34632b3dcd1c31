/*
 * Derives the app's file paths from one folder and copies the command line into a list, from which
 * the project's entry arguments can be filled.
 */
#include "host/engine/engine_project.h"

EngineProject EngineProject::fromFolder(const QString &folder, QStringList entryArguments)
{
    EngineProject project;
    project.assetFolder = folder + QStringLiteral("/assets");
    project.appLibrary = folder + QStringLiteral("/app.so");
    project.entryArguments = std::move(entryArguments);
    return project;
}

QStringList collectCommandLineArgs(int argc, char **argv)
{
    QStringList arguments;
    // Skips the program path.
    for (int i = 1; i < argc && argv[i]; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}
