#pragma once

#include "Reactive/Disposable.h"
#include "Reactive/Scheduler.h"

#include <QString>

#include <chrono>
#include <functional>

namespace scrivo {

// How long leaving (quit, log-out, a signal to end, the desktop session's
// end) waits for the editors' saves before the journal keeps the rest.
inline constexpr std::chrono::milliseconds leavingLimit = std::chrono::seconds(5);

// What the wait for the editors' saves answers, on the main thread.
struct SavesAnswers {
    // Every editor's save has ended: true when all of it reached the
    // service. Comes also after the limit has passed, for a caller that goes
    // on waiting (the author chose to wait for a slow service).
    std::function<void(bool saved)> ended;
    // The limit passed with a save still on its way; never after `ended`.
    std::function<void()> limitPassed;
};

// The one way out with the text saved, taken by every way of leaving: saves
// what every editor holds now, without waiting for the typing pause, and
// counts `limit` on `timer` from now. Disposing of the returned handle drops
// the answers still to come; the saves go on, and what they do not send stays
// in the editors and in the journal.
rx::Disposable saveAllPendingWithin(const rx::SchedulerPtr &timer, std::chrono::milliseconds limit,
                                    SavesAnswers answers);

// What leaving must see to first, from what the editors hold now; asked
// again after every wait, since the author may type on meanwhile.
enum class BeforeLeaving {
    nothing,  // every editor's text is on the service
    saves,    // text is on its way: it is saved and waited for
    question, // text waits for the author's choice (changed elsewhere, refused)
};
BeforeLeaving beforeLeaving();

// What a leaving question says becomes of the text the service has not taken
// if the author leaves anyway: `kept` while this computer keeps it; otherwise
// why it does not, then `lost`.
QString ifLeftAnyway(const QString &kept, const QString &lost);

} // namespace scrivo
