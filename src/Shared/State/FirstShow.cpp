#include "Shared/State/FirstShow.h"

#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace scrivo {

namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> work;
};

// The main thread's only.
bool isHeld = false;
// Each hold's own limit: an earlier hold's timer releases nothing later.
unsigned holdNumber = 0;
std::vector<Waiting> &waiting()
{
    static std::vector<Waiting> list;
    return list;
}

} // namespace

void FirstShow::hold(std::chrono::milliseconds limit)
{
    isHeld = true;
    QTimer::singleShot(limit, [number = ++holdNumber] {
        if (number == holdNumber)
            release();
    });
}

void FirstShow::release()
{
    if (!isHeld)
        return;
    isHeld = false;
    // Work may add work (it runs at once now) or destroy other contexts.
    auto list = std::exchange(waiting(), {});
    for (auto &entry : list)
        if (entry.context)
            entry.work();
}

bool FirstShow::held() { return isHeld; }

void FirstShow::after(QObject *context, std::function<void()> work)
{
    if (!isHeld) {
        work();
        return;
    }
    waiting().push_back({context, std::move(work)});
}

} // namespace scrivo
