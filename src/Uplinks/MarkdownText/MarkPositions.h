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
    std::array<std::vector<qsizetype>, markCount> positions_;
};

} // namespace scrivo
