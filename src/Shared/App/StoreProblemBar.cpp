/*
 * Builds the storage problem bar's message from two kinds of note: one "nothing can be stored"
 * sentence, replaced on each call, and a growing list of unreadable-text notes. Each call rebuilds
 * the whole label and shows the bar.
 */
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

QString StoreProblemBar::unreadableText(const QString &path, const QString &reason)
{
    return tr("Unsaved changes kept on this computer could not be read (%1), so they were not sent. They are kept in "
              "%2.")
        .arg(reason, path);
}

void StoreProblemBar::showReason(const QString &reason)
{
    // A later reason replaces the earlier one, so only one is ever shown.
    nothingStored_ = text(reason);
    showSaid();
}

void StoreProblemBar::showUnreadableText(const QString &path, const QString &reason)
{
    // Notes accumulate: each call appends another line, duplicates included.
    unreadable_ << unreadableText(path, reason);
    showSaid();
}

void StoreProblemBar::showSaid()
{
    QStringList said = unreadable_;
    // The storage reason always leads, with one note per line after it; an empty reason string
    // counts as none.
    if (!nothingStored_.isEmpty())
        said.prepend(nothingStored_);
    message_->setText(said.join(QLatin1Char('\n')));
    message_->setAccessibleDescription(message_->text());
    show();
}

} // namespace scrivo
