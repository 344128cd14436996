#pragma once

#include "Shared/EditorPage/Draft/SaveStatus.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace scrivo {

// The line under the editor's toolbar that says, in words, why the text on
// screen is not on the service, and offers what the author can do about it:
// try now (a save that failed and is tried again on its own), save the text
// as a new post or copy it (a post the service refused), keep this text or
// take the service's version, copying the author's (a post changed
// elsewhere), or try opening again (a post that could not be opened). Apart
// from that it says what the status says of the journal: that changes are not
// kept on this computer, and why. It shows the status alone, and is hidden
// while nothing is wrong.
// It never takes the keyboard from the text.
class SaveProblemBar final : public QFrame {
    Q_OBJECT
public:
    explicit SaveProblemBar(QWidget *parent = nullptr);

    void showStatus(const SaveStatus &status);

    QLabel *message() const { return message_; }
    // What it says about the journal, when it says something.
    QLabel *journalMessage() const { return journalMessage_; }
    QPushButton *saveAsNewButton() const { return saveAsNew_; }
    QPushButton *copyButton() const { return copy_; }
    QPushButton *keepMineButton() const { return keepMine_; }
    QPushButton *takeTheirsButton() const { return takeTheirs_; }
    QPushButton *openAgainButton() const { return openAgain_; }

    // "Next try at 2:31:05 AM" in the given locale.
    static QString nextTryText(const QDateTime &when, const QLocale &locale);

signals:
    void tryNow();
    void saveAsNewPost();
    void copyText();
    void keepMine();
    void takeTheirs();
    void openAgain();

private:
    QPushButton *button(const QString &text, void (SaveProblemBar::*signal)());
    // Shows the state's words and buttons; whether there were any.
    bool showState(const SaveStatus &status);

    QLabel *journalMessage_;
    QLabel *message_;
    QPushButton *tryNow_;
    QPushButton *saveAsNew_;
    QPushButton *copy_;
    QPushButton *keepMine_;
    QPushButton *takeTheirs_;
    QPushButton *openAgain_;
};

} // namespace scrivo
