/*
 * Fills in what an editor's store and draft run with: withDefaults copies the given options and
 * puts the program's own in each one left empty, so a test can replace any single one.
 */
#include "Shared/EditorPage/Draft/EditorPageOptions.h"

#include "Model/DraftJournal.h"
#include "Reactive/MainScheduler.h"
#include "Reactive/ProcessScheduler.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

namespace scrivo {

rx::SchedulerPtr EditorPageOptions::editorBackgroundScheduler()
{
    // A function-local static: made on the first call, then shared by every editor.
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("editor");
    return scheduler;
}

EditorPageOptions EditorPageOptions::withDefaults() const
{
    EditorPageOptions options = *this;
    if (!options.pauseTimer)
        options.pauseTimer = rx::mainScheduler();
    if (!options.editorQueue)
        options.editorQueue = editorBackgroundScheduler();
    if (!options.convert)
        options.convert = &MarkdownTransformer::markdownToJSON;
    if (!options.journal)
        options.journal = DraftJournal::process();
    return options;
}

} // namespace scrivo
