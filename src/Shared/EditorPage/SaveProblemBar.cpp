/*
 * Turns a SaveStatus into a word-wrapped message, an optional journal line, and the buttons that
 * fit its state. Each button only emits its signal for the editor to act on. showStatus sets the
 * journal line, lets showState pick the message and buttons, and shows the bar when either says
 * something. Everything starts hidden, so the bar stays out of the layout until a status is shown.
 */
#include "Shared/EditorPage/SaveProblemBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivo {

SaveProblemBar::SaveProblemBar(QWidget *parent)
    : QFrame(parent), journalMessage_(new QLabel(this)), message_(new QLabel(this)), tryNow_(button(tr("Try Now"), &SaveProblemBar::tryNow)),
      saveAsNew_(button(tr("Save as New Post"), &SaveProblemBar::saveAsNewPost)),
      copy_(button(tr("Copy Text"), &SaveProblemBar::copyText)),
      keepMine_(button(tr("Keep Mine"), &SaveProblemBar::keepMine)),
      takeTheirs_(button(tr("Take Theirs, Copy Mine"), &SaveProblemBar::takeTheirs)),
      openAgain_(button(tr("Try Again"), &SaveProblemBar::openAgain))
{
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("Save problem"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    journalMessage_->setTextFormat(Qt::PlainText);
    journalMessage_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(journalMessage_);
    layout->addWidget(message_);
    auto *buttons = new QHBoxLayout;
    // The buttons sit in this order, not the order they are made in, and the stretch keeps them to
    // the left.
    for (QPushButton *b : {tryNow_, openAgain_, keepMine_, saveAsNew_, takeTheirs_, copy_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    keepMine_->setToolTip(tr("Save your text over the version changed elsewhere"));
    saveAsNew_->setToolTip(tr("Save your text as a post of its own"));
    copy_->setToolTip(tr("Copy your text to the clipboard"));
    takeTheirs_->setToolTip(tr("Copy your text to the clipboard and show the version changed elsewhere"));
    hide();
    message_->hide();
    for (QPushButton *b : {tryNow_, openAgain_, keepMine_, saveAsNew_, takeTheirs_, copy_})
        b->hide();
    journalMessage_->hide();
}

QPushButton *SaveProblemBar::button(const QString &text, void (SaveProblemBar::*signal)())
{
    auto *b = new QPushButton(text, this);
    // A click acts without taking the keyboard from the text.
    b->setFocusPolicy(Qt::TabFocus);
    // Not auto-default, so it never becomes a default button that Enter presses.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, signal);
    return b;
}

QString SaveProblemBar::nextTryText(const QDateTime &when, const QLocale &locale)
{
    // Only the time of day is shown, with seconds and an upper-case AM/PM, in the given locale;
    // the date is dropped.
    return tr("Next try at %1.").arg(locale.toString(when.time(), QStringLiteral("h:mm:ss AP")));
}

void SaveProblemBar::showStatus(const SaveStatus &status)
{
    journalMessage_->setText(status.journalProblem.value_or(QString()));
    // The journal line does not depend on the state: even a saved text can say that changes are
    // not kept on this computer.
    journalMessage_->setVisible(status.journalProblem.has_value());
    const bool stateShown = showState(status);
    setVisible(stateShown || status.journalProblem.has_value());
}

bool SaveProblemBar::showState(const SaveStatus &status)
{
    using State = SaveStatus::State;
    QString text;
    switch (status.state) {
    case State::saved:
    case State::waiting:
    case State::saving:
        // States with nothing wrong hide the message and every button, leaving only the journal
        // line to decide whether the bar shows.
        message_->hide();
        for (QPushButton *b : {tryNow_, openAgain_, keepMine_, saveAsNew_, takeTheirs_, copy_})
            b->hide();
        return false;
    case State::notSaved:
        // For example, a reason and a next try at 2:31:05 AM read "Not saved. <reason> Next try at
        // 2:31:05 AM."
        text = tr("Not saved. %1 %2").arg(status.reason, nextTryText(status.nextTry, QLocale()));
        break;
    case State::refused:
        text = status.canSaveAsNew ? tr("Not saved. %1 Save your text as a new post, or copy it.").arg(status.reason)
                                   : tr("Not saved. %1 You can copy your text meanwhile.").arg(status.reason);
        break;
    case State::conflict:
        text = tr("Not saved. %1 Keep your text (saved over the other version), save it as a new post, or "
                  "take the other version (your text is copied to the clipboard).")
                   .arg(status.reason);
        break;
    case State::openFailed:
        // A failed open shows the reason alone, with no "Not saved." before it.
        text = status.reason;
        break;
    }
    message_->setText(text);
    tryNow_->setVisible(status.state == State::notSaved);
    // Save as New shows for a conflict, and for a refusal only when the status allows a new post.
    saveAsNew_->setVisible((status.state == State::refused && status.canSaveAsNew) || status.state == State::conflict);
    copy_->setVisible(status.state == State::refused || status.state == State::conflict);
    keepMine_->setVisible(status.state == State::conflict);
    takeTheirs_->setVisible(status.state == State::conflict);
    // Try Again shows only when the status says the post can be opened again.
    openAgain_->setVisible(status.state == State::openFailed && status.canOpenAgain);
    message_->show();
    return true;
}

} // namespace scrivo
