#include "Shared/EditorPage/Draft/DraftOpening.h"

#include "Shared/EditorPage/Draft/SaveOutcome.h"
#include "Uplinks/Conversion/DocumentLimits.h"

#include <QCoreApplication>

#include <utility>

namespace scrivo {

DraftOpening::DraftOpening(rx::SchedulerPtr queue, rx::SchedulerPtr main, rx::SchedulerPtr timers, rx::Duration limit,
                           DraftSaving &saving, std::shared_ptr<DraftAutosave> autosave, DraftState &draft)
    : loader_(std::move(queue), std::move(main), std::move(timers), limit),
      saving_(saving),
      autosave_(std::move(autosave)),
      draft_(draft)
{
    loader_.setListener([this](bool loading) { emit loadingChanged(loading); });
}

void DraftOpening::recover(std::optional<Recovered> over)
{
    recovered_ = true;
    overPost_ = std::move(over);
}

void DraftOpening::read(const std::optional<PublicationSession> &session, std::int64_t id, MarkdownSyntax syntax,
                        std::shared_ptr<const void> owner)
{
    if (!session)
        return;
    loader_.read(
        *session, id, syntax,
        [this, owner](DraftLoader::Loaded result) { loaded(std::move(result.details), result.markdown); },
        [this, owner](const Error &error) { failed(error); });
}

DraftChanges DraftOpening::retry(const std::optional<PublicationSession> &session, std::shared_ptr<const void> owner)
{
    // Logged out: nothing can be read, and the reason stays on screen.
    if (!session)
        return {};
    const auto again = loader_.takeFailed();
    if (!again)
        return {};
    read(session, again->id, again->syntax, std::move(owner));
    return DraftChanges::statusOnly();
}

void DraftOpening::failed(const Error &error)
{
    // Recovered text whose post the service will not give (it is gone)
    // waits for the author's choice, as a refused save does.
    if (overPost_) {
        const SaveFailure failure = judgeSaveFailure(error, false, false);
        if (failure.forGood) {
            emit changed(saving_.refuse(failure.reason));
            return;
        }
    }
    // Nothing typed now could go anywhere but into a new post the author did
    // not ask for: the editor stays read-only, and its bar says why with a
    // way to try again. No alert: one would stand over that bar and take its
    // button's clicks. A post too long to be opened is said as it stands,
    // without that way: it would fail the same.
    if (DocumentLimits::isTooLongToOpen(error)) {
        loader_.openFailed(QString::fromStdString(messageOf(error)), true);
        emit changed(DraftChanges::statusOnly());
        return;
    }
    loader_.openFailed(QCoreApplication::translate("DraftOpening", "The post could not be opened: %1")
                           .arg(QString::fromStdString(messageOf(error))));
    emit changed(DraftChanges::statusOnly());
}

bool DraftOpening::loadedBodyShownOtherwise(const GapText &held, const QString &shown)
{
    const auto body = std::exchange(loadedBody_, std::nullopt);
    return body && held.equals(*body) && shown != *body;
}

void DraftOpening::loaded(PlumewayDraftDetails details, const QString &text)
{
    auto recovered = std::exchange(overPost_, std::nullopt);
    // The draft takes its text before the saving side learns what the
    // service holds, which is then compared with that text once.
    DraftChanges taken = draft_.replaceText(recovered ? std::move(recovered->markdown) : text);
    saving_.loaded(details, text, recovered.has_value());
    if (recovered) {
        // The text an earlier run left goes over the post as the author's
        // change. The version read now is not one this text was based on:
        // the save's check finds out whether it is this program's own.
        details.draftTitle = std::move(recovered->title);
        details.draftSubtitle = std::move(recovered->subtitle);
    } else {
        loadedBody_ = text;
    }
    taken |= draft_.replaceDetails(std::move(details));
    // The first body reaches the text area through the stream; a later one
    // replaces what it shows.
    taken.shown = std::exchange(everLoaded_, true);
    emit changed(taken);
    if (recovered_ && saving_.differsFromSaved())
        autosave_->changedNow();
    // After the author took the service's version, saving goes on from it.
    if (!saving_.conflict())
        autosave_->resume(DraftAutosave::Suspension::conflict);
    emit changed(DraftChanges::statusOnly());
}

} // namespace scrivo
