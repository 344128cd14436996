#include "Shared/App/OpenPost.h"

#include "Shared/State/CurrentAccount.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace scrivo {

OpenPost::OpenPost(ManagedObjectContext &context, CurrentAccount &currentAccount, ErrorHandler errors,
                   QObject *parent)
    : EditedPost(parent), context_(context), currentAccount_(currentAccount), errors_(std::move(errors))
{
    // A post stays open only while someone is logged in (its text is saved
    // before it goes).
    connect(&currentAccount_, &CurrentAccount::loggedInChanged, this, [this] {
        if (!currentAccount_.loggedIn())
            close();
    });
}

void OpenPost::open(std::optional<std::int64_t> draftID) { replace({true, draftID}); }

void OpenPost::close() { replace({false, std::nullopt}); }

std::optional<std::int64_t> OpenPost::markedPost() const
{
    if (!store_)
        return std::nullopt;
    const std::int64_t shown = store_->draftDetails().id;
    return shown >= 0 ? std::optional(shown) : draftID_;
}

std::optional<std::int64_t> OpenPost::followedPost() const
{
    // While another post waits for this one's save, the list marks that one already.
    const std::int64_t id = store_ && !waiting_ ? store_->draftDetails().id : -1;
    return id >= 0 ? std::optional(id) : std::nullopt;
}

void OpenPost::postsDeleted(const std::vector<std::int64_t> &ids)
{
    if (!store_)
        return;
    const std::int64_t id = markedPost().value_or(-1);
    if (std::ranges::count(ids, id) == 0)
        return;
    // The author deleted the open post: its store saves nothing more over it
    // and it closes at once when all it holds is on the service, else once
    // the service has deleted the post. A refused delete leaves the post and
    // its text open, and the text is saved as usual.
    auto answer = store_->postBeingDeletedElsewhere();
    std::weak_ptr<EditorPageStore> deletedStore = store_;
    deletionAnswers_[id] = [this, deletedStore, answer = std::move(answer)](bool deleted) {
        answer(deleted);
        // Another post waiting for this one's save opens by itself.
        const auto stillOpen = deletedStore.lock();
        if (deleted && stillOpen && stillOpen == store_ && !waiting_)
            close();
    };
    if (!store_->hasUnsavedChanges())
        close();
}

void OpenPost::deleteAnswered(std::int64_t id, bool deleted)
{
    if (auto answer = deletionAnswers_.extract(id))
        answer.mapped()(deleted);
}

void OpenPost::deletedInEditor()
{
    emit postChanged();
    close();
}

void OpenPost::replace(Wish next)
{
    const bool waiting = waiting_.has_value();
    // The latest wish wins while the open post is still saving.
    waiting_ = next;
    if (waiting)
        return;
    if (!store_ || !store_->hasUnsavedChanges()) {
        waiting_.reset();
        show(next);
        return;
    }
    // The post goes only once its text is on the service: a store dropped
    // with a failed save would take the author's text with it.
    QPointer<OpenPost> self = this;
    store_->savePendingNow([self](bool saved) {
        if (!self)
            return;
        const auto wanted = std::exchange(self->waiting_, std::nullopt);
        // A failed save is said by the editor; the post stays, text and all,
        // and the list marks it again.
        if (saved && wanted)
            self->show(*wanted);
        else if (!saved)
            emit self->kept();
    });
}

void OpenPost::show(const Wish &wish)
{
    store_.reset();
    draftID_.reset();
    if (!wish.post) {
        emit closed();
        return;
    }
    store_ = EditorPageStore::create(context_, currentAccount_.account(), errors_, editorOptions_, wish.draftID);
    draftID_ = wish.draftID;
    connect(store_.get(), &EditorPageStore::postSaved, this, &OpenPost::postSaved);
    emit opened();
}

} // namespace scrivo
