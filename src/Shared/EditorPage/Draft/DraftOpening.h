#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"
#include "Shared/EditorPage/Draft/DraftLoader.h"
#include "Shared/EditorPage/Draft/DraftSaving.h"
#include "Shared/EditorPage/Draft/DraftState.h"
#include "TextSettings/MarkdownSyntax.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/Transport/PublicationSession.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace scrivo {

// Opening an editor's post: what DraftLoader reads becomes the draft's text
// and the saved side of it, and the text area is given it. Text an earlier
// run left in the journal (recovered) goes over the post once it is read, as
// the author's change; a recovered post the service no longer gives waits for
// the author's choice as a refused save does, and any other post that could
// not be opened leaves the editor read-only until it is read again.
// Owned by its draft, main thread only; a read under way keeps the draft (the
// `owner` it was started with) alive until it ends.
class DraftOpening final : public QObject {
    Q_OBJECT
public:
    // The text an earlier run left for the post.
    struct Recovered {
        std::string title;
        std::string subtitle;
        QString markdown;
    };

    // `timers` and `limit` bound each read (DraftLoader). `draft`: the
    // draft's state, which outlives this.
    DraftOpening(rx::SchedulerPtr queue, rx::SchedulerPtr main, rx::SchedulerPtr timers, rx::Duration limit,
                 DraftSaving &saving, std::shared_ptr<DraftAutosave> autosave, DraftState &draft);

    bool isLoading() const { return loader_.isLoading(); }
    // Why the post could not be opened; none once it was.
    const std::optional<QString> &failure() const { return loader_.failure(); }
    // Reading the post again cannot help: it is too long to be opened here.
    bool failedForGood() const { return loader_.failedForGood(); }

    // The draft holds text an earlier run left, from now on; `over`: the
    // text goes over its post once that is read (none: a new post).
    void recover(std::optional<Recovered> over);
    bool isRecovered() const { return recovered_; }
    // Recovered text still waits for its post to be read.
    bool waitsForPost() const { return overPost_.has_value(); }
    // The draft's text becomes a post of its own: nothing goes over another.
    void dropRecovered() { overPost_.reset(); }

    void read(const std::optional<PublicationSession> &session, std::int64_t id, MarkdownSyntax syntax,
              std::shared_ptr<const void> owner);
    // Reads again the post that could not be opened.
    DraftChanges retry(const std::optional<PublicationSession> &session, std::shared_ptr<const void> owner);
    // The text area showed the body just loaded as `shown`, while the draft
    // holds `held`: true when the draft still holds the body as loaded and
    // it was shown otherwise (some line separators became line breaks).
    // Asked once per load.
    bool loadedBodyShownOtherwise(const GapText &held, const QString &shown);

signals:
    // What a read changed when it ended: the post read becomes the draft's
    // details and text (the text area is given it), or why it could not be
    // opened.
    void changed(const DraftChanges &changes);
    void loadingChanged(bool loading);

private:
    void loaded(PlumewayDraftDetails details, const QString &text);
    void failed(const Error &error);

    DraftLoader loader_;
    DraftSaving &saving_;
    std::shared_ptr<DraftAutosave> autosave_;
    DraftState &draft_;
    std::optional<QString> loadedBody_;
    bool everLoaded_ = false;
    bool recovered_ = false;
    std::optional<Recovered> overPost_;
};

} // namespace scrivo
