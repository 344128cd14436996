#include "Shared/EditorPage/SaveAllWithin.h"

#include "Shared/EditorPage/EditorPageStore.h"

#include <memory>
#include <utility>

namespace scrivo {

void saveAllPendingWithin(const rx::SchedulerPtr &timer, std::chrono::milliseconds limit,
                          std::function<void(bool saved)> done)
{
    // Whichever comes first answers; the other finds nothing left to call.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto finish = [once](bool saved) {
        if (auto call = std::exchange(*once, nullptr))
            call(saved);
    };
    EditorPageStore::saveAllPendingNow(finish);
    timer->scheduleAfter(limit, [finish] { finish(false); });
}

} // namespace scrivo
