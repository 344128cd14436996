#include "Reactive/MainScheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace scrivo::rx {

std::shared_ptr<MainScheduler> MainScheduler::instance()
{
    // Never destroyed: late tasks from other threads may still arrive at exit.
    static auto *const scheduler = new std::shared_ptr<MainScheduler>(new MainScheduler);
    return *scheduler;
}

MainScheduler::MainScheduler()
    : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      pump_(new QObject)
{
    if (wakeFd_ < 0) {
        // Without it no result could ever reach the window.
        std::perror("Cannot create the main thread's wake-up");
        std::abort();
    }
    auto *app = QCoreApplication::instance();
    if (app && pump_->thread() != app->thread())
        pump_->moveToThread(app->thread());
    if (isMainThread()) {
        listen();
    } else {
        // The notifier must be made on the main thread. This one queued call
        // is the only hand-over through Qt's queue; a wake written before it
        // runs stays readable and is seen as soon as the notifier exists.
        QMetaObject::invokeMethod(pump_, [this] { listen(); }, Qt::QueuedConnection);
    }
}

bool MainScheduler::isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainScheduler::listen()
{
    if (notifier_)
        return;
    notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, pump_);
    QObject::connect(notifier_, &QSocketNotifier::activated, pump_, [this] { drain(); });
}

void MainScheduler::schedule(Task task)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        if (drainPending_)
            return;
        drainPending_ = true;
    }
    wake();
}

void MainScheduler::wake()
{
    const std::uint64_t one = 1;
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void MainScheduler::scheduleAfter(Duration delay, Task task)
{
    if (delay <= Duration::zero()) {
        schedule(std::move(task));
        return;
    }
    // The timer must be started on the main thread, so hand the start over first.
    schedule([this, delay, task = std::move(task)]() mutable {
        QTimer::singleShot(delay, pump_, std::move(task));
    });
}

void MainScheduler::drain()
{
    std::uint64_t count = 0;
    while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        drainPending_ = false;
    }
    for (auto &task : batch) {
        task();
        task = nullptr;
    }
}

} // namespace scrivo::rx
