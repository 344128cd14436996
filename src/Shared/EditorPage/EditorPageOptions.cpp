/*
 * Fills each unset option with the program default (main scheduler, the editors' shared background
 * queue, markdownToJSON, the process-wide DraftJournal) and keeps every option a caller already
 * set.
 */
#include "Shared/EditorPage/EditorPageOptions.h"

#include "Model/DraftJournal.h"
#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

namespace scrivo {

EditorPageOptions EditorPageOptions::withDefaults() const
{
    EditorPageOptions options = *this;
    if (!options.pauseTimer)
        options.pauseTimer = rx::mainScheduler();
    if (!options.editorQueue)
        options.editorQueue = EditorPageStore::editorBackgroundScheduler();
    if (!options.convert)
        options.convert = &MarkdownTransformer::markdownToJSON;
    if (!options.journal)
        options.journal = DraftJournal::process();
    return options;
}

} // namespace scrivo
