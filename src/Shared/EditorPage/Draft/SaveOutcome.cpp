/*
 * Pure rules for judging a save: the retry backoff, a wait the service asked for, a failure's
 * words and whether it is final, whether an answer matches what was sent, and whether the
 * service's version came from elsewhere. None keeps state, so each can be called alone, in any
 * order.
 */
#include "Shared/EditorPage/Draft/SaveOutcome.h"

#include "Shared/State/RequestFailureWords.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <charconv>

namespace scrivo {

namespace {

constexpr std::chrono::seconds firstRetry{3};
constexpr std::chrono::seconds longestRetry{60};
constexpr std::chrono::seconds longestAskedWait{600};

QString tr(const char *text) { return QCoreApplication::translate("SaveOutcome", text); }

} // namespace

std::chrono::seconds retryDelay(int failuresInARow)
{
    std::chrono::seconds delay = firstRetry;
    // With 4 failures in a row: 3 s doubled three times is 24 s; from 6 failures on the loop stops
    // at 96 s and min gives 60 s.
    for (int i = 1; i < failuresInARow && delay < longestRetry; ++i)
        delay *= 2;
    return std::min(delay, longestRetry);
}

std::optional<std::chrono::seconds> askedRetryWait(const Error &error)
{
    const auto *own = std::get_if<ScrivoError>(&error);
    if (!own || !own->retryAfter)
        return std::nullopt;
    // A service that asks for hours would leave the text unsaved that long.
    return std::clamp(*own->retryAfter, std::chrono::seconds(1), longestAskedWait);
}

SaveFailure judgeSaveFailure(const Error &error, bool conversionFailed, bool refusedBefore)
{
    const QString detail = QString::fromStdString(messageOf(error));
    // Failed conversion is final whatever the error: the same text would fail again.
    if (conversionFailed)
        return {true, tr("The text is past what a post can hold (%1).").arg(detail)};
    const auto status = httpStatusOf(error);
    if (!status) {
        if (const auto *platform = std::get_if<PlatformError>(&error)) {
            // The service answered, but not with what a save answers.
            if (platform->domain == "json")
                return {false, tr("The service answered with something this program could not read.")};
            return {false, RequestFailureWords::noConnection(detail)};
        }
        return {false, detail};
    }
    if (*status == 404)
        return {true, tr("The service no longer has this post (404).")};
    // A first 401 or 403 may be tried again; refusedBefore makes a repeat final.
    if (*status == 401 || *status == 403)
        return {refusedBefore, tr("The service refused the save (%1); the session may have ended.").arg(*status)};
    if (*status >= 500)
        return {false, RequestFailureWords::serviceFailed(*status)};
    return {false, tr("The service refused the save (%1).").arg(*status)};
}

AnswerCheck checkSaveAnswer(const PlumewayDraftDetails &sent, std::int64_t heldID, const PlumewayDraftDetails &answer)
{
    // An id of -1 marks a create; any other id is an update whose answer must carry the same id.
    if (sent.id != -1) {
        if (answer.id != sent.id)
            return {false, tr("The service answered with another post (%1) instead of this one.").arg(answer.id)};
        return {};
    }
    // heldID not -1 means a create's answer was already taken, so a further one is refused.
    if (heldID != -1)
        return {false, tr("The service answered a second time that the post was created (%1).").arg(answer.id)};
    if (answer.id <= 0 || answer.draftTitle != sent.draftTitle || answer.draftSubtitle != sent.draftSubtitle)
        return {false, tr("The service answered the new post with another post (%1).").arg(answer.id)};
    return {};
}

bool writtenElsewhere(const std::string &serviceUpdatedAt, const std::vector<std::string> &seenVersions)
{
    if (serviceUpdatedAt.empty())
        return false;
    return std::ranges::find(seenVersions, serviceUpdatedAt) == seenVersions.end();
}

QString copyableText(const QString &title, const QString &subtitle, const QString &markdown)
{
    QStringList parts;
    for (const QString &part : {title, subtitle, markdown})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace scrivo
