#include "Model/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace scrivo {

namespace {

const QByteArray raiseRequest = QByteArrayLiteral("raise\n");
const QByteArray raiseAnswer = QByteArrayLiteral("ok\n");
// A request is one short line: more than this is not one.
constexpr qsizetype requestLimit = 64;

// The socket address of `path`, or none where the path does not fit: a
// shortened path would name another file.
std::optional<sockaddr_un> addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// Waits until `fd` is ready for `events`; false once `deadline` has passed.
bool waitUntilReady(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool sendAll(int fd, QByteArray data, const QDeadlineTimer &deadline)
{
    while (!data.isEmpty()) {
        const ssize_t sent = ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN && waitUntilReady(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Asks the program listening on `socketPath` to come to the front; true
// once it has answered that it took the request, within `limit`.
bool askToRaise(const QByteArray &socketPath, std::chrono::milliseconds limit)
{
    const auto address = addressOf(socketPath);
    if (!address)
        return false;
    const QDeadlineTimer deadline(limit);
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return false;
    // A Unix socket connects at once or not at all (a queue so full that the
    // running program is not taking requests): never an open-ended wait.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0)
        return false;
    if (!sendAll(socket.get(), raiseRequest, deadline))
        return false;
    // The running program answers once it has taken the request.
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < requestLimit) {
        if (!waitUntilReady(socket.get(), POLLIN, deadline))
            return false;
        char buffer[requestLimit];
        const ssize_t received = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (received == 0)
            break;
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        answer.append(buffer, received);
    }
    return answer.startsWith(raiseAnswer.trimmed());
}

// Takes the system's lock on what `fd` is open on, without waiting: 0, or
// the reason it was not taken (EWOULDBLOCK: another program holds it).
int lockWithoutWaiting(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

struct Locked {
    int fd = -1;
    int error = 0;
};

// Locks the folder; where its file system cannot lock a folder (some
// network ones lock only what is open for writing), the lock file in it.
Locked lockFolder(const QDir &dir)
{
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return {-1, errno};
    int error = lockWithoutWaiting(folder);
    if (error == 0)
        return {folder, 0};
    ::close(folder);
    if (error == EWOULDBLOCK)
        return {-1, error};
    const int file = ::open(QFile::encodeName(dir.filePath(QString::fromLatin1(SingleInstance::lockFileName))).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return {-1, errno};
    error = lockWithoutWaiting(file);
    if (error == 0)
        return {file, 0};
    ::close(file);
    return {-1, error};
}

} // namespace

SingleInstance::Claim SingleInstance::claim(const QString &folder, std::chrono::milliseconds answerLimit)
{
    const QDir dir(folder);
    const QByteArray socketPath = QFile::encodeName(dir.filePath(QString::fromLatin1(socketFileName)));
    // The system drops the lock with the program that held it, however it
    // ended: a folder whose program was killed is taken over at once.
    const Locked lock = lockFolder(dir);
    if (lock.error == EWOULDBLOCK)
        return AlreadyRunning{askToRaise(socketPath, answerLimit)};
    if (lock.fd < 0)
        return PlatformError{"posix", lock.error,
                             "Cannot lock the data folder " + folder.toStdString() + ": " + std::strerror(lock.error)};

    std::unique_ptr<SingleInstance> instance(new SingleInstance());
    instance->lock_ = lock.fd;
    // Without the socket a later start still finds the lock and says so.
    instance->listenAt(socketPath);
    if (QCoreApplication::instance())
        instance->startListening();
    return instance;
}

void SingleInstance::listenAt(const QByteArray &socketPath)
{
    const auto address = addressOf(socketPath);
    if (!address)
        return;
    // Whoever holds the lock owns the socket path: a left-over one goes.
    ::unlink(socketPath.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Only this user may ask. The file that bind makes takes the socket's own
    // mode, so it is never open to others, whatever the umask.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
        ::close(fd);
        return;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(socketPath.constData());
        return;
    }
    listener_ = fd;
    socketPath_ = socketPath;
}

void SingleInstance::startListening()
{
    if (listener_ < 0 || accepting_)
        return;
    accepting_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
}

void SingleInstance::acceptCallers()
{
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        callers_[fd] = Caller{notifier, {}};
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { readCaller(fd); });
    }
}

void SingleInstance::readCaller(int fd)
{
    Caller &caller = callers_.at(fd);
    bool ended = false;
    while (!ended && caller.received.size() < requestLimit) {
        char buffer[requestLimit];
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
        if (received > 0)
            caller.received.append(buffer, received);
        else if (received < 0 && errno == EINTR)
            continue;
        else if (received < 0 && errno == EAGAIN)
            break;
        else
            ended = true;
    }
    const qsizetype lineEnd = caller.received.indexOf('\n');
    if (lineEnd < 0 && !ended && caller.received.size() < requestLimit)
        return; // the rest of the line is on its way
    const bool raise = caller.received.left(lineEnd + 1) == raiseRequest;
    if (raise)
        ::send(fd, raiseAnswer.constData(), size_t(raiseAnswer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    dropCaller(fd);
    if (raise)
        emit raiseRequested();
}

void SingleInstance::dropCaller(int fd)
{
    const auto found = callers_.find(fd);
    // Off before the descriptor closes, and deleted once its signal is over.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    ::close(fd);
    callers_.erase(found);
}

SingleInstance::~SingleInstance()
{
    for (auto &[fd, caller] : callers_) {
        caller.notifier->setEnabled(false);
        ::close(fd);
    }
    if (listener_ >= 0) {
        if (accepting_)
            accepting_->setEnabled(false);
        ::close(listener_);
        // Still under the lock, which goes after this.
        ::unlink(socketPath_.constData());
    }
    ::close(lock_);
}

} // namespace scrivo
