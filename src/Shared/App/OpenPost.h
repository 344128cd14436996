#pragma once

#include "Shared/DraftsPage/EditedPost.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/State/ErrorHandler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace scrivo {

class CurrentAccount;
class ManagedObjectContext;

// The post open in the editor, without its widgets: its store, the post the
// author wants next while its text is still being saved, and the answers to
// the list's deletes of it. The window shows what it holds and follows its
// signals; a post stays open only while someone is logged in.
class OpenPost final : public EditedPost {
    Q_OBJECT
public:
    OpenPost(ManagedObjectContext &context, CurrentAccount &currentAccount, ErrorHandler errors,
             QObject *parent = nullptr);

    // Opens a post (an id) or a new post (none) with a store of its own, in
    // place of the post open so far. A post with text not yet on the service
    // stays until that text is saved; when the save fails it stays open, with
    // its text, and the post asked for is not opened.
    void open(std::optional<std::int64_t> draftID) override;
    // Closes the open post, on the same terms.
    void close();

    // The open post's store; none while no post is open.
    EditorPageStore *store() const { return store_.get(); }
    bool isOpen() const override { return store_ != nullptr; }
    const std::shared_ptr<EditorPageStore> &sharedStore() const { return store_; }
    // The post asked for: an id, or none for a new post.
    std::optional<std::int64_t> draftID() const { return draftID_; }
    // What the stores of posts opened from now on are made with (tests
    // drive the typing pause with it).
    void setEditorOptions(EditorPageStore::Options options) { editorOptions_ = std::move(options); }

    // The list deleted these posts. When the open one is among them, its
    // store saves nothing more over it, and it closes at once when all it
    // holds is on the service, else once the service has deleted it.
    void postsDeleted(const std::vector<std::int64_t> &ids) override;
    // The service's answer to the list's delete of a post.
    void deleteAnswered(std::int64_t id, bool deleted) override;
    // The editor deleted its post on the service.
    void deletedInEditor();

    std::optional<std::int64_t> markedPost() const override;
    std::optional<std::int64_t> followedPost() const override;

private:
    // What is to be open: a post (an id, or none for a new post) or nothing.
    struct Wish {
        bool post = false;
        std::optional<std::int64_t> draftID;
    };
    void replace(Wish next);
    void show(const Wish &wish);

    ManagedObjectContext &context_;
    CurrentAccount &currentAccount_;
    ErrorHandler errors_;
    EditorPageStore::Options editorOptions_;
    std::shared_ptr<EditorPageStore> store_;
    std::optional<std::int64_t> draftID_;
    // What to open once the open post's text is saved; none while nothing waits.
    std::optional<Wish> waiting_;
    // Post id → what takes the service's answer to its delete from the list.
    std::map<std::int64_t, std::function<void(bool deleted)>> deletionAnswers_;
};

} // namespace scrivo
