/*
 * Builds the Format menu from the command table, putting a separator before each command that
 * starts a group. Every action runs its command through the holder's current editor functions.
 * Enabled state is recomputed whenever the holder's functions change and on every focus change.
 * Actions and their shortcuts therefore work only while functions are present and report
 * themselves available.
 */
#include "Shared/App/FormatMenu.h"

#include "Shared/EditorPage/EditorMenuFunctionsHolder.h"
#include "Shared/Views/Symbols.h"

#include <QApplication>

namespace scrivo {

FormatMenu::FormatMenu(EditorMenuFunctionsHolder &holder, QWidget *parent)
    : QMenu(tr("F&ormat"), parent), holder_(holder)
{
    for (const FormatCommand &command : formatCommands()) {
        if (command.startsGroup)
            addSeparator();
        QAction *item = addAction(symbolIcon(command.symbol), tr(command.title));
        item->setShortcut(command.keys);
        // The command id kept as data lets action() find the item again.
        item->setData(int(command.id));
        connect(item, &QAction::triggered, this, [this, id = command.id] {
            // A copy: the action may replace the holder's value.
            if (auto functions = holder_.functions())
                functions->perform(id);
        });
    }
    connect(&holder, &EditorMenuFunctionsHolder::functionsChanged, this, &FormatMenu::updateEnabled);
    connect(qApp, &QApplication::focusChanged, this, &FormatMenu::updateEnabled);
    updateEnabled();
}

QAction *FormatMenu::action(FormatCommandId command) const
{
    // Separators are skipped because their empty data converts to 0, which could match the command
    // with id 0.
    for (QAction *item : actions())
        if (!item->isSeparator() && item->data().toInt() == int(command))
            return item;
    return nullptr;
}

void FormatMenu::updateEnabled()
{
    // When the holder has no functions, every item is disabled.
    const bool available = holder_.functions() && holder_.functions()->isAvailable();
    for (QAction *item : actions())
        item->setEnabled(available);
}

} // namespace scrivo
