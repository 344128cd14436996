#pragma once

#include "TextSettings/EditorFont.h"
#include "Uplinks/MarkdownText/HighlightedText.h"

namespace scrivo {

// Styles the editor's Markdown: a base style from the editor font setting, then
// one pass per fixed pattern in a fixed order, a later pass winning over an
// earlier one for the same attribute. A pure function of its inputs: nothing
// is kept between calls.
class MarkdownHighlighter {
public:
    static constexpr double editorFontSize = 20.0; // a named editor font
    static constexpr double codeFontSize = 16.0;   // inline code beside a named editor font
    static constexpr double systemCodeFontSize = 18.0;
    static constexpr double headingFontSize = 1.25 * editorFontSize;
    static constexpr double systemLineSpacing = 1.5;
    static constexpr double headingKerning = 0.5;

    static HighlightedText highlight(const QString &text, EditorFont font);
};

} // namespace scrivo
