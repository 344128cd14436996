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

void DraftRecorder::record(const PlumewayDraftDetails &details, const GapText &markdown, bool unsent,
                           const std::string &savedUpdatedAt, const Sent &sent)
{
    if (!unsent && std::exchange(unsent_, false)) {
        journal_->settle(key_);
        return;
    }
    if (!unsent && textHanded_)
        return;
    JournalEntry entry{key_, domain_, authorID_, details.id, QString::fromStdString(details.draftTitle),
                       QString::fromStdString(details.draftSubtitle), QString(), savedUpdatedAt,
                       sent.digests, sent.createSentAt};
    if (textHanded_) {
        journal_->update(std::move(entry));
    } else {
        entry.body = markdown.text();
        journal_->put(std::move(entry));
        textHanded_ = true;
    }
    handed_ = true;
    if (unsent)
        unsent_ = true;
    else
        // What the service holds (a post just opened) is in the journal now,
        // settled: the first change after it is then an edit, kept as soon as
        // any other, not a whole copy of a long post written only once that
        // change has come.
        journal_->settle(key_);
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
