#include "Shared/Leaving/SaveAllWithin.h"

#include "Shared/EditorPage/EditorPageStore.h"

#include <memory>
#include <utility>

namespace scrivo {

rx::Disposable saveAllPendingWithin(const rx::SchedulerPtr &timer, std::chrono::milliseconds limit,
                                    SavesAnswers answers)
{
    struct Wait {
        SavesAnswers answers;
        bool ended = false;
    };
    auto wait = std::make_shared<Wait>(Wait{std::move(answers)});
    // Each answer is called from a copy: it may dispose of the wait itself.
    EditorPageStore::saveAllPendingNow([wait](bool saved) {
        wait->ended = true;
        if (auto ended = wait->answers.ended)
            ended(saved);
    });
    timer->scheduleAfter(limit, [wait] {
        if (wait->ended)
            return;
        if (auto limitPassed = wait->answers.limitPassed)
            limitPassed();
    });
    return rx::Disposable([wait] { wait->answers = {}; });
}

} // namespace scrivo
