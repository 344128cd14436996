#include "Uplinks/MarkdownText/MovingRuns.h"

#include <gtest/gtest.h>

#include <random>

using namespace scrivo;

namespace {

StyleRun runOf(qsizetype start, qsizetype length, int kind)
{
    StyleRun run{start, length, {}};
    run.style.underline = (kind & 1) != 0;
    run.style.foreground = (kind & 2) ? TextColor::lightGray : TextColor::label;
    return run;
}

std::size_t firstStartingAt(const std::vector<StyleRun> &plain, qsizetype offset)
{
    return std::size_t(std::lower_bound(plain.begin(), plain.end(), offset,
                                        [](const StyleRun &run, qsizetype value) { return run.start < value; })
                       - plain.begin());
}

// Every question the list answers, asked of a plain list moved at once.
void expectAsMovedAtOnce(const MovingRuns &kept, const std::vector<StyleRun> &plain, qsizetype textSize)
{
    ASSERT_EQ(kept.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(kept.at(i), plain[i]) << i;
    for (qsizetype offset = -1; offset <= textSize + 1; ++offset)
        ASSERT_EQ(kept.firstStartingAt(offset), firstStartingAt(plain, offset)) << offset;
    ASSERT_EQ(kept.items(), plain);
}

} // namespace

// The runs of a text through edits that restyle the runs around them, read
// now here, now there, as the editor reads them: the list answers as one
// whose every run after an edit is moved at once.
TEST(MovingRuns, SplicesAndReadsAnswerAsAListMovedAtEachEdit)
{
    std::mt19937 random(7);
    auto pick = [&](qsizetype bound) { return std::uniform_int_distribution<qsizetype>(0, bound - 1)(random); };
    qsizetype size = 0;
    std::vector<StyleRun> plain;
    while (size < 300) {
        plain.push_back(runOf(size, 1 + pick(9), int(plain.size() % 4)));
        size += plain.back().length;
    }
    MovingRuns kept(plain);
    for (int step = 0; step < 400 && !HasFailure(); ++step) {
        SCOPED_TRACE(step);
        // The runs [first, last) over the edited units give way to new ones
        // over the same stretch, moved by the edit.
        const qsizetype position = pick(size);
        const qsizetype removed = std::min(size - position, pick(12));
        const qsizetype added = pick(12);
        const qsizetype delta = added - removed;
        const std::size_t first = firstStartingAt(plain, position + 1) - 1;
        const std::size_t last = std::max(first + 1, firstStartingAt(plain, position + removed));
        const qsizetype start = plain[first].start;
        const qsizetype end = plain[last - 1].end() + delta;
        std::vector<StyleRun> replacement;
        for (qsizetype at = start; at < end;) {
            const qsizetype length = std::min(end - at, 1 + pick(6));
            replacement.push_back(runOf(at, length, int(pick(4))));
            at += length;
        }
        kept.splice(first, last, replacement, delta);
        std::vector<StyleRun> moved(plain.begin(), plain.begin() + std::ptrdiff_t(first));
        moved.insert(moved.end(), replacement.begin(), replacement.end());
        for (std::size_t i = last; i < plain.size(); ++i) {
            moved.push_back(plain[i]);
            moved.back().start += delta;
        }
        plain = std::move(moved);
        size += delta;
        if (plain.empty()) {
            plain.push_back(runOf(0, 5, 1));
            size = 5;
            kept = MovingRuns(plain);
        }
        expectAsMovedAtOnce(kept, plain, size);

        // A read settles some stretch, behind the edit or after it.
        const std::size_t a = std::size_t(pick(qsizetype(plain.size()) + 1));
        const std::size_t b = a + std::size_t(pick(qsizetype(plain.size() - a) + 1));
        const auto view = kept.settled(a, b);
        ASSERT_TRUE(std::equal(view.begin(), view.end(), plain.begin() + std::ptrdiff_t(a),
                               plain.begin() + std::ptrdiff_t(b)));
    }
    EXPECT_EQ(kept.takeAll(), plain);
    EXPECT_TRUE(kept.empty());
}
