#pragma once

#include <cstdint>

namespace scrivo {

// A selection in the editor's text, in UTF-16 code units (QString indices).
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    bool operator==(const TextRange &) const = default;
};

} // namespace scrivo
