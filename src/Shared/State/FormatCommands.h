#pragma once

#include <QKeySequence>

#include <span>

class QKeyEvent;

namespace scrivo {

// The formatting commands of the "Format" menu, as data: the menu is built
// from this table and the editor's actions are found by id.
enum class FormatCommandId {
    bold,
    italic,
    link,
    bulletedList,
    numberedList,
    blockquote,
    horizontalRule,
    inlineCodeSnippet,
    codeBlock,
    insertButton,
};

struct FormatCommand {
    FormatCommandId id;
    const char *title;  // as the menu shows it
    const char *symbol; // the icon's name
    QKeySequence keys; // none for a command without a shortcut
    bool startsGroup;   // a separator goes before it
};

// The commands in menu order.
std::span<const FormatCommand> formatCommands();

// Whether the key pressed is one of the commands' shortcuts.
bool isFormatShortcut(const QKeyEvent &event);

} // namespace scrivo
