#pragma once

#include "TextSettings/EditorFont.h"
#include "Uplinks/MarkdownText/HighlightedText.h"
#include "Uplinks/MarkdownText/MarkdownPatterns.h"

#include <array>
#include <span>
#include <vector>

namespace scrivo {

using PatternMatches = std::array<std::vector<Pcre2Pattern::Span>, markdownPatternCount>;
// The matches of every pattern over one stretch of a text, indexed by MarkdownPattern.
using PatternMatchView = std::array<std::span<const Pcre2Pattern::Span>, markdownPatternCount>;

// PCRE2 matches valid UTF-16 only, and the searches skip its check; the
// editor may hold an unpaired surrogate (a paste of broken text). U+FFFD is
// one unit as well, so every offset stays the same. The text is shared, not
// copied, unless it has such a surrogate.
QString matchableText(const QString &text);

// Replaces `matches` with every pattern's matches over `subject`; false when
// a search failed and so ended its pattern's list early.
bool findPatternMatches(QStringView subject, PatternMatches &matches);

// The style runs of [from, to) of a text whose pattern matches in that
// stretch are `matches`, each lying wholly inside it: the base style of
// `font`, then one pass per pattern in the highlighter's order, a later pass
// winning over an earlier one for the same attribute.
std::vector<StyleRun> styleRuns(qsizetype from, qsizetype to, const PatternMatchView &matches, EditorFont font);

// Frees the buffer styleRuns keeps on the calling thread between calls.
void releaseStyleScratch();

// The extra line spacing `font` asks for.
double lineSpacingFor(EditorFont font);

} // namespace scrivo
