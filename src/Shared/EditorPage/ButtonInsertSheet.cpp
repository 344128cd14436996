#include "Shared/EditorPage/ButtonInsertSheet.h"

#include "Shared/EditorPage/ButtonInsertMenuView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivo {

ButtonInsertSheet::ButtonInsertSheet(QWidget *parent)
    : QDialog(parent), grid_(new ButtonInsertMenuView(this)), done_(new QPushButton(QStringLiteral("Done"), this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Insert Button"));
    auto *column = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    done_->setAutoDefault(false);
    row->addWidget(done_);
    column->addLayout(row);
    column->addWidget(grid_, 1);

    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &ButtonInsertMenuView::presetChosen, this, [this](const QString &content) {
        emit presetChosen(content);
        accept();
    });
}

} // namespace scrivo
