#pragma once

#include "Shared/State/FormatCommands.h"

#include <QMenu>

namespace scrivo {

class EditorMenuFunctionsHolder;

// The "Format" menu: one item per formatting command, with its shortcut,
// calling the open editor's action. Every item, and so its shortcut, is
// disabled while no editor has handed in its actions.
class FormatMenu final : public QMenu {
    Q_OBJECT
public:
    FormatMenu(EditorMenuFunctionsHolder &holder, QWidget *parent = nullptr);

    QAction *action(FormatCommandId command) const;

private:
    void updateEnabled();

    EditorMenuFunctionsHolder &holder_;
};

} // namespace scrivo
