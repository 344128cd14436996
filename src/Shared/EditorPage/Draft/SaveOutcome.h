#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/ServiceCall.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// The rules that judge a save's outcome, as pure functions over plain values:
// how long to wait before trying again, why a save failed in the author's
// words, whether an answer belongs to what was sent, and whether the service
// holds a version of the post that this editor neither wrote nor read.

// The wait before the next try after `failuresInARow` failed saves (1 for the
// first): 3 s, doubled for each further failure, at most 60 s.
std::chrono::seconds retryDelay(int failuresInARow);

// The wait the service asked for before the next try (Retry-After on a busy
// or unavailable answer), within a second and ten minutes; none when it asked
// for none.
std::optional<std::chrono::seconds> askedRetryWait(const Error &error);

// Why a save did not reach the service, in words, and whether trying again
// can help. A post is refused for good when the service no longer has it
// (404), when it refuses the session again after a first refusal (403), and
// when the text is past what a post can hold.
struct SaveFailure {
    bool forGood = false;
    QString reason;
};
SaveFailure judgeSaveFailure(const Error &error, bool conversionFailed, bool refusedBefore);

// Whether the service's answer to a save is the post that was sent: a save's
// answer carries the post's own id; a create's answer is a new post with the
// title and subtitle that were sent, and is taken once: after the editor has
// its post, another create's answer is refused.
struct AnswerCheck {
    bool accepted = true;
    QString reason; // why it was refused
};
AnswerCheck checkSaveAnswer(const PlumewayDraftDetails &sent, std::int64_t heldID,
                            const PlumewayDraftDetails &answer);

// True when the service holds a version of the post that this editor did not
// write or read: its time of last update is none of those this editor has
// seen. A service that gives no time tells nothing.
bool writtenElsewhere(const std::string &serviceUpdatedAt, const std::vector<std::string> &seenVersions);

// The text that "copy" puts on the clipboard: title, subtitle and body, each
// present one on its own, separated by a blank line.
QString copyableText(const QString &title, const QString &subtitle, const QString &markdown);

} // namespace scrivo
