#pragma once

#include "Reactive/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <variant>

class QSocketNotifier;

namespace scrivo {

// One running program per data folder: two programs on one store would
// overwrite and mix up each other's accounts and settings. The first start
// locks the folder itself and listens on a socket in it; a later start finds
// the lock held, asks the running program to bring its window to the front,
// and ends.
//
// The lock is the system's (flock), held on the folder: it goes with the
// program however that ends, and no file in the folder stands for it, so
// removing one (the socket, say) never lets a second program in. Where the
// file system cannot lock a folder, a file in it that is never removed is
// locked instead.
//
// The socket is a plain Unix one, so that the program needs no network
// library, and the claim needs no event loop: it can be taken before the
// application object exists. Requests wait in the socket's queue until the
// instance listens (startListening).
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // Another program holds the folder; `raised` when it took the request to
    // come to the front.
    struct AlreadyRunning {
        bool raised = false;
    };
    using Claim = std::variant<std::unique_ptr<SingleInstance>, AlreadyRunning, PlatformError>;

    // How long a later start waits for the running program's answer.
    static constexpr std::chrono::milliseconds answerTimeLimit{3000};

    // Claims `folder` (which must exist) for this program. When the
    // application object exists, the instance listens at once.
    static Claim claim(const QString &folder, std::chrono::milliseconds answerLimit = answerTimeLimit);
    ~SingleInstance() override;

    // Takes later starts' requests from the next turn of the event loop on.
    // Needs the application object; a claim taken before it calls this once
    // it exists. Calling it again does nothing.
    void startListening();

    // Locked where the folder itself cannot be.
    static constexpr const char *lockFileName = "Scrivo.lock";
    static constexpr const char *socketFileName = "Scrivo.socket";

signals:
    // A later start asked for this program's window.
    void raiseRequested();

private:
    SingleInstance() = default;
    void listenAt(const QByteArray &socketPath);
    void acceptCallers();
    void readCaller(int fd);
    void dropCaller(int fd);

    struct Caller {
        QSocketNotifier *notifier = nullptr;
        QByteArray received;
    };

    int lock_ = -1; // the locked folder (or file), open while the claim lasts
    QByteArray socketPath_; // empty while nothing listens
    int listener_ = -1;
    QSocketNotifier *accepting_ = nullptr;
    std::map<int, Caller> callers_;
};

} // namespace scrivo
