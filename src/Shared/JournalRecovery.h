#pragma once

#include "Model/DraftJournal.h"
#include "Reactive/Scheduler.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace scrivo {

class CurrentAccount;

// Sends the text an earlier run left in the journal once the account it was
// typed for is logged in: to its post through the normal save (a new post is
// created), and then says once, naming the posts, "Recovered unsaved changes
// to “Title”.". Another account's text is neither shown nor sent: it waits in
// the journal until its own account logs in on this computer again (in this
// run too). Text is never put silently over what it does not belong to: when
// its post is gone, or when the service holds a version newer than the one
// the text was based on, the author is asked to save it as a new post or copy
// it (or decide later: it stays in the journal); no answer that writes is the
// default, and a question holds up no other post's recovery. Text that cannot be converted for the service is said, and can be
// copied. Main thread only.
class JournalRecovery final : public QObject {
    Q_OBJECT
public:
    struct Options {
        rx::SchedulerPtr main;        // default: the main scheduler
        rx::SchedulerPtr editorQueue; // default: the editors' conversion queue
    };
    // Says what was recovered (the program's message alert).
    using Say = std::function<void(const QString &message)>;

    JournalRecovery(std::shared_ptr<DraftJournal> journal, CurrentAccount &account, QWidget *window, Say say,
                    Options options);
    JournalRecovery(std::shared_ptr<DraftJournal> journal, CurrentAccount &account, QWidget *window, Say say)
        : JournalRecovery(std::move(journal), account, window, std::move(say), Options{})
    {
    }

    // The questions about entries that cannot go to their posts, one per
    // entry, each answered on its own while the others go on; the oldest
    // open one and its buttons, if one is open.
    int openQuestions() const { return int(questions_.size()); }
    QMessageBox *question() const { return questions_.empty() ? nullptr : questions_.front().box.data(); }
    // None when the text cannot be converted for the service.
    QAbstractButton *saveAsNewPostButton() const { return questions_.empty() ? nullptr : questions_.front().saveAsNew; }
    QAbstractButton *copyButton() const { return questions_.empty() ? nullptr : questions_.front().copy; }
    QAbstractButton *laterButton() const { return questions_.empty() ? nullptr : questions_.front().later; }
    // Every entry has been dealt with (or left for later).
    bool isDone() const { return started_ && !running_ && waiting_.empty() && questions_.empty(); }

    static QString recoveredMessage(const QString &title);

signals:
    void finished();

private:
    enum class Reason { postGone, newerOnService, cannotConvert };

    void accountKnown();
    // The entries of the account now logged in, as the journal holds them.
    std::vector<JournalEntry> entriesOfAccount(bool firstRound) const;
    bool current(std::uint64_t round) const { return round == round_; }
    void next();
    void recover(JournalEntry entry);
    void checked(JournalEntry entry, PlumewayDraftDetails onService, std::string convertedBody);
    void send(JournalEntry entry, PlumewayDraftDetails draft);
    void ask(JournalEntry entry, Reason reason, const QString &detail = {});
    void cannotConvert(JournalEntry entry, const Error &error);
    void answered(JournalEntry entry, QMessageBox *box, QAbstractButton *button);
    void recovered(const JournalEntry &entry);
    void leave();

    std::shared_ptr<DraftJournal> journal_;
    QPointer<CurrentAccount> account_;
    QPointer<QWidget> window_;
    Say say_;
    Options options_;
    std::optional<PublicationSession> session_;
    std::string domain_;
    std::int64_t authorID_ = -1;
    std::deque<JournalEntry> waiting_;
    bool started_ = false;
    bool running_ = false;
    // Counts the accounts recovered for: what comes back for an earlier one
    // goes no further.
    std::uint64_t round_ = 0;
    bool readAtOpen_ = false;
    QStringList recoveredTitles_;
    struct Question {
        QPointer<QMessageBox> box;
        QAbstractButton *saveAsNew = nullptr;
        QAbstractButton *copy = nullptr;
        QAbstractButton *later = nullptr;
    };
    std::vector<Question> questions_;
};

} // namespace scrivo
