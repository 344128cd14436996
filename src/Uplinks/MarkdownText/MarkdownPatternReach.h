#pragma once

#include "Text/TextUnits.h"
#include "Uplinks/MarkdownText/MarkPositions.h"
#include "Uplinks/MarkdownText/MarkdownPatterns.h"

namespace scrivo {

// How far a pattern's searches read around the place they start, worked out
// from the pattern's text (see MarkdownPatterns.cpp).
//
// A global search tries one start after the other; what a try finds depends
// only on the text it reads. Most patterns read within one line (a "." and
// "[^\s]" stop at any line end, "^" and lookbehinds read at most two units
// back). Some read on across lines up to their closing character: inline code
// and fenced code to the next backtick, underscore italics to the next
// underscore, a link's text to the next bracket and then the line of its
// target, a button tag to the next ">" and then its line and the blanks
// after it; a heading reads the line after a "#" that ends its line.
//
// `marks` are the mark positions of `text`.

// Units of text before a start that any try may read.
inline constexpr qsizetype patternLookbehind = 2;

// A position at or before `position` such that every try of `pattern` that
// starts before it reads only text before `position`; so an edit at
// `position` changes none of those tries. Never splits a surrogate pair.
qsizetype triesUnaffectedBefore(MarkdownPattern pattern, TextUnits text, const MarkPositions &marks,
                                qsizetype position);

// A length to which `text` may be cut without changing what any try of
// `pattern` starting at or before `lastStart` finds: each either reads only
// text before it, or fails for want of a closing character that the text
// does not hold after its start. Never splits a surrogate pair.
qsizetype triesReadBefore(MarkdownPattern pattern, TextUnits text, const MarkPositions &marks, qsizetype lastStart);

} // namespace scrivo
