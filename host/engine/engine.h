#pragma once

// Our UI engine: it runs the app code library on the host's UI thread and connects the
// two through the channel messenger. The host reaches the app only through channels.

#include "host/engine/app_library.h"
#include "host/engine/engine_project.h"
#include "messaging/app_abi.h"
#include "messaging/exported_messenger.h"
#include "messaging/messenger_link.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QWidget;

class Engine
{
public:
    // Loads the app library of the project, with its paths resolved against programFolder
    // (empty: the program's own folder). nullptr, with a warning naming the cause, when the
    // library or its entry point cannot be found.
    static std::unique_ptr<Engine> create(const EngineProject &project,
                                          const QString &programFolder = {});
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Calls the app's entry point with the entry arguments; its root view or nullptr. The
    // entry point runs once: a second call returns nullptr.
    QWidget *run();

    // The host's end of the channels; the app holds the other end.
    BinaryMessenger &messenger() { return _link.hostSide(); }
    const EngineProject &project() const { return _project; }
    const QString &assetFolder() const { return _assetFolder; }

private:
    Engine(EngineProject project, QString assetFolder, std::unique_ptr<AppLibrary> library);

    EngineProject _project;
    QString _assetFolder;
    std::unique_ptr<AppLibrary> _library;
    MessengerLink _link;
    ExportedMessenger _exported;
    QList<QByteArray> _arguments;
    std::vector<char *> _argv;
    QByteArray _assetFolderUtf8;
    VarnelEngineContext _context;
    bool _started = false;
};
