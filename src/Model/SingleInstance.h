#pragma once

#include "Reactive/Error.h"

#include <QObject>
#include <QString>

#include <memory>
#include <variant>

class QLocalServer;
class QLockFile;

namespace scrivo {

// One running program per data folder: two programs on one store would
// overwrite and mix up each other's accounts and settings. The first start
// holds a lock file in the folder and listens on a socket beside it; a later
// start finds the lock held, asks the running program to bring its window to
// the front, and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // Another program holds the folder; `raised` when it took the request to
    // come to the front.
    struct AlreadyRunning {
        bool raised = false;
    };
    using Claim = std::variant<std::unique_ptr<SingleInstance>, AlreadyRunning, PlatformError>;

    // Claims `folder` (which must exist) for this program.
    static Claim claim(const QString &folder);
    ~SingleInstance() override;

    static constexpr const char *lockFileName = "Scrivo.lock";
    static constexpr const char *socketFileName = "Scrivo.socket";

signals:
    // A later start asked for this program's window.
    void raiseRequested();

private:
    SingleInstance() = default;

    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
};

} // namespace scrivo
