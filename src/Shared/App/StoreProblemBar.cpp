#include "Shared/App/StoreProblemBar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace scrivo {

StoreProblemBar::StoreProblemBar(QWidget *parent) : QFrame(parent), message_(new QLabel(this))
{
    // The same form as the editor's save problem bar.
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("Storage problem"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    hide();
}

QString StoreProblemBar::text(const QString &reason)
{
    return tr("Nothing can be stored on this computer. %1. Your log-in and settings last until Scrivo quits; saves "
              "still go to the service.")
        .arg(reason);
}

void StoreProblemBar::showReason(const QString &reason)
{
    message_->setText(text(reason));
    message_->setAccessibleDescription(message_->text());
    show();
}

} // namespace scrivo
