#pragma once

#include "TextSettings/EditorFont.h"
#include "TextSettings/MarkdownSyntax.h"

#include <QColor>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// The stored settings that are the model's own. The text settings (Markdown
// markers, editor font) have their types in TextSettings, which the converter
// and the highlighter share.

// The four highlight colours, by their stored names.
namespace HighlightColors {
const QColor &red();
const QColor &purple();
const QColor &green();
const QColor &orange();
} // namespace HighlightColors

inline constexpr std::array<std::string_view, 4> highlightColorNames{"red", "purple", "green", "orange"};

// "red", "purple", "green" or "orange" give their colour; anything else
// (also an absent value) gives red.
const QColor &readHighlightColor(const std::optional<std::string> &stored);
// The name of the first of the four colours equal to `color`; "red" when none is.
std::string highlightColorName(const QColor &color);

} // namespace scrivo
