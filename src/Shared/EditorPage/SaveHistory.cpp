/*
 * Keeps what one draft's saves know: the service versions seen, the digests of texts sent (newest
 * last, at most sentRemembered), and when a create was first sent. It also keeps which attempt the
 * service confirmed last, to tell when a late write may have landed.
 */
#include "Shared/EditorPage/SaveHistory.h"

#include <QDateTime>

#include <algorithm>

namespace scrivo {

void SaveHistory::seen(const std::string &updatedAt)
{
    auto &versions = known_.seenVersions;
    if (!updatedAt.empty() && std::ranges::find(versions, updatedAt) == versions.end())
        versions.push_back(updatedAt);
}

void SaveHistory::sending(const std::string &digest, bool create)
{
    auto &digests = known_.sentDigests;
    std::erase(digests, digest);
    digests.push_back(digest);
    // Moving the digest to the end makes the oldest one the one dropped.
    if (digests.size() > sentRemembered)
        digests.erase(digests.begin());
    // Only the first create is timestamped; madeNothing undoes that stamp when that create made no
    // post.
    firstCreateLast_ = create && known_.createSentAt.empty();
    if (firstCreateLast_)
        known_.createSentAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

void SaveHistory::madeNothing()
{
    if (firstCreateLast_)
        known_.createSentAt.clear();
    firstCreateLast_ = false;
}

void SaveHistory::remember(const std::vector<std::string> &digests, const std::string &createSentAt)
{
    auto &sent = known_.sentDigests;
    for (const auto &digest : digests)
        if (std::ranges::find(sent, digest) == sent.end())
            sent.push_back(digest);
    while (sent.size() > sentRemembered)
        sent.erase(sent.begin());
    if (known_.createSentAt.empty())
        known_.createSentAt = createSentAt;
}

SaveRequest::Known SaveHistory::known(bool create) const
{
    return {known_.seenVersions, known_.sentDigests, create ? known_.createSentAt : std::string()};
}

void SaveHistory::confirmed(std::uint64_t attempt)
{
    confirmedAttempt_ = attempt;
    if (attempt > doubtSince_)
        inDoubt_ = false;
}

bool SaveHistory::lateWriteMayHaveLanded(std::uint64_t attempt, std::uint64_t latest)
{
    // Only an attempt confirmed later can be overwritten. For example, attempt 3 answering late
    // after 4 was confirmed, with 5 the latest, puts the history in doubt, and only confirming 6
    // clears it.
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
