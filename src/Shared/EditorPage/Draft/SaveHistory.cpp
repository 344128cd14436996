/*
 * Keeps in known_ what an editor knows of its post's saves: versions seen, digests of texts sent
 * (at most sentRemembered, oldest dropped first) and creates not yet answered; known() hands a
 * copy to the check before a save. The attempt counters track whether a save that ended late may
 * have written over a newer one.
 */
#include "Shared/EditorPage/Draft/SaveHistory.h"

#include <QDateTime>

#include <algorithm>

namespace scrivo {

void SaveHistory::seen(const std::string &updatedAt)
{
    auto &versions = known_.seenVersions;
    if (!updatedAt.empty() && std::ranges::find(versions, updatedAt) == versions.end())
        versions.push_back(updatedAt);
}

void SaveHistory::sending(const std::string &digest, bool create, const std::string &title,
                          const std::optional<std::vector<std::int64_t>> &listedBefore)
{
    auto &digests = known_.sentDigests;
    // Erasing before pushing moves a resent digest to the newest end, so it is the last to drop
    // off.
    std::erase(digests, digest);
    digests.push_back(digest);
    if (digests.size() > sentRemembered)
        digests.erase(digests.begin());
    auto &creates = known_.creates;
    // Only a create sent while none is unanswered counts as the first; it alone records the send
    // time and the posts listed before, while later creates only add their title and digest.
    firstCreateLast_ = create && !creates.unanswered();
    if (firstCreateLast_) {
        creates.sentAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        creates.listedBefore = listedBefore;
    }
    if (create)
        creates.sending(title, digest);
}

void SaveHistory::madeNothing()
{
    if (firstCreateLast_)
        known_.creates = {};
    firstCreateLast_ = false;
}

void SaveHistory::remember(const std::vector<std::string> &digests, const std::string &creates)
{
    auto &sent = known_.sentDigests;
    for (const auto &digest : digests)
        if (std::ranges::find(sent, digest) == sent.end())
            sent.push_back(digest);
    while (sent.size() > sentRemembered)
        sent.erase(sent.begin());
    // An unanswered create this run already knows of wins over the journal's text.
    if (!known_.creates.unanswered()) {
        known_.creates = SentCreates::fromText(creates);
        // Text kept by an earlier version names no texts of its creates:
        // whatever it sent may be what one of them carried.
        if (known_.creates.unanswered() && known_.creates.texts.empty())
            known_.creates.texts = sent;
    }
}

SaveRequest::Known SaveHistory::known(bool create) const
{
    return {known_.seenVersions, known_.sentDigests, create ? known_.creates : SentCreates{}};
}

void SaveHistory::confirmed(std::uint64_t attempt)
{
    confirmedAttempt_ = attempt;
    // Doubt ends only for a save started after doubtSince_: with doubt raised at latest 5,
    // confirming 5 keeps it and confirming 6 ends it.
    if (attempt > doubtSince_)
        inDoubt_ = false;
}

bool SaveHistory::lateWriteMayHaveLanded(std::uint64_t attempt, std::uint64_t latest)
{
    if (confirmedAttempt_ <= attempt)
        return false;
    inDoubt_ = true;
    doubtSince_ = latest;
    return true;
}

void SaveHistory::forget()
{
    known_ = {};
    inDoubt_ = false;
}

} // namespace scrivo
