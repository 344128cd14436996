#pragma once

#include "Uplinks/MarkdownText/TextRange.h"

#include <QStringView>

namespace scrivo {

// Lines and characters of the editor's text as the author sees them.

// The whole line holding the code unit at `index`, its terminator included.
// A line ends with LF, CR, CR LF, NEL, U+2028 or U+2029.
TextRange lineRangeAt(QStringView text, qsizetype index);

// Whether `position` lies between two user-perceived characters (grapheme
// clusters): not inside a surrogate pair, an emoji sequence, a base letter and
// its combining marks, or a CR LF pair. 0 and the end of the text are.
bool isCharacterBoundary(QStringView text, qsizetype position);

// Whether `range` lies within the text and both of its ends are character boundaries.
bool fitsCharacters(QStringView text, TextRange range);

} // namespace scrivo
