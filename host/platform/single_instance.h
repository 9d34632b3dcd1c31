#pragma once

// One instance per desktop session of the user: a lock file and a local socket in the user's
// runtime folder (user-only access), named after the session's display, since a second
// graphical or remote session of the same user shares that folder. A second start finds the
// first through the socket, asks it to show its window, and ends.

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

    // folder: the runtime folder; empty takes the user's ($XDG_RUNTIME_DIR). session: what
    // tells this desktop session from the user's others (see currentSession); empty: none
    // known.
    explicit SingleInstance(QString folder = {}, QString session = currentSession(),
                            QObject *parent = nullptr);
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

    // Why acquire() failed, for the user.
    const QString &failure() const { return _failure; }

    // "display-" and the display ($DISPLAY without its screen number, else
    // $WAYLAND_DISPLAY); empty when neither is known.
    static QString currentSession();

private:
    QString instancePath(const char *suffix) const;

    QString _folder;
    QString _session;
    QString _failure;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer *_server = nullptr;
    std::function<void()> _show;
};
