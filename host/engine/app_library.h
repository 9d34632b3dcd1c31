#pragma once

#include "messaging/app_abi.h"

#include <QString>
#include <memory>
#include <thread>

// The app code library, opened with dlopen. It stays loaded until the process ends:
// Qt keeps pointers into a library's code (meta-objects, registered types, plugins) long
// after its last widget is gone, so closing it would leave them dangling.
class AppLibrary
{
public:
    // nullptr when the file cannot be loaded or does not export the entry point; error
    // then says why.
    static std::unique_ptr<AppLibrary> load(const QString &path, const QString &entrypoint,
                                            QString *error = nullptr);

    // Opens the library on a thread of its own while the program goes on starting (most of
    // the cost is the dynamic linker's, which needs nothing of the program); a later load()
    // of the same file then finds it open, or waits for it. Going, it waits for the thread.
    // A file that cannot be opened is left for load() to report.
    class Preload
    {
    public:
        explicit Preload(const QString &path);

    private:
        std::jthread _thread;
    };

    VarnelAppEntryPoint entryPoint() const { return _entryPoint; }
    const QString &path() const { return _path; }

private:
    AppLibrary(QString path, VarnelAppEntryPoint entryPoint)
        : _path(std::move(path)), _entryPoint(entryPoint)
    {
    }

    QString _path;
    VarnelAppEntryPoint _entryPoint;
};
