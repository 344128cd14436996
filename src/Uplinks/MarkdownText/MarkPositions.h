#pragma once

#include <QStringView>

#include <array>
#include <vector>

namespace scrivo {

// The characters that let a pattern's search read on across lines.
enum class Mark { backtick, underscore, bracket, closingAngle };
inline constexpr int markCount = 4;

// Where in a text the marks stand, kept through edits, so that the nearest
// one before or after a place is found without reading the text in between:
// a long post may hold none at all.
//
// An edit moves the marks after it; rather than rewriting every one of them
// at each key, each kind keeps the move still owed by the marks from an index
// on, and settles it only between that index and the next edit's: typing in
// one place costs the marks around it, not the rest of a long post.
class MarkPositions {
public:
    void reset(QStringView text);
    // The text had `removed` units at `position` replaced with `inserted`.
    void edit(qsizetype position, qsizetype removed, QStringView inserted);

    // The last mark of `kind` at or before `at`, or -1.
    qsizetype lastAtOrBefore(Mark kind, qsizetype at) const;
    // The first mark of `kind` at or after `at`, or -1.
    qsizetype firstAtOrAfter(Mark kind, qsizetype at) const;

private:
    struct Kind {
        std::vector<qsizetype> positions;
        // Positions from this index on are `owed` units short of the true ones.
        std::size_t from = 0;
        qsizetype owed = 0;

        qsizetype at(std::size_t i) const { return positions[i] + (i >= from ? owed : 0); }
        // The index of the first position at or after `offset`.
        std::size_t firstAtOrAfter(qsizetype offset) const;
        // Moves the index from which the move is owed to `to`.
        void oweFrom(std::size_t to);
    };
    std::array<Kind, markCount> kinds_;
};

} // namespace scrivo
