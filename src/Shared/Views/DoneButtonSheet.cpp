#include "Shared/Views/DoneButtonSheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivo {

DoneButtonSheet doneButtonSheet(QDialog &sheet)
{
    sheet.setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(&sheet);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), &sheet);
    // Return in a field of the sheet must not close it.
    done->setAutoDefault(false);
    row->addWidget(done);
    column->addLayout(row);
    return {column, done};
}

} // namespace scrivo
