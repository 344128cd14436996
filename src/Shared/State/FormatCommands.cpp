/*
 * Keeps the Format menu's commands in one static table, in menu order, and matches key presses
 * against their shortcuts. formatCommands hands out a view of the same array on every call, and
 * isFormatShortcut builds a key sequence from the event and compares it with each command's keys.
 */
#include "Shared/State/FormatCommands.h"

#include <QKeyEvent>

#include <algorithm>
#include <array>

namespace scrivo {

std::span<const FormatCommand> formatCommands()
{
    // Letters are lower case, so no shortcut involves Shift.
    static const std::array<FormatCommand, 10> table{{
        {FormatCommandId::bold, "Bold", "bold", QKeySequence(Qt::CTRL | Qt::Key_B), false},
        {FormatCommandId::italic, "Italic", "italic", QKeySequence(Qt::CTRL | Qt::Key_I), false},
        {FormatCommandId::link, "Link", "link", QKeySequence(Qt::CTRL | Qt::Key_K), false},
        {FormatCommandId::bulletedList, "Bulleted List", "list.bullet", QKeySequence(Qt::CTRL | Qt::Key_L), true},
        {FormatCommandId::numberedList, "Numbered List", "list.number", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L),
         false},
        {FormatCommandId::blockquote, "Blockquote", "increase.quotelevel", QKeySequence(Qt::CTRL | Qt::Key_Apostrophe),
         false},
        {FormatCommandId::horizontalRule, "Horizontal Rule", "minus", QKeySequence(Qt::CTRL | Qt::Key_Minus), false},
        {FormatCommandId::inlineCodeSnippet, "Inline Code Snippet", "chevron.left.slash.chevron.right",
         QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft), false},
        {FormatCommandId::codeBlock, "Code Block", "chevron.left.slash.chevron.right",
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_QuoteLeft), false},
        {FormatCommandId::insertButton, "Insert Button…", "rectangle.3.offgrid.fill", QKeySequence(), true},
    }};
    // The table is a function-local static, built once on the first call, so the returned span
    // stays valid for the rest of the run.
    return table;
}

bool isFormatShortcut(const QKeyEvent &event)
{
    // The keypad modifier is dropped, so Ctrl with the keypad's minus still matches the Ctrl+Minus
    // of Horizontal Rule.
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    const auto commands = formatCommands();
    // Commands without keys, such as Insert Button, are skipped, so an empty sequence never counts
    // as a match.
    return std::any_of(commands.begin(), commands.end(),
                       [&](const FormatCommand &command) { return !command.keys.isEmpty() && command.keys == pressed; });
}

} // namespace scrivo
