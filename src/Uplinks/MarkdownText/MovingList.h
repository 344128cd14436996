#pragma once

#include <QtGlobal>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace scrivo {

// Items that lie at places in a text, in the order of their starts, kept
// through the text's edits. An edit moves the items after it; rather than
// rewriting every one of them at each key, the list keeps the move still
// owed by the items from an index on and settles it only between that index
// and the next place it is asked about: typing in one place costs the items
// around it, not the rest of a long post.
//
// `Place` says where an item starts and moves one:
//     static qsizetype start(const T &item);
//     static void move(T &item, qsizetype by);
template <class T, class Place>
class MovingList {
public:
    MovingList() = default;
    explicit MovingList(std::vector<T> items) : items_(std::move(items)) {}

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    // The item at `i` where it lies now.
    T at(std::size_t i) const
    {
        T item = items_[i];
        if (i >= from_)
            Place::move(item, owed_);
        return item;
    }
    // Where the item at `i` starts now.
    qsizetype startAt(std::size_t i) const { return Place::start(items_[i]) + (i >= from_ ? owed_ : 0); }

    // The index of the first item starting at or after `offset`.
    std::size_t firstStartingAt(qsizetype offset) const
    {
        // The starts rise whether the move is owed or not: a search over indices.
        std::size_t low = 0;
        std::size_t high = items_.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (startAt(middle) < offset)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // Replaces the items [first, last) with `replacement` (where they lie
    // now) and moves every later one by `delta`.
    void splice(std::size_t first, std::size_t last, std::span<const T> replacement, qsizetype delta)
    {
        oweFrom(last);
        owed_ += delta;
        const std::size_t count = last - first;
        if (replacement.size() > count)
            items_.insert(items_.begin() + std::ptrdiff_t(last), replacement.size() - count, T{});
        else if (replacement.size() < count)
            items_.erase(items_.begin() + std::ptrdiff_t(first + replacement.size()),
                         items_.begin() + std::ptrdiff_t(last));
        std::copy(replacement.begin(), replacement.end(), items_.begin() + std::ptrdiff_t(first));
        from_ = first + replacement.size();
    }

    // The items [first, last) where they lie now, as one stretch of memory
    // (valid until the next change).
    std::span<const T> settled(std::size_t first, std::size_t last)
    {
        if (from_ < last)
            oweFrom(last);
        return std::span<const T>(items_).subspan(first, last - first);
    }
    // All of them (as settled() over all).
    std::span<const T> all() { return settled(0, items_.size()); }
    // All of them where they lie now, as a copy, the list left as it is.
    std::vector<T> items() const
    {
        std::vector<T> copy;
        copy.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            copy.push_back(at(i));
        return copy;
    }
    // All of them where they lie now, leaving the list empty.
    std::vector<T> takeAll()
    {
        oweFrom(items_.size());
        from_ = 0;
        owed_ = 0;
        return std::exchange(items_, {});
    }

private:
    // Items from `to` on owe the move, those before it hold it.
    void oweFrom(std::size_t to)
    {
        // Nothing owed (a list just made, or edits that made up for each
        // other): no item needs rewriting to stand on either side.
        if (owed_ != 0) {
            for (std::size_t i = from_; i < to; ++i)
                Place::move(items_[i], owed_);
            for (std::size_t i = to; i < from_; ++i)
                Place::move(items_[i], -owed_);
        }
        from_ = to;
    }

    std::vector<T> items_;
    // Items from this index on are `owed_` units short of where they lie.
    std::size_t from_ = 0;
    qsizetype owed_ = 0;
};

} // namespace scrivo
