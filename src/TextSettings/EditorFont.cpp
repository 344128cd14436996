/*
 * Maps each editor font to the name the settings store and back; a stored name that is absent or
 * unknown reads as Spectral.
 */
#include "TextSettings/EditorFont.h"

namespace scrivo {

std::string_view rawValue(EditorFont value)
{
    switch (value) {
    case EditorFont::charter: return "Charter";
    case EditorFont::lato: return "Lato-Regular";
    case EditorFont::hoeflerText: return "Hoefler Text";
    case EditorFont::sanFrancisco: return "sanFrancisco";
    case EditorFont::spectral: return "Spectral-Regular";
    }
    // Reached only for a value that no case names; it gives the default's name.
    return "Spectral-Regular";
}

template <>
std::optional<EditorFont> fromRawValue(std::string_view raw)
{
    return detail::matchRawValue(allEditorFonts, raw);
}

EditorFont readEditorFont(const std::optional<std::string> &stored)
{
    return detail::readRawValue(allEditorFonts, stored, "Spectral-Regular", EditorFont::spectral);
}

} // namespace scrivo
