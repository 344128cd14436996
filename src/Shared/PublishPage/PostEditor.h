#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QString>

#include <functional>
#include <optional>

namespace scrivo {

// What the publish sheet needs of the editor that has the post open: the
// post as the editor holds it, its pending text saved before a publish, and
// the service's record handed back after one, so that the editor's next
// automatic save keeps what the sheet chose. Main thread only.
class PostEditor {
public:
    virtual ~PostEditor() = default;

    virtual const PlumewayDraftDetails &draftDetails() const = 0;
    // Saves what is pending now; `done` gets whether the service has it all.
    virtual void savePendingNow(std::function<void(bool saved)> done) = 0;
    // Why the editor saves nothing now and nothing may be sent over the post
    // (it was changed elsewhere, refused, not opened); none while it saves.
    virtual std::optional<QString> whySavingStopped() const = 0;
    // The service's record of the post after it was changed from the sheet.
    virtual void takeServiceDetails(const PlumewayDraftDetails &record) = 0;
};

} // namespace scrivo
