#pragma once

#include <QStringView>

namespace scrivo {

// A text's UTF-16 units read one at a time, from one stretch of memory or
// from two (a GapText's on either side of its gap): for readers that step
// through a few units around a place and need no copy of the text.
class TextUnits {
public:
    // Implicit, so that a plain text reads as one as well.
    TextUnits(QStringView text) : before_(text) {}
    TextUnits(QStringView before, QStringView after) : before_(before), after_(after) {}

    qsizetype size() const { return before_.size() + after_.size(); }
    QChar operator[](qsizetype i) const { return i < before_.size() ? before_[i] : after_[i - before_.size()]; }

private:
    QStringView before_;
    QStringView after_;
};

} // namespace scrivo
