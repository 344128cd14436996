#include "Shared/EditorPage/Draft/DraftLoader.h"

#include "Shared/State/ChangeFlag.h"
#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/DraftsUplink.h"
#include "Uplinks/Transport/TransportFailure.h"

#include <QCoreApplication>

#include <utility>
#include <variant>

namespace scrivo {

namespace {

// An answer past the transport's cap is a post past the largest one: the
// cap is above the answer to any post within the bounds.
Error asReadFailure(Error error)
{
    if (isAnswerTooLarge(error))
        return DocumentLimits::tooLong(DocumentLimits::Step::opening, {HttpTransport::answerCap(), true});
    return error;
}

} // namespace

rx::Single<DraftLoader::Loaded> DraftLoader::request(PublicationSession session, std::int64_t id,
                                                     MarkdownSyntax syntax, rx::SchedulerPtr queue)
{
    return DraftsUplink::getDraftDetails(session, id)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .flatMap([queue = std::move(queue), syntax](PlumewayDraftDetails details) {
            return rx::Single<Loaded>([details = std::move(details), syntax](rx::Emitter<Loaded> down) {
                       // A post stored with no body at all is an empty post.
                       if (details.draftBody.empty()) {
                           down.success(Loaded{details, QString()});
                           return;
                       }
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

DraftLoader::DraftLoader(rx::SchedulerPtr queue, rx::SchedulerPtr main, rx::SchedulerPtr timers, rx::Duration limit)
    : queue_(std::move(queue)), main_(std::move(main)), timers_(std::move(timers)), limit_(limit)
{
}

void DraftLoader::read(const PublicationSession &session, std::int64_t id, MarkdownSyntax syntax,
                       std::function<void(Loaded)> loaded, std::function<void(const Error &)> failed)
{
    opened_ = Opening{id, syntax};
    // Set at once, not posted: the editor is read-only from this moment on.
    setLoading(true);
    // Ended once, by the answer or by the limit, whichever comes first. The
    // handlers keep the draft, and with it this loader, alive until then;
    // the request and the timer keep only this.
    using Outcome = std::variant<Loaded, Error>;
    auto end = std::make_shared<std::function<void(Outcome)>>(
        [this, loaded = std::move(loaded), failed = std::move(failed)](Outcome outcome) {
            if (auto *result = std::get_if<Loaded>(&outcome))
                loaded(std::move(*result));
            else
                failed(std::get<Error>(outcome));
            setLoading(false);
        });
    auto endOnce = [end](Outcome outcome) {
        if (!*end)
            return;
        auto handler = std::exchange(*end, nullptr);
        handler(std::move(outcome));
    };
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
    timers_->scheduleAfter(limit_, [endOnce, seconds] {
        endOnce(ScrivoError{QCoreApplication::translate("DraftLoader", "The service did not answer within %1 seconds.")
                                .arg(seconds)
                                .toStdString()});
    });
    request(session, id, syntax, queue_)
        .observeOn(main_)
        .subscribe([endOnce](Loaded result) { endOnce(std::move(result)); },
                   [endOnce](Error error) { endOnce(asReadFailure(std::move(error))); });
}

std::optional<DraftLoader::Opening> DraftLoader::takeFailed()
{
    if (!failure_ || !opened_ || forGood_)
        return std::nullopt;
    failure_.reset();
    return opened_;
}

void DraftLoader::setLoading(bool loading)
{
    changeFlag(loading_, loading, [this](bool now) {
        if (listener_)
            listener_(now);
    });
}

} // namespace scrivo
