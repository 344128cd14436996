#include "Shared/EditorPage/Draft/DraftRecorder.h"

#include <utility>

namespace scrivo {

DraftRecorder::DraftRecorder(std::shared_ptr<DraftJournal> journal, std::string domain, std::int64_t authorID,
                             std::string key)
    : journal_(std::move(journal)), domain_(std::move(domain)), authorID_(authorID), key_(std::move(key))
{
}

DraftRecorder::~DraftRecorder()
{
    if (handed_)
        journal_->release(key_);
}

void DraftRecorder::record(const PlumewayDraftDetails &details, const QString &markdown, bool unsent,
                           const std::string &savedUpdatedAt, const Sent &sent)
{
    JournalEntry entry{key_, domain_, authorID_, details.id, QString::fromStdString(details.draftTitle),
                       QString::fromStdString(details.draftSubtitle), QString(), savedUpdatedAt,
                       sent.digests, sent.createSentAt};
    if (!unsent) {
        if (std::exchange(unsent_, false)) {
            journal_->settle(key_);
        } else if (!textHanded_) {
            // What the service holds (a post just opened) goes to the journal
            // now, settled: the first change after it is then an edit, kept
            // as soon as any other, not a whole copy of a long post written
            // only once that change has come.
            entry.body = markdown;
            journal_->put(std::move(entry));
            journal_->settle(key_);
            textHanded_ = true;
            handed_ = true;
        }
        return;
    }
    if (textHanded_) {
        journal_->update(std::move(entry));
    } else {
        entry.body = markdown;
        journal_->put(std::move(entry));
        textHanded_ = true;
    }
    unsent_ = true;
    handed_ = true;
}

void DraftRecorder::changed(const TextChange &change)
{
    if (textHanded_)
        journal_->change(key_, change);
}

void DraftRecorder::settle()
{
    unsent_ = false;
    textHanded_ = false;
    if (!std::exchange(handed_, false))
        return;
    journal_->remove(key_);
}

} // namespace scrivo
