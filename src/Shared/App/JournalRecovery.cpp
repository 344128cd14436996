#include "Shared/App/JournalRecovery.h"

#include "Model/Account.h"
#include "Platform/Clipboard.h"
#include "Reactive/MainScheduler.h"
#include "Shared/App/RecoveryQuestionBox.h"
#include "Shared/EditorPage/Draft/EditorDraft.h"
#include "Shared/EditorPage/Draft/SaveOutcome.h"
#include "Shared/State/CurrentAccount.h"

#include <algorithm>
#include <utility>

namespace scrivo {

namespace {

// Being read, or its text on its way to the service.
bool busy(const EditorDraft &draft)
{
    using State = SaveStatus::State;
    const auto state = draft.saveStatus().state;
    return draft.opening().isLoading() || state == State::waiting || state == State::saving;
}

bool stopped(const EditorDraft &draft)
{
    using State = SaveStatus::State;
    const auto state = draft.saveStatus().state;
    return state == State::conflict || state == State::refused;
}

} // namespace

JournalRecovery::JournalRecovery(std::shared_ptr<DraftJournal> journal, CurrentAccount &account, QWidget *window,
                                 Say say, Options options)
    : QObject(window), journal_(std::move(journal)), account_(&account), window_(window), say_(std::move(say)),
      options_(std::move(options))
{
    if (!options_.main)
        options_.main = rx::mainScheduler();
    if (!options_.syntax)
        options_.syntax = [] { return MarkdownSyntax{}; };
    if (!options_.question)
        options_.question = [window = QPointer<QWidget>(window)] {
            return std::make_unique<RecoveryQuestionBox>(window);
        };
    connect(&account, &CurrentAccount::accountChanged, this, [this] {
        // A login inserts the account before it sets its values: they are
        // read once that step is over.
        QPointer<JournalRecovery> self(this);
        options_.main->schedule([self] {
            if (self)
                self->accountKnown();
        });
    });
    accountKnown();
}

JournalRecovery::~JournalRecovery()
{
    for (auto &post : posts_)
        post.draft->disconnect(this);
}

QString JournalRecovery::recoveredMessage(const QString &title)
{
    return QStringLiteral("Recovered unsaved changes to %1.").arg(RecoveryQuestion::quotedTitle(title));
}

void JournalRecovery::accountKnown()
{
    const Account *account = account_ ? account_->account().get() : nullptr;
    if (!account) {
        if (!started_)
            return;
        // Logged out: nothing more goes out with that session, and what is
        // left waits in the journal for its account's next login.
        started_ = false;
        recoveredTitles_.clear();
        asked_.clear();
        for (auto &post : std::exchange(posts_, {})) {
            post.draft->disconnect(this);
            post.draft->sessionEnded();
            if (post.question)
                post.question->close();
        }
        return;
    }
    if (started_)
        return;
    started_ = true;
    wasDone_ = false;
    domain_ = account->domain().value_or("");
    authorID_ = account->authorID();
    for (const auto &entry : entriesOfAccount(!std::exchange(readAtOpen_, true)))
        recover(entry);
    checkDone();
}

std::vector<JournalEntry> JournalRecovery::entriesOfAccount(bool firstRound) const
{
    std::vector<JournalEntry> entries;
    if (firstRound) {
        entries = journal_->entriesAtOpen();
    } else {
        // A later login in this run: the journal now also holds what the
        // editors of an account logged out meanwhile left in it.
        journal_->flush();
        auto read = journal_->read();
        if (auto *found = std::get_if<std::vector<JournalEntry>>(&read))
            entries = std::move(*found);
    }
    // Never shown or sent for another account, whatever asked for it.
    std::erase_if(entries, [this](const JournalEntry &entry) {
        return entry.domain != domain_ || entry.authorID != authorID_;
    });
    return entries;
}

void JournalRecovery::recover(const JournalEntry &entry)
{
    if (!account_ || !account_->session())
        return;
    EditorDraft::Setup setup;
    setup.session = account_->session();
    setup.authorID = authorID_;
    setup.main = options_.main;
    setup.options.pauseTimer = options_.main;
    setup.options.editorQueue = options_.editorQueue;
    setup.options.journal = journal_;
    auto draft = EditorDraft::recover(std::move(setup), entry, options_.syntax());
    const EditorDraft *key = draft.get();
    connect(key, &EditorDraft::saveStatusChanged, this, [this, key] { followLater(key); });
    connect(key, &EditorDraft::loadingChanged, this, [this, key] { followLater(key); });
    connect(key, &EditorDraft::saved, this, [this, key] {
        for (auto &post : posts_)
            if (post.draft.get() == key)
                post.saved = true;
    });
    // The editor says from now on what becomes of the text.
    connect(key, &EditorDraft::editorAttached, this, [this, key] { forget(key); });
    posts_.push_back(Post{std::move(draft), false, false, nullptr});
    followLater(key);
}

void JournalRecovery::followLater(const EditorDraft *draft)
{
    // Looked at once the draft's own step is over.
    QPointer<JournalRecovery> self(this);
    options_.main->schedule([self, draft] {
        if (self)
            self->follow(draft);
    });
}

void JournalRecovery::follow(const EditorDraft *draft)
{
    const auto post = std::ranges::find_if(posts_, [draft](const Post &p) { return p.draft.get() == draft; });
    if (post == posts_.end())
        return;
    if (busy(*draft)) {
        // Saving again (after "Save as New Post"): a later stop is asked anew.
        post->asked = false;
    } else if (stopped(*draft)) {
        if (!post->asked)
            ask(*post);
    } else if (draft->saveStatus().state == SaveStatus::State::saved) {
        if (post->saved)
            recoveredTitles_.append(recoveredMessage(QString::fromStdString(draft->details().draftTitle)));
        forget(draft);
        return;
    }
    // Otherwise it could not be read or saved now, and is tried again on
    // its own; the text stays in the journal meanwhile.
    checkDone();
}

void JournalRecovery::ask(Post &post)
{
    const EditorDraft &draft = *post.draft;
    RecoveryQuestion::Asked asked;
    asked.title = QString::fromStdString(draft.details().draftTitle);
    asked.reason = draft.saveStatus().reason;
    asked.changedElsewhere = draft.saveStatus().state == SaveStatus::State::conflict;
    // Text the service cannot take would not go into a new post either.
    asked.savable = !draft.saving().textRefused();
    post.asked = true;
    post.question = options_.question();
    const EditorDraft *key = &draft;
    asked_.push_back(key);
    QPointer<JournalRecovery> self(this);
    post.question->ask(asked, [self, key](RecoveryQuestion::Choice choice) {
        if (self)
            self->answered(key, choice);
    });
}

void JournalRecovery::answered(const EditorDraft *draft, RecoveryQuestion::Choice choice)
{
    const auto post = std::ranges::find_if(posts_, [draft](const Post &p) { return p.draft.get() == draft; });
    if (post == posts_.end())
        return;
    // Answered: the question has gone by itself.
    const auto question = std::exchange(post->question, nullptr);
    std::erase(asked_, draft);
    if (choice == RecoveryQuestion::Choice::saveAsNewPost) {
        post->draft->saveAsNewPost();
    } else if (choice == RecoveryQuestion::Choice::copy) {
        const auto &details = post->draft->details();
        platform::Clipboard::setText(copyableText(QString::fromStdString(details.draftTitle),
                                                  QString::fromStdString(details.draftSubtitle),
                                                  post->draft->markdown()));
        post->draft->dropText();
        forget(draft);
        return;
    }
    // Decided later: the draft keeps the text (and the journal with it)
    // for an editor opened on the post, or the next start.
    checkDone();
}

void JournalRecovery::forget(const EditorDraft *draft)
{
    const auto post = std::ranges::find_if(posts_, [draft](const Post &p) { return p.draft.get() == draft; });
    if (post == posts_.end())
        return;
    post->draft->disconnect(this);
    if (post->question)
        post->question->close();
    std::erase(asked_, draft);
    posts_.erase(post);
    checkDone();
}

bool JournalRecovery::isDone() const { return started_ && wasDone_; }

bool JournalRecovery::quiet() const
{
    // A post saved is quiet once it has been counted (and forgotten).
    return started_ && std::ranges::none_of(posts_, [](const Post &post) {
               return busy(*post.draft) || post.draft->saveStatus().state == SaveStatus::State::saved;
           });
}

void JournalRecovery::checkDone()
{
    const bool quietNow = quiet();
    const bool done = quietNow && asked_.empty();
    const bool became = done && !wasDone_;
    wasDone_ = done;
    // Said once nothing is being saved any more, questions or not, and again
    // for a post saved later (after another try, or an answer).
    const bool saying = quietNow && !recoveredTitles_.isEmpty();
    if (saying && say_)
        say_(std::exchange(recoveredTitles_, {}).join(QLatin1Char('\n')));
    if (became || saying)
        emit finished();
}

const JournalRecovery::Post *JournalRecovery::oldestAsked() const
{
    if (asked_.empty())
        return nullptr;
    const auto post =
        std::ranges::find_if(posts_, [draft = asked_.front()](const Post &p) { return p.draft.get() == draft; });
    return post == posts_.end() ? nullptr : &*post;
}

int JournalRecovery::openQuestions() const { return int(asked_.size()); }

RecoveryQuestion *JournalRecovery::question() const
{
    const Post *post = oldestAsked();
    return post ? post->question.get() : nullptr;
}

} // namespace scrivo
