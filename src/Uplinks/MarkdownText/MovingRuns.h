#pragma once

#include "Uplinks/MarkdownText/HighlightedText.h"
#include "Uplinks/MarkdownText/MovingList.h"

namespace scrivo {

struct RunPlace {
    static qsizetype start(const StyleRun &run) { return run.start; }
    static void move(StyleRun &run, qsizetype by) { run.start += by; }
};

// A text's style runs kept through its edits (see MovingList): the runs
// after a key owe its move until they are read.
using MovingRuns = MovingList<StyleRun, RunPlace>;

} // namespace scrivo
