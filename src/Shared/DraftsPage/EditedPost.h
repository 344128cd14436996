#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

namespace scrivo {

// The post open in the editor, as the list of posts sees it: the list asks
// for posts through it, says which ones it deleted, and marks and refreshes
// rows as it changes. The window's owner of the open post implements it, so
// the list knows nothing of the editor's side of the window.
class EditedPost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens a post (an id) or a new post (none) in place of the open one.
    virtual void open(std::optional<std::int64_t> draftID) = 0;
    // The list deleted these posts (their deletes are under way).
    virtual void postsDeleted(const std::vector<std::int64_t> &ids) = 0;
    // The service's answer to the list's delete of a post.
    virtual void deleteAnswered(std::int64_t id, bool deleted) = 0;
    // Whether a post is open at all.
    virtual bool isOpen() const = 0;
    // The post the list marks as open: the one shown, or the one asked for
    // while it is still on its way; none while no post is open.
    virtual std::optional<std::int64_t> markedPost() const = 0;
    // The post the list follows after a change on the service: the one
    // shown once it has an id, none while another post waits for its save.
    virtual std::optional<std::int64_t> followedPost() const = 0;

signals:
    // A post was opened.
    void opened();
    // No post is open any more.
    void closed();
    // The open post stays, in place of the one asked for.
    void kept();
    // The open post changed on the service (it was deleted or published):
    // lists of posts may want to read them again.
    void postChanged();
    // The open post was saved: `record` is the service's answer.
    void postSaved(const PlumewayDraftDetails &record);
};

} // namespace scrivo
