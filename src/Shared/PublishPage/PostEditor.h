#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QString>

#include <functional>
#include <optional>

namespace scrivo {

// What the publish sheet needs of the editor that has the post open: the
// post as the editor holds it, the write before a publish made through the
// editor's own saves, and the service's record handed back after a publish,
// so that the editor's next automatic save keeps what the sheet chose.
// Main thread only.
class PostEditor {
public:
    virtual ~PostEditor() = default;

    virtual const PlumewayDraftDetails &draftDetails() const = 0;
    // Takes the sheet's settings (`chosen`) and writes the post as the editor
    // then holds it, the way the editor saves typed text: the version on the
    // service is read right before the write, and one this editor never saw
    // stops it (whySavingStopped() says so). `done` gets whether the service
    // has it all.
    virtual void saveWithSettings(const PlumewayDraftDetails &chosen, std::function<void(bool saved)> done) = 0;
    // Why the editor saves nothing now and nothing may be sent over the post
    // (it was changed elsewhere, refused, not opened); none while it saves.
    virtual std::optional<QString> whySavingStopped() const = 0;
    // The service's record of the post after it was changed from the sheet.
    virtual void takeServiceDetails(const PlumewayDraftDetails &record) = 0;
};

} // namespace scrivo
