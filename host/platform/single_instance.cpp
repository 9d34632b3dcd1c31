#include "host/platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr const char *kInstanceName = "Varnel.DaruvevIdozavud.SingleInstance";
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
constexpr qsizetype kMaxSessionKey = 32;

} // namespace

SingleInstance::SingleInstance(QString folder, QString session, QObject *parent)
    : QObject(parent),
      _folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : std::move(folder)),
      _session(std::move(session))
{
}

QString SingleInstance::currentSession()
{
    // What every way of starting the program in one desktop session shares: its display.
    // The runtime folder is the user's already. The logind session id is not used: a start
    // at login run by the user's service manager has none, a start from the launcher has
    // one, and the two would not find each other.
    QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        // ":0" and ":0.0" are one display; the screen number does not matter.
        static const QRegularExpression screen(QStringLiteral("(:\\d+)\\.\\d+$"));
        display.replace(screen, QStringLiteral("\\1"));
    } else {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    }
    return display.isEmpty() ? QString() : QStringLiteral("display-") + display;
}

SingleInstance::~SingleInstance()
{
    if (_server) {
        _server->close();
    }
    if (_lock) {
        _lock->unlock();
    }
}

QString SingleInstance::instancePath(const char *suffix) const
{
    QString name = QString::fromLatin1(kInstanceName);
    if (!_session.isEmpty()) {
        // The session comes from the environment: percent-encoded it is one file name in the
        // folder, whatever it holds. A long one is hashed, since a socket path is short.
        QByteArray key = _session.toUtf8().toPercentEncoding();
        if (key.size() > kMaxSessionKey) {
            key = QCryptographicHash::hash(_session.toUtf8(), QCryptographicHash::Sha256)
                      .toHex()
                      .left(kMaxSessionKey);
        }
        name += QLatin1Char('.') + QString::fromLatin1(key);
    }
    return _folder + QLatin1Char('/') + name + QLatin1String(suffix);
}

QString SingleInstance::lockPath() const
{
    return instancePath(".lock");
}

QString SingleInstance::socketPath() const
{
    return instancePath(".socket");
}

SingleInstance::Role SingleInstance::acquire()
{
    if (_folder.isEmpty()) {
        _failure = QStringLiteral("No runtime folder is known for the single-instance lock.");
        return Role::Failed;
    }
    if (!QDir().mkpath(_folder)) {
        _failure = QStringLiteral("The runtime folder %1 cannot be made.").arg(_folder);
        return Role::Failed;
    }
    // The folder is the user's own; made here, it is made for the user alone.
    QFile::setPermissions(_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _lock = std::make_unique<QLockFile>(lockPath());
    // A lock left by a process that has ended is taken over.
    _lock->setStaleLockTime(0);
    if (!_lock->tryLock(0)) {
        const QLockFile::LockError error = _lock->error();
        _lock.reset();
        if (error == QLockFile::LockFailedError) {
            return Role::Second;
        }
        _failure = QStringLiteral("The single-instance lock %1 cannot be written%2.")
                       .arg(lockPath(), error == QLockFile::PermissionError
                                            ? QStringLiteral(" (permission denied)")
                                            : QString());
        return Role::Failed;
    }
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind belongs to an ended instance.
    QLocalServer::removeServer(socketPath());
    if (_server->listen(socketPath())) {
        connect(_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *peer = _server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (!peer->canReadLine()) {
                        if (peer->bytesAvailable() > 64) {
                            peer->abort();
                        }
                        return;
                    }
                    const QByteArray line = peer->readLine(64);
                    peer->disconnectFromServer();
                    if (line == kShowRequest && _show) {
                        _show();
                    }
                });
            }
        });
    }
    return Role::First;
}

bool SingleInstance::handOver()
{
    for (int attempt = 0; attempt < kSearchTries; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(kSearchPauseMs)) {
            socket.write(kShowRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (sent) {
                return true;
            }
        }
        QThread::msleep(kSearchPauseMs);
    }
    return false;
}
