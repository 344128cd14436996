#pragma once

#include <QtGlobal>

namespace scrivo {

// A selection in the editor's text: location and length in UTF-16 code units,
// as the text widgets count positions.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &) const = default;
};

} // namespace scrivo
