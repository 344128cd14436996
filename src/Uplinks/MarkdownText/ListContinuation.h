#pragma once

#include "Uplinks/MarkdownText/TextRange.h"

#include <QString>

namespace scrivo {

// What a list continuation leaves: the whole text and the selection.
struct ContinuedText {
    QString text;
    TextRange selection;

    bool operator==(const ContinuedText &) const = default;
};

// Return on a Markdown list item starts the next item; Return on an empty item
// ends the list. Both take the text and the selection as they are once the
// line feed is in (the cursor just after it) and `lastKeyPressed`, the text
// that the change typed: only a lone line feed continues a list, so a paste
// never does. Anything they do not apply to comes back unchanged; the
// selection's length never changes.

// "- " and "* " items: the next item gets the same marker.
ContinuedText continueBulletedList(const QString &text, TextRange selection, const QString &lastKeyPressed);
// "N. " items: the next item gets N + 1; items are never renumbered.
ContinuedText continueNumberedList(const QString &text, TextRange selection, const QString &lastKeyPressed);

// Whether a line (with its line feed) ends in a Markdown hard break: an odd
// run of backslashes, or two blanks, before the line feed. An item goes on
// across such lines, so the continuations look back over them, and no
// further: a text that starts after a line without one continues alike.
bool endsWithHardBreak(QStringView line);

} // namespace scrivo
