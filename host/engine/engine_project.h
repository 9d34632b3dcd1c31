#pragma once

#include <QString>
#include <QStringList>

// What the engine is created from. Paths are relative and resolved against the program's
// folder when the engine starts.
struct EngineProject
{
    QString assetFolder;
    QString appLibrary;
    // Empty: the app's default entry point (VARNEL_APP_ENTRY_POINT).
    QString entrypoint;
    QStringList entryArguments;

    // The asset folder and the app library inside the given folder ("data").
    static EngineProject fromFolder(const QString &folder, QStringList entryArguments = {});
};

// The command-line arguments after the program path. Read before QApplication takes its
// own options out of argv, so that the app gets exactly what the program was given.
QStringList collectCommandLineArgs(int argc, char **argv);
