#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"
#include "TextSettings/MarkdownSyntax.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace scrivo {

// Opens a post in the editor: its details are read, then its body becomes
// Markdown on the editors' queue, as a save's text becomes the service's
// document (a long post must not hold up the window). The body is converted
// before anything is taken: one the editor cannot show must not be replaced
// by an empty one at the next save. An answer held back by the service (or
// a network that takes the request and says nothing) does not keep the
// editor at "Loading" for the transport's own limit: past `limit` the post
// counts as not opened, as a save counts as failed past the same limit, and
// what comes later is dropped. Holds the loading flag and, for a post that
// could not be opened, why, and which post to read again.
// Main thread only, as the draft that holds it.
class DraftLoader {
public:
    struct Loaded {
        PlumewayDraftDetails details;
        QString markdown;
    };

    // The details and Markdown of the post `id`, converted on `queue`.
    // Nothing is sent before it is subscribed.
    static rx::Single<Loaded> request(PublicationSession session, std::int64_t id, MarkdownSyntax syntax,
                                      rx::SchedulerPtr queue);

    // `timers` times `limit`; it runs its work on the main thread.
    DraftLoader(rx::SchedulerPtr queue, rx::SchedulerPtr main, rx::SchedulerPtr timers, rx::Duration limit);

    // Told each change of the loading flag.
    void setListener(std::function<void(bool loading)> listener) { listener_ = std::move(listener); }
    bool isLoading() const { return loading_; }
    // Reads the post `id` and hands what came to `loaded`, or the error to
    // `failed`, on the main thread, once: an answer that has not come within
    // the limit fails the read. The flag is on at once (the editor is
    // read-only from this moment) until the handler has returned.
    void read(const PublicationSession &session, std::int64_t id, MarkdownSyntax syntax,
              std::function<void(Loaded)> loaded, std::function<void(const Error &)> failed);

    // The post could not be opened, for this reason; `forGood`: reading it
    // again cannot help (it is too long to be opened here).
    void openFailed(QString reason, bool forGood = false)
    {
        failure_ = std::move(reason);
        forGood_ = forGood;
    }
    // Why the last post read could not be opened; none once it was.
    const std::optional<QString> &failure() const { return failure_; }
    bool failedForGood() const { return failure_ && forGood_; }
    // The post that could not be opened, to be read again (its failure is
    // forgotten); none when there is none, or when it failed for good.
    struct Opening {
        std::int64_t id;
        MarkdownSyntax syntax;
    };
    std::optional<Opening> takeFailed();

private:
    void setLoading(bool loading);

    rx::SchedulerPtr queue_;
    rx::SchedulerPtr main_;
    rx::SchedulerPtr timers_;
    rx::Duration limit_;
    std::function<void(bool)> listener_;
    bool loading_ = false;
    std::optional<Opening> opened_;
    std::optional<QString> failure_;
    bool forGood_ = false;
};

} // namespace scrivo
