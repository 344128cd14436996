/*
 * Forwards highlighting to MarkdownHighlighter::highlight, passing text and font unchanged.
 */
#include "Uplinks/MarkdownTransformer.h"

#include "Uplinks/MarkdownHighlighter.h"

namespace scrivo {

HighlightedText MarkdownTransformer::highlightMarkdown(const QString &text, EditorFont font)
{
    return MarkdownHighlighter::highlight(text, font);
}

} // namespace scrivo
