#pragma once

#include "TextSettings/RawValue.h"

namespace scrivo {

// The typeface of the editor's text; the highlighter sizes its styles by it.
enum class EditorFont { charter, lato, hoeflerText, sanFrancisco, spectral };

inline constexpr std::array allEditorFonts{EditorFont::charter, EditorFont::lato, EditorFont::hoeflerText,
                                           EditorFont::sanFrancisco, EditorFont::spectral};

std::string_view rawValue(EditorFont value);

// The typed reading of the stored attribute, "Spectral-Regular" by default.
EditorFont readEditorFont(const std::optional<std::string> &stored);

} // namespace scrivo
