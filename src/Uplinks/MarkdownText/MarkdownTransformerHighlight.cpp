/*
 * Forwards MarkdownTransformer's Markdown highlighting to MarkdownHighlighter::highlight, with the
 * text and font as given.
 */
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include "Uplinks/MarkdownText/MarkdownHighlighter.h"

namespace scrivo {

HighlightedText MarkdownTransformer::highlightMarkdown(const QString &text, EditorFont font)
{
    return MarkdownHighlighter::highlight(text, font);
}

} // namespace scrivo
