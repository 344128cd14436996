/*
 * Checks MovingSpans, a list of (first, second) offset spans that takes splices carrying a shift,
 * against a plain vector in which every span after an edit is shifted at once. expectAsMovedAtOnce
 * compares element access, firstStartingAt and straddling at every offset. The random test picks
 * an edit, replaces the spans near it, settles stretches before and after splices, and then
 * compares both lists.
 */
#include "Uplinks/MarkdownText/MovingSpans.h"

#include <gtest/gtest.h>

#include <random>

using namespace scrivo;
using Span = MovingSpans::Span;

namespace {

// Every question the list answers, asked of a plain list moved at once.
void expectAsMovedAtOnce(const MovingSpans &kept, const std::vector<Span> &plain, qsizetype textSize)
{
    ASSERT_EQ(kept.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(kept.at(i), plain[i]) << i;
    // Offsets from -1 to one past the text's end also exercise places outside it.
    for (qsizetype offset = -1; offset <= textSize + 1; ++offset) {
        const auto first = std::size_t(std::lower_bound(plain.begin(), plain.end(), offset,
                                                        [](const Span &s, qsizetype v) { return s.first < v; })
                                       - plain.begin());
        ASSERT_EQ(kept.firstStartingAt(offset), first) << offset;
        // The bounds are strict on both sides, so an offset at a span's edge is not inside it.
        const Span *inside = nullptr;
        for (const Span &span : plain)
            if (span.first < offset && offset < span.second)
                inside = &span;
        // straddling is handed holder to fill, and the span it returns is compared by value.
        Span holder;
        const Span *found = kept.straddling(offset, holder);
        ASSERT_EQ(found != nullptr, inside != nullptr) << offset;
        if (found) {
            ASSERT_EQ(*found, *inside) << offset;
        }
    }
}

} // namespace

TEST(MovingSpans, SplicesAnswerAsAListMovedAtEachEdit)
{
    std::mt19937 random(5);
    auto pick = [&](qsizetype bound) { return std::uniform_int_distribution<qsizetype>(0, bound - 1)(random); };
    // Matches of two units every five over a text of `size`.
    qsizetype size = 200;
    std::vector<Span> plain;
    // The spans start as [1,3), [6,8) and so on up to [196,198); a next start of 201 would not fit
    // in 200.
    for (qsizetype at = 1; at + 2 <= size; at += 5)
        plain.emplace_back(at, at + 2);
    MovingSpans kept(plain);
    for (int step = 0; step < 300 && !HasFailure(); ++step) {
        // An edit at `position` removing `removed` units and adding `added`;
        // the matches around it give way to one or two new ones, or none.
        const qsizetype position = pick(size + 1);
        const qsizetype removed = std::min(size - position, pick(6));
        const qsizetype added = pick(6);
        const qsizetype delta = added - removed;
        // Takes the first span starting at or after position - 3. For position 10 that is [11,13);
        // the span [6,8) before it reaches past 7, so first steps back to it.
        auto first = std::size_t(std::lower_bound(plain.begin(), plain.end(), position - 3,
                                                  [](const Span &s, qsizetype v) { return s.first < v; })
                                 - plain.begin());
        if (first > 0 && plain[first - 1].second > position - 3)
            --first;
        auto last = first;
        // Every span starting before position + removed + 3 is replaced as well.
        while (last < plain.size() && plain[last].first < position + removed + 3)
            ++last;
        const qsizetype from = first < plain.size() ? std::min(plain[first].first, position) : position;
        std::vector<Span> replacement;
        // Up to two one-unit spans, two units apart, starting at from; none may end past position
        // + added.
        for (qsizetype at = from, made = pick(3); made > 0 && at + 1 <= position + added; --made, at += 2)
            replacement.emplace_back(at, at + 1);
        // New spans that would reach the first kept span once it has shifted are dropped, so the
        // list stays ordered.
        if (last < plain.size() && !replacement.empty() && replacement.back().second > plain[last].first + delta)
            replacement.clear();
        // Every seventh step settles the whole list first, so some splices meet a list with no
        // pending shift.
        if (step % 7 == 0)
            (void)kept.settled(0, kept.size());
        kept.splice(first, last, replacement, delta);
        std::vector<Span> moved(plain.begin(), plain.begin() + std::ptrdiff_t(first));
        moved.insert(moved.end(), replacement.begin(), replacement.end());
        // Spans after the replaced ones move by delta at both ends.
        for (std::size_t i = last; i < plain.size(); ++i)
            moved.emplace_back(plain[i].first + delta, plain[i].second + delta);
        plain = std::move(moved);
        size += delta;
        expectAsMovedAtOnce(kept, plain, size);
        const std::size_t a = std::size_t(pick(qsizetype(plain.size()) + 1));
        const std::size_t b = a + std::size_t(pick(qsizetype(plain.size() - a) + 1));
        const auto view = kept.settled(a, b);
        // A random stretch [a, b) read through settled must equal the same stretch of the plain
        // list.
        ASSERT_TRUE(std::equal(view.begin(), view.end(), plain.begin() + std::ptrdiff_t(a), plain.begin() + std::ptrdiff_t(b)));
    }
}
