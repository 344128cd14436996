/*
 * Replays the text an earlier run left in the journal for the account now logged in, one entry at
 * a time. next() takes the front of the waiting queue. recover() picks one of three paths: look
 * for a create that was never answered, create a new post, or read the post and compare. checked()
 * decides whether the service's copy may be overwritten, and send() saves through SaveRequest.
 * Every asynchronous answer comes back on the main scheduler and is dropped when the object is
 * gone or when round_ has moved on since it was sent; entries that may not be written go to a
 * question box that leaves the queue running.
 */
#include "Shared/JournalRecovery.h"

#include "Model/Account.h"
#include "Reactive/MainScheduler.h"
#include "Reactive/Single.h"
#include "Shared/CurrentAccount.h"
#include "Shared/EditorPage/EditorDraft.h"
#include "Shared/EditorPage/SaveOutcome.h"
#include "Shared/EditorPage/SaveRequest.h"
#include "Shared/EditorPage/SentDigest.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/Views/PlainMessageBox.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/DraftsUplink.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace scrivo {

namespace {

QString quotedTitle(const QString &title)
{
    // An empty title reads “an untitled post”; any other title is wrapped in curly quotes, so
    // Notes becomes “Notes”.
    return title.isEmpty() ? QStringLiteral("an untitled post") : QStringLiteral("“%1”").arg(title);
}

// The service may spell the same document differently (key order, spacing).
bool sameDocument(const std::string &a, const std::string &b)
{
    // Parsing without exceptions: text that is not JSON comes back discarded instead of throwing.
    // For example {"a":1,"b":2} and {"b": 2, "a": 1} compare equal as parsed objects, and a first
    // document that does not parse never matches.
    const auto left = nlohmann::json::parse(a, nullptr, false);
    const auto right = nlohmann::json::parse(b, nullptr, false);
    return !left.is_discarded() && left == right;
}

bool isNotFound(const Error &error)
{
    // Only the program's own error kind counts, and only when its message begins with "404 "
    // (rfind at 0 is a prefix test): "404 Not Found" matches, while "4041" or an error of another
    // kind does not.
    const auto *own = std::get_if<ScrivoError>(&error);
    return own && own->msg.rfind("404 ", 0) == 0;
}

} // namespace

JournalRecovery::JournalRecovery(std::shared_ptr<DraftJournal> journal, CurrentAccount &account, QWidget *window,
                                 Say say, Options options)
    : QObject(window), journal_(std::move(journal)), account_(&account), window_(window), say_(std::move(say)),
      options_(std::move(options))
{
    // Unset schedulers fall back to the main one and to the editors' background queue, so the rest
    // of the class uses both without checks.
    if (!options_.main)
        options_.main = rx::mainScheduler();
    if (!options_.editorQueue)
        options_.editorQueue = EditorPageStore::editorBackgroundScheduler();
    connect(&account, &CurrentAccount::accountChanged, this, [this] {
        // A login inserts the account before it sets its values: they are
        // read once that step is over.
        QPointer<JournalRecovery> self(this);
        // Deferred to a later turn of the main scheduler; the QPointer drops the call if this
        // object was destroyed before it ran.
        options_.main->schedule([self] {
            if (self)
                self->accountKnown();
        });
    });
    // An account already logged in at construction starts recovery at once, without waiting for a
    // change.
    accountKnown();
}

QString JournalRecovery::recoveredMessage(const QString &title)
{
    return QStringLiteral("Recovered unsaved changes to %1.").arg(quotedTitle(title));
}

void JournalRecovery::accountKnown()
{
    // A CurrentAccount that has been destroyed reads as logged out.
    const Account *account = account_ ? account_->account().get() : nullptr;
    if (!account) {
        if (!started_)
            return;
        // Logged out: nothing more goes out with that session, and what is
        // left waits in the journal for its account's next login.
        ++round_;
        started_ = false;
        running_ = false;
        waiting_.clear();
        recoveredTitles_.clear();
        session_.reset();
        // Open questions belong to the old account. Each box is disconnected first, so its click
        // can no longer reach answered(), then hidden and deleted later; their entries stay in the
        // journal.
        for (auto &question : std::exchange(questions_, {})) {
            if (!question.box)
                continue;
            question.box->disconnect(this);
            question.box->hide();
            question.box->deleteLater();
        }
        return;
    }
    // While an account stays logged in, further change notifications start nothing new.
    if (started_)
        return;
    started_ = true;
    // A new round makes any answer still in flight for an earlier login fail current() and be
    // dropped.
    ++round_;
    domain_ = account->domain().value_or("");
    authorID_ = account->authorID();
    session_ = PublicationSession{domain_, account->plumewaySid().value_or("")};
    // std::exchange returns the old flag, so only the first login of this run uses the entries
    // found at open; every later login rereads the journal.
    const auto entries = entriesOfAccount(!std::exchange(readAtOpen_, true));
    waiting_.assign(entries.begin(), entries.end());
    next();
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
        // A read that fails leaves the list empty, so nothing is recovered for this login.
        if (auto *found = std::get_if<std::vector<JournalEntry>>(&read))
            entries = std::move(*found);
    }
    // Keeps only the entries typed for this domain and author id.
    std::erase_if(entries, [this](const JournalEntry &entry) {
        return entry.domain != domain_ || entry.authorID != authorID_;
    });
    return entries;
}

void JournalRecovery::next()
{
    // One entry at a time: whatever ends the running entry calls next() again.
    if (running_)
        return;
    if (waiting_.empty()) {
        // Every recovered title is said in one message, one line each, and the list is emptied so
        // nothing is said twice. finished is emitted each time the queue runs dry, so it comes
        // again after a later answer.
        if (!recoveredTitles_.isEmpty() && say_)
            say_(std::exchange(recoveredTitles_, {}).join(QLatin1Char('\n')));
        emit finished();
        return;
    }
    JournalEntry entry = std::move(waiting_.front());
    waiting_.pop_front();
    recover(std::move(entry));
}

void JournalRecovery::recover(JournalEntry entry)
{
    // Never sent for another account, whatever asked for it.
    if (entry.domain != domain_ || entry.authorID != authorID_) {
        next();
        return;
    }
    // Held while this entry's requests are out, so a call to next() meanwhile starts no other
    // entry.
    running_ = true;
    QPointer<JournalRecovery> self(this);
    // The round this work belongs to; each answer is checked against it when it returns.
    const auto round = round_;
    // Set on the editors' queue before the failure is passed on.
    auto unconvertible = std::make_shared<std::optional<Error>>();
    // Each call builds a fresh Single over a copy of the body and runs it on the editors' queue. A
    // conversion error is recorded in unconvertible before it fails the chain, so the error
    // handlers can tell text the service cannot take from a network failure.
    auto convert = [queue = options_.editorQueue, session = *session_, body = entry.body.toStdString(),
                    unconvertible] {
        return rx::Single<std::string>([session, body, unconvertible](rx::Emitter<std::string> down) {
                   auto json = MarkdownTransformer::markdownToJSON(session, body);
                   if (auto *error = std::get_if<Error>(&json)) {
                       *unconvertible = *error;
                       down.error(*error);
                   } else
                       down.success(std::move(std::get<std::string>(json)));
               })
            .subscribeOn(queue);
    };
    // Three paths: a create that was sent but never answered, a post never created, or an existing
    // post to compare with.
    if (entry.postID == -1 && !entry.createSentAt.empty()) {
        // Its create was sent and never answered: the post it made, if it
        // did, gets the text instead of a second post.
        SaveRequest::findCreated(*session_, entry.title.toStdString(), entry.sentDigests)
            .observeOn(options_.main)
            .subscribe(
                [self, entry](std::optional<PlumewayDraftDetails> created) mutable {
                    if (!self)
                        return;
                    // The search is over. The entry goes round again with createSentAt cleared: it
                    // becomes a save to the post found, with that post's version as its base, or a
                    // fresh create when none was found.
                    self->running_ = false;
                    entry.createSentAt.clear();
                    if (created) {
                        entry.postID = created->id;
                        entry.baseUpdatedAt = created->draftUpdatedAt;
                    }
                    self->recover(std::move(entry));
                },
                [self](Error) {
                    // The search failed: the entry stays in the journal.
                    if (self)
                        self->leave();
                });
        return;
    }
    // A new post has nothing on the service to compare with: the text is converted and created
    // from a blank draft of this author.
    if (entry.postID == -1) {
        convert().observeOn(options_.main).subscribe(
            [self, entry, round](std::string json) {
                if (!self || !self->current(round))
                    return;
                auto draft = EditorDraft::blankDraft(self->authorID_);
                draft.draftBody = std::move(json);
                self->send(entry, std::move(draft));
            },
            [self, round, entry, unconvertible](Error) {
                if (!self || !self->current(round))
                    return;
                // Only a recorded conversion error asks the author; any other failure leaves the
                // entry for later.
                if (*unconvertible)
                    self->cannotConvert(entry, **unconvertible);
                else
                    self->leave();
            });
        return;
    }
    using Found = std::pair<PlumewayDraftDetails, std::string>;
    // The service's copy is read on the uplinks' background scheduler, then the text is converted,
    // and both arrive together for checked().
    DraftsUplink::getDraftDetails(*session_, entry.postID)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([convert](PlumewayDraftDetails onService) {
            return convert().map([onService](std::string json) { return Found{onService, std::move(json)}; });
        })
        .observeOn(options_.main)
        .subscribe(
            [self, entry, round](Found found) {
                if (self && self->current(round))
                    self->checked(entry, std::move(found.first), std::move(found.second));
            },
            [self, entry, round, unconvertible](Error error) {
                if (!self || !self->current(round))
                    return;
                self->running_ = false;
                // A conversion error or a 404 each asks the author; any other failure leaves the
                // entry untouched.
                if (*unconvertible)
                    self->cannotConvert(entry, **unconvertible);
                else if (isNotFound(error))
                    self->ask(entry, Reason::postGone);
                else
                    self->leave();
            });
}

void JournalRecovery::checked(JournalEntry entry, PlumewayDraftDetails onService, std::string convertedBody)
{
    // The texts are the same when the bodies are equal as JSON and the title and subtitle match
    // exactly.
    const bool sameTexts = sameDocument(onService.draftBody, convertedBody)
        && onService.draftTitle == entry.title.toStdString() && onService.draftSubtitle == entry.subtitle.toStdString();
    if (sameTexts) {
        // The save reached the service; only its answer was lost.
        journal_->remove(entry.key);
        running_ = false;
        next();
        return;
    }
    // A version this program sent itself (its answer was lost) is not a
    // change made elsewhere.
    if (onService.draftUpdatedAt != entry.baseUpdatedAt && !holdsOneOf(onService, entry.sentDigests)) {
        // For example, a base version of T1 against a service version of T2 that holdsOneOf does
        // not find among the sent digests: the service's copy is newer and is not overwritten.
        running_ = false;
        ask(std::move(entry), Reason::newerOnService);
        return;
    }
    // Otherwise the service's record is kept, fields other than the texts included, and only the
    // title, subtitle and converted body are replaced.
    onService.draftTitle = entry.title.toStdString();
    onService.draftSubtitle = entry.subtitle.toStdString();
    onService.draftBody = std::move(convertedBody);
    send(std::move(entry), std::move(onService));
}

void JournalRecovery::send(JournalEntry entry, PlumewayDraftDetails draft)
{
    running_ = true;
    // The entry's title and subtitle always win over those in draft, including the blank draft of
    // a new post.
    draft.draftTitle = entry.title.toStdString();
    draft.draftSubtitle = entry.subtitle.toStdString();
    QPointer<JournalRecovery> self(this);
    const auto round = round_;
    // Without a session no value comes: nothing is removed or said, and the entry waits.
    SaveRequest::send(session_, std::move(draft))
        .observeOn(options_.main)
        .subscribe(
            [self, entry, round](std::optional<PlumewayDraftDetails> answer) {
                if (!self)
                    return;
                // The service has the text, whoever is logged in now.
                if (answer)
                    self->journal_->remove(entry.key);
                // The rest concerns this login's queue and message, so it stops here for an
                // earlier round.
                if (!self->current(round))
                    return;
                self->running_ = false;
                if (answer)
                    self->recovered(entry);
                self->next();
            },
            [self, round](Error) {
                // A failed save keeps the entry in the journal for the next start.
                if (self && self->current(round))
                    self->leave();
            });
}

void JournalRecovery::recovered(const JournalEntry &entry)
{
    // Collected, not said yet: next() says them all once the queue is empty.
    recoveredTitles_.append(recoveredMessage(entry.title));
}

void JournalRecovery::leave()
{
    // Not sent now (the service cannot be reached): it stays in the journal
    // for the next start.
    running_ = false;
    next();
}

void JournalRecovery::cannotConvert(JournalEntry entry, const Error &error)
{
    running_ = false;
    // The error's message becomes the detail after the colon in the question.
    ask(std::move(entry), Reason::cannotConvert, QString::fromStdString(messageOf(error)));
}

void JournalRecovery::ask(JournalEntry entry, Reason reason, const QString &detail)
{
    const QString title = quotedTitle(entry.title);
    QString why;
    switch (reason) {
    case Reason::cannotConvert:
        why = tr("Unsaved changes to %1 cannot be saved: %2").arg(title, detail);
        break;
    case Reason::postGone:
        why = tr("Unsaved changes to %1 could not be saved: the post is no longer on the service.").arg(title);
        break;
    case Reason::newerOnService:
        why = tr("Unsaved changes to %1 were not saved over it: the post was changed on the service since.")
                  .arg(title);
        break;
    }
    // Each question is stored with its buttons, so answered() can tell which one was clicked and
    // the accessors can show the oldest.
    Question question;
    QMessageBox *box = plainMessageBox(window_, QMessageBox::Warning, why);
    question.box = box;
    // Text the service cannot take would not go into a new post either.
    const bool savable = reason != Reason::cannotConvert;
    box->setInformativeText(
        savable ? tr("Save them as a new post, or copy them to paste them where you want. If you decide later, they "
                     "are kept on this computer.")
                : tr("Copy them to paste them where you want. If you decide later, they are kept on this computer."));
    // Without a Save as New Post button, the box offers only copying or deciding later.
    question.saveAsNew = savable ? box->addButton(tr("Save as New Post"), QMessageBox::AcceptRole) : nullptr;
    question.copy = box->addButton(tr("Copy Text"), QMessageBox::ActionRole);
    question.later = box->addButton(tr("Decide Later"), QMessageBox::RejectRole);
    // Return must not put the text anywhere: the default only keeps it.
    box->setDefaultButton(qobject_cast<QPushButton *>(question.later));
    box->setEscapeButton(question.later);
    // The entry travels in the connection, not in questions_; answered() finds the box again by
    // pointer.
    connect(box, &QMessageBox::buttonClicked, this,
            [this, box, entry = std::move(entry)](QAbstractButton *button) { answered(entry, box, button); });
    questions_.push_back(question);
    showBesideTheWriting(box);
    // The other posts go on meanwhile.
    next();
}

void JournalRecovery::answered(JournalEntry entry, QMessageBox *box, QAbstractButton *button)
{
    // A box missing from the list was taken away at logout, so its click does nothing.
    const auto found = std::ranges::find_if(questions_, [box](const Question &q) { return q.box == box; });
    if (found == questions_.end())
        return;
    const Question question = *found;
    questions_.erase(found);
    // Save as New Post turns the entry into a create for the account now logged in, with no
    // earlier create left to look for.
    if (button && button == question.saveAsNew) {
        entry.postID = -1;
        entry.createSentAt.clear();
        entry.domain = domain_;
        entry.authorID = authorID_;
        // After the one on its way, if any.
        waiting_.push_front(std::move(entry));
        next();
        return;
    }
    if (button && button == question.copy) {
        // Once the text is on the clipboard, the entry is removed from the journal. Decide Later,
        // or any other button, keeps it.
        QGuiApplication::clipboard()->setText(copyableText(entry.title, entry.subtitle, entry.body));
        journal_->remove(entry.key);
    }
    // Moves the queue on, or emits finished again if it is empty.
    next();
}

} // namespace scrivo
