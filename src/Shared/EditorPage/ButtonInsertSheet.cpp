/*
 * Builds the insert-button sheet: the grid fills the column under the Done button, Done rejects,
 * and a chosen cell's HTML is forwarded before accepting.
 */
#include "Shared/EditorPage/ButtonInsertSheet.h"

#include "Shared/EditorPage/ButtonInsertMenuView.h"
#include "Shared/Views/DoneButtonSheet.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace scrivo {

ButtonInsertSheet::ButtonInsertSheet(QWidget *parent)
    : QDialog(parent), grid_(new ButtonInsertMenuView(this))
{
    setWindowTitle(tr("Insert Button"));
    const DoneButtonSheet parts = doneButtonSheet(*this);
    done_ = parts.doneButton;
    parts.column->addWidget(grid_, 1);

    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    // Emitting before accept() lets receivers act on the HTML before exec() returns.
    connect(grid_, &ButtonInsertMenuView::presetChosen, this, [this](const QString &content) {
        emit presetChosen(content);
        accept();
    });
}

} // namespace scrivo
