/*
 * Reads a post from the service and turns its stored JSON document into Markdown for the editor.
 * request fetches on the uplink's background scheduler and converts on the given queue. read
 * delivers the result on the main scheduler, keeps the loading flag raised while the request runs,
 * and remembers which post and syntax were opened, so that takeFailed can hand them back for
 * another try after a failure.
 */
#include "Shared/EditorPage/DraftLoader.h"

#include "Shared/State/ChangeFlag.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/DraftsUplink.h"

#include <utility>

namespace scrivo {

rx::Single<DraftLoader::Loaded> DraftLoader::request(PublicationSession session, std::int64_t id,
                                                     MarkdownSyntax syntax, rx::SchedulerPtr queue)
{
    // Fetching runs on the uplink's scheduler; the flatMap moves the conversion onto `queue`, off
    // the main thread.
    return DraftsUplink::getDraftDetails(session, id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([queue = std::move(queue), syntax](PlumewayDraftDetails details) {
            return rx::Single<Loaded>([details = std::move(details), syntax](rx::Emitter<Loaded> down) {
                       // A post stored with no body at all is an empty post.
                       if (details.draftBody.empty()) {
                           down.success(Loaded{details, QString()});
                           return;
                       }
                       // The conversion yields either Markdown text or an Error; an Error fails
                       // the whole Single instead of giving the editor empty text.
                       auto markdown = MarkdownTransformer::jsonToMarkdown(details.draftBody, syntax);
                       if (auto *error = std::get_if<Error>(&markdown)) {
                           down.error(*error);
                           return;
                       }
                       down.success(Loaded{details, QString::fromStdString(std::get<std::string>(markdown))});
                   })
                .subscribeOn(queue);
        });
}

DraftLoader::DraftLoader(rx::SchedulerPtr queue, rx::SchedulerPtr main)
    : queue_(std::move(queue)), main_(std::move(main))
{
}

void DraftLoader::read(const PublicationSession &session, std::int64_t id, MarkdownSyntax syntax,
                       std::function<void(Loaded)> loaded, std::function<void(const Error &)> failed)
{
    // Remembered before the request starts, so a retry after a failure reads the same post with
    // the same syntax.
    opened_ = Opening{id, syntax};
    // Set at once, not posted: the editor is read-only from this moment on.
    setLoading(true);
    // The handlers keep the draft, and with it this loader, alive.
    request(session, id, syntax, queue_)
        .observeOn(main_)
        .subscribe(
            [this, loaded = std::move(loaded)](Loaded result) {
                // The result is handed on before the flag drops, so when the listener hears that
                // loading ended, the text is already in place.
                loaded(std::move(result));
                setLoading(false);
            },
            [this, failed = std::move(failed)](Error error) {
                failed(error);
                setLoading(false);
            });
}

std::optional<DraftLoader::Opening> DraftLoader::takeFailed()
{
    // Nothing comes back unless both a failure and an opened post are recorded. The failure is
    // cleared, so a second call returns nothing until another read fails.
    if (!failure_ || !opened_)
        return std::nullopt;
    failure_.reset();
    return opened_;
}

void DraftLoader::setLoading(bool loading)
{
    // The listener, when one is set, is told the new value; without a listener, only the flag
    // changes.
    changeFlag(loading_, loading, [this](bool now) {
        if (listener_)
            listener_(now);
    });
}

} // namespace scrivo
