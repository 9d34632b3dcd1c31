#pragma once

// One instance per user session: a lock file and a local socket in the user's runtime
// folder (user-only access). A second start finds the first through the socket, asks it to
// show its window, and ends.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class SingleInstance : public QObject
{
public:
    enum class Role { First, Second, Failed };

    static constexpr int kSearchTries = 20;
    static constexpr int kSearchPauseMs = 50;

    // folder: the runtime folder; empty takes the user's ($XDG_RUNTIME_DIR).
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. First: this process owns it and listens for later starts. Second:
    // another process owns it. Failed: the lock cannot be made at all.
    Role acquire();
    // For a second start: up to kSearchTries connections with kSearchPauseMs after each
    // miss; true when the first instance was asked to show its window.
    bool handOver();

    // Called in the first instance when a later start asks for the window.
    void setShowHandler(std::function<void()> handler) { _show = std::move(handler); }

    QString lockPath() const;
    QString socketPath() const;

private:
    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer *_server = nullptr;
    std::function<void()> _show;
};
