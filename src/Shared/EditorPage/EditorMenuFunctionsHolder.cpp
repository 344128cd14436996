/*
 * Holds at most one editor's actions. publish() replaces them and signals only for a new id.
 * withdraw() clears them only while that id is still held, so a leaving page cannot remove a newer
 * page's actions.
 */
#include "Shared/EditorPage/EditorMenuFunctionsHolder.h"

namespace scrivo {

EditorMenuFunctionsHolder &EditorMenuFunctionsHolder::application()
{
    static EditorMenuFunctionsHolder holder;
    return holder;
}

void EditorMenuFunctionsHolder::publish(const EditorMenuFunctions &functions)
{
    if (functions_ == functions)
        return;
    functions_ = functions;
    emit functionsChanged();
}

void EditorMenuFunctionsHolder::withdraw(const QUuid &id)
{
    if (!functions_ || functions_->id() != id)
        return;
    functions_.reset();
    emit functionsChanged();
}

} // namespace scrivo
