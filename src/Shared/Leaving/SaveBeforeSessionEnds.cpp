#include "Shared/Leaving/SaveBeforeSessionEnds.h"

#include "Model/DraftJournal.h"
#include "Reactive/MainScheduler.h"
#include "Shared/Leaving/SaveAllWithin.h"

#include <QEventLoop>

namespace scrivo {

void saveBeforeSessionEnds()
{
    // The session manager takes the return from its commit step as the
    // program's answer, so this is the one way of leaving that waits in
    // place: the saves' answers come through the event loop, which runs here
    // until they have come or the limit has passed.
    QEventLoop loop;
    bool over = false;
    const auto end = [&loop, &over] {
        over = true;
        loop.quit();
    };
    rx::Disposable wait =
        saveAllPendingWithin(rx::mainScheduler(), leavingLimit, SavesAnswers{[end](bool) { end(); }, end});
    if (!over)
        loop.exec();
    // A save that ends after the limit must find nothing of this stack.
    wait.dispose();
    if (auto journal = DraftJournal::process())
        journal->flush();
}

} // namespace scrivo
