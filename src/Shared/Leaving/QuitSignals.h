#pragma once

#include <QObject>

class QSocketNotifier;

namespace scrivo {

// Turns SIGTERM, SIGINT and SIGHUP (the desktop session ending, a terminal
// closing, a service manager stopping the program) into a call on the event
// loop: the handler only writes the signal's number into a pipe, and the
// loop's notifier on the other end emits quitRequested(). Only one may exist.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void readSignals();

    int pipe_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace scrivo
