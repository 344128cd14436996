#pragma once

#include "Reactive/Scheduler.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"

#include <chrono>
#include <memory>

namespace scrivo {

class DraftJournal;

// What tests replace in an editor's store and its draft; the program uses
// the defaults.
struct EditorPageOptions {
    // Where the typing pause is timed; must run its work on the main thread.
    rx::SchedulerPtr pauseTimer;              // default: the main scheduler
    // Where the Markdown is converted; serial and shared by all editors.
    rx::SchedulerPtr editorQueue;             // default: editorBackgroundScheduler()
    std::chrono::milliseconds pause = std::chrono::seconds(3);
    // A save not answered within this counts as failed and is tried again.
    std::chrono::milliseconds attemptLimit = std::chrono::seconds(30);
    SaveRequest::Converter convert;           // default: MarkdownTransformer::markdownToJSON
    // Where unsent text is kept against a crash; default: the program's.
    std::shared_ptr<DraftJournal> journal;

    // These options with the program's own for those left empty.
    EditorPageOptions withDefaults() const;

    // The process-wide serial queue of all editors' conversions; made on first use.
    static rx::SchedulerPtr editorBackgroundScheduler();
};

} // namespace scrivo
