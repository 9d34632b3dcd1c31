/*
 * Loads the app library, prepares what its entry point receives, and calls it once. The context
 * and argument pointers lead into buffers the engine owns, so they last no longer than the engine.
 */
#include "host/engine/engine.h"

#include "host/platform/text_conversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcHostEngine, "varnel.engine")

std::unique_ptr<Engine> Engine::create(const EngineProject &project, const QString &programFolder)
{
    const QDir base(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                            : programFolder);
    const QString libraryPath = QDir::cleanPath(base.filePath(project.appLibrary));
    QString error;
    std::unique_ptr<AppLibrary> library = AppLibrary::load(libraryPath, project.entrypoint, &error);
    if (!library) {
        qCWarning(lcHostEngine).noquote() << "Unable to load the app code:" << error;
        return nullptr;
    }
    const QString assetFolder = QDir::cleanPath(base.filePath(project.assetFolder));
    return std::unique_ptr<Engine>(new Engine(project, assetFolder, std::move(library)));
}

// _link is declared before _exported, so it is already built when its app side is taken.
Engine::Engine(EngineProject project, QString assetFolder, std::unique_ptr<AppLibrary> library)
    : _project(std::move(project)), _assetFolder(std::move(assetFolder)),
      _library(std::move(library)), _exported(_link.appSide())
{
    for (const QString &argument : std::as_const(_project.entryArguments)) {
        _arguments.append(toUtf8(argument));
    }
    // data() on the stored arrays gives writable buffers that stay with _arguments.
    for (QByteArray &argument : _arguments) {
        _argv.push_back(argument.data());
    }
    // The closing null is not counted: two arguments make three pointers, and run() passes 2.
    _argv.push_back(nullptr);
    _assetFolderUtf8 = _assetFolder.toUtf8();
    _context.version = VARNEL_APP_ABI_VERSION;
    _context.assetFolder = _assetFolderUtf8.constData();
    _context.messenger = _exported.abi();
}

Engine::~Engine() = default;

QWidget *Engine::run()
{
    if (_started) {
        return nullptr;
    }
    // Set before the call, so a nested run() from the entry point also gets nullptr.
    _started = true;
    return _library->entryPoint()(int(_arguments.size()), _argv.data(), &_context);
}
