#pragma once

#include <cstdint>
#include <utility>

namespace scrivo {

class ManagedObjectContext;

// What the context tracks of each object it owns. Objects are handed out as
// std::shared_ptr, so a view may keep one after it has been deleted: it then
// reads its last values and sees isDeleted().
class ManagedObject {
public:
    virtual ~ManagedObject() = default;

    // Deleted from its context (the deletion may not be saved yet).
    bool isDeleted() const { return deleted_; }
    // Inserted and not yet saved.
    bool isInserted() const { return rowId_ == 0 && !deleted_; }
    // Changed since the last save.
    bool hasChanges() const { return changed_; }

protected:
    ManagedObject() = default;
    void markChanged() { changed_ = true; }
    // Assigns and marks the object changed when the value really differs.
    template <class T>
    bool update(T &field, T value)
    {
        if (field == value)
            return false;
        field = std::move(value);
        markChanged();
        return true;
    }

private:
    friend class ManagedObjectContext;
    std::int64_t rowId_ = 0;  // 0 until the object has been saved
    bool changed_ = false;
    bool deleted_ = false;
};

} // namespace scrivo
