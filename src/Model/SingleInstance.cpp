#include "Model/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace scrivo {

namespace {

constexpr int answerTimeLimitMilliseconds = 3000;
const QByteArray raiseRequest = QByteArrayLiteral("raise\n");

bool askToRaise(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(answerTimeLimitMilliseconds))
        return false;
    socket.write(raiseRequest);
    if (!socket.waitForBytesWritten(answerTimeLimitMilliseconds))
        return false;
    // The running program answers once it has taken the request.
    return socket.waitForReadyRead(answerTimeLimitMilliseconds) && socket.readAll().startsWith("ok");
}

} // namespace

SingleInstance::Claim SingleInstance::claim(const QString &folder)
{
    const QDir dir(folder);
    auto lock = std::make_unique<QLockFile>(dir.filePath(QString::fromLatin1(lockFileName)));
    // A lock left by a program that no longer runs is taken over at once.
    lock->setStaleLockTime(0);
    const QString socketPath = dir.filePath(QString::fromLatin1(socketFileName));
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return AlreadyRunning{askToRaise(socketPath)};
        return PlatformError{"posix", long(lock->error()),
                             "Cannot create the lock file in the data folder " + folder.toStdString()};
    }

    std::unique_ptr<SingleInstance> instance(new SingleInstance());
    instance->lock_ = std::move(lock);
    // Whoever holds the lock owns the socket path: a left-over one goes.
    QLocalServer::removeServer(socketPath);
    instance->server_ = new QLocalServer(instance.get());
    instance->server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (instance->server_->listen(socketPath)) {
        QObject::connect(instance->server_, &QLocalServer::newConnection, instance.get(), [self = instance.get()] {
            while (QLocalSocket *socket = self->server_->nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, self, [self, socket] {
                    if (!socket->readAll().startsWith(raiseRequest.trimmed()))
                        return;
                    socket->write("ok\n");
                    emit self->raiseRequested();
                });
            }
        });
    }
    // Without the socket a later start still finds the lock and says so.
    return instance;
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

} // namespace scrivo
