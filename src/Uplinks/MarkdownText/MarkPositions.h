#pragma once

#include "Uplinks/MarkdownText/MovingList.h"

#include <QStringView>

#include <array>

namespace scrivo {

// The characters that let a pattern's search read on across lines.
enum class Mark { backtick, underscore, bracket, closingAngle };
inline constexpr int markCount = 4;

// Where in a text the marks stand, kept through edits, so that the nearest
// one before or after a place is found without reading the text in between:
// a long post may hold none at all.
//
// An edit moves the marks after it; each kind keeps the move owed rather than
// rewriting them all (see MovingList): typing in one place costs the marks
// around it, not the rest of a long post.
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
    struct OffsetPlace {
        static qsizetype start(qsizetype offset) { return offset; }
        static void move(qsizetype &offset, qsizetype by) { offset += by; }
    };
    using Kind = MovingList<qsizetype, OffsetPlace>;
    std::array<Kind, markCount> kinds_;
};

} // namespace scrivo
