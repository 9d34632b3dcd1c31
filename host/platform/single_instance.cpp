#include "host/platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr const char *kInstanceName = "Varnel.DaruvevIdozavud.SingleInstance";
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent),
      _folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : std::move(folder))
{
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

QString SingleInstance::lockPath() const
{
    return _folder + QLatin1Char('/') + QString::fromLatin1(kInstanceName) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return _folder + QLatin1Char('/') + QString::fromLatin1(kInstanceName) + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::acquire()
{
    if (_folder.isEmpty() || !QDir().mkpath(_folder)) {
        return Role::Failed;
    }
    // The folder is the user's own; made here, it is made for the user alone.
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    _lock = std::make_unique<QLockFile>(lockPath());
    // A lock left by a process that has ended is taken over.
    _lock->setStaleLockTime(0);
    if (!_lock->tryLock(0)) {
        const QLockFile::LockError error = _lock->error();
        _lock.reset();
        return error == QLockFile::LockFailedError ? Role::Second : Role::Failed;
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
