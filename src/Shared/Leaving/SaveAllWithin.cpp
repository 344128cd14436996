#include "Shared/Leaving/SaveAllWithin.h"

#include "Shared/EditorPage/Draft/JournalHealth.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"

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
    OpenDrafts::saveAllNow([wait](bool saved) {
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

BeforeLeaving beforeLeaving()
{
    if (OpenDrafts::anyUnsavedChanges())
        return BeforeLeaving::saves;
    return OpenDrafts::anySavingStopped() ? BeforeLeaving::question : BeforeLeaving::nothing;
}

QString ifLeftAnyway(const QString &kept, const QString &lost)
{
    // Without the journal (it could not be opened, or its writes fail) the
    // text is only in the window: saying it is kept would be a promise broken.
    if (const auto &problem = JournalHealth::instance().problem())
        return *problem + QLatin1Char(' ') + lost;
    return kept;
}

} // namespace scrivo
