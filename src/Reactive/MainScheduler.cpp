#include "Reactive/MainScheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace scrivo::rx {

std::shared_ptr<MainScheduler> MainScheduler::instance()
{
    // Never destroyed: late tasks from other threads may still arrive at exit.
    static auto *const scheduler = new std::shared_ptr<MainScheduler>(new MainScheduler);
    return *scheduler;
}

MainScheduler::MainScheduler()
    : pump_(new QObject)
{
    if (auto *app = QCoreApplication::instance(); app && pump_->thread() != app->thread())
        pump_->moveToThread(app->thread());
}

bool MainScheduler::isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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
    QMetaObject::invokeMethod(pump_, [this] { drain(); }, Qt::QueuedConnection);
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
