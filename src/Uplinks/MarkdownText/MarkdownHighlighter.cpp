#include "Uplinks/MarkdownText/MarkdownHighlighter.h"

#include "Uplinks/MarkdownText/MarkdownStylePasses.h"

namespace scrivo {

HighlightedText MarkdownHighlighter::highlight(const QString &text, EditorFont editorFont)
{
    HighlightedText result{text, lineSpacingFor(editorFont), {}};
    if (text.isEmpty())
        return result;
    // Reused by every call on a thread: a long text would otherwise have the
    // system hand over fresh pages for its match lists on every keystroke.
    thread_local PatternMatches matches;
    findPatternMatches(matchableText(text), matches);
    PatternMatchView view;
    for (int p = 0; p < markdownPatternCount; ++p)
        view[p] = matches[p];
    result.runs = styleRuns(0, text.size(), view, editorFont);
    return result;
}

} // namespace scrivo
