#pragma once

#include "Model/DraftJournal.h"
#include "Reactive/Scheduler.h"
#include "Shared/App/RecoveryQuestion.h"
#include "TextSettings/MarkdownSyntax.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace scrivo {

class CurrentAccount;
class EditorDraft;

// Saves the text an earlier run left in the journal once the account it was
// typed for is logged in. Each post's text is given to an editor's draft of
// its own, with no editor yet (EditorDraft::recover), and goes the way
// typed text goes: read the post, put the text over it, save it with the
// editor's checks (a version changed elsewhere is not written over; a create
// whose answer was lost is looked for before another is made). An editor
// opened on the post takes the draft over and shows the text. Then it says
// once, naming the posts, "Recovered unsaved changes to “Title”.".
//
// Another account's text is neither shown nor sent: it waits in the journal
// until its own account logs in on this computer again (in this run too).
// When a draft's saving stops (the post is gone, changed on the service, or
// its text cannot be converted), the author is asked to save the text as a
// new post or copy it, or to decide later (the text stays, and the post
// opened shows it); no answer that writes is the default, and each post is
// asked on its own while the others go on. Main thread only.
class JournalRecovery final : public QObject {
    Q_OBJECT
public:
    struct Options {
        rx::SchedulerPtr main;        // default: the main scheduler
        rx::SchedulerPtr editorQueue; // default: the editors' conversion queue
        // The Markdown a post is read into (the settings'); default: the default syntax.
        std::function<MarkdownSyntax()> syntax;
        // Makes a post's question; default: a box beside the writing over the window.
        std::function<std::unique_ptr<RecoveryQuestion>()> question;
    };
    // Says what was recovered (the program's message alert).
    using Say = std::function<void(const QString &message)>;

    JournalRecovery(std::shared_ptr<DraftJournal> journal, CurrentAccount &account, QWidget *window, Say say,
                    Options options);
    JournalRecovery(std::shared_ptr<DraftJournal> journal, CurrentAccount &account, QWidget *window, Say say)
        : JournalRecovery(std::move(journal), account, window, std::move(say), Options{})
    {
    }
    ~JournalRecovery() override;

    // The questions about posts whose saving stopped, one per post, each
    // answered on its own while the others go on; the oldest open one, if
    // one is open.
    int openQuestions() const;
    RecoveryQuestion *question() const;
    // Nothing is being read or saved and no question is open (as last
    // looked at, once the drafts' steps were over).
    bool isDone() const;

    static QString recoveredMessage(const QString &title);

signals:
    // Posts were recovered, or every post has been dealt with for now
    // (saved, asked about, or waiting for another try).
    void finished();

private:
    struct Post {
        std::shared_ptr<EditorDraft> draft;
        // A save of its text reached the service.
        bool saved = false;
        // The author was asked about the stop now on the draft.
        bool asked = false;
        // Open while the author is asked.
        std::unique_ptr<RecoveryQuestion> question;
    };

    void accountKnown();
    // The entries of the account now logged in, as the journal holds them.
    std::vector<JournalEntry> entriesOfAccount(bool firstRound) const;
    void recover(const JournalEntry &entry);
    void followLater(const EditorDraft *draft);
    void follow(const EditorDraft *draft);
    void ask(Post &post);
    void answered(const EditorDraft *draft, RecoveryQuestion::Choice choice);
    void forget(const EditorDraft *draft);
    bool quiet() const;
    void checkDone();
    const Post *oldestAsked() const;

    std::shared_ptr<DraftJournal> journal_;
    QPointer<CurrentAccount> account_;
    QPointer<QWidget> window_;
    Say say_;
    Options options_;
    std::string domain_;
    std::int64_t authorID_ = -1;
    bool started_ = false;
    bool readAtOpen_ = false;
    bool wasDone_ = false;
    QStringList recoveredTitles_;
    std::vector<Post> posts_;
    // The order the questions were asked in (their drafts).
    std::vector<const EditorDraft *> asked_;
};

} // namespace scrivo
