/*
 * Checks that each EditorFont case maps to the exact name settings files store and back again, and
 * that any other name, or nothing stored, reads as spectral while fromRawValue gives no value for
 * it.
 */
#include "TextSettings/EditorFont.h"

#include <gtest/gtest.h>

using namespace scrivo;

TEST(EditorFont, EachFontStoredReadsBackAsTheFontChosen)
{
    // Settings files written by earlier runs hold these names.
    const std::pair<EditorFont, std::string> stored[] = {
        {EditorFont::charter, "Charter"},          {EditorFont::lato, "Lato-Regular"},
        {EditorFont::hoeflerText, "Hoefler Text"}, {EditorFont::sanFrancisco, "sanFrancisco"},
        {EditorFont::spectral, "Spectral-Regular"},
    };
    // The count check makes the table fail when a case is added to allEditorFonts without its
    // stored name here.
    ASSERT_EQ(std::size(stored), allEditorFonts.size());
    for (const auto &[font, name] : stored) {
        EXPECT_EQ(rawValue(font), name);
        EXPECT_EQ(readEditorFont(name), font) << name;
    }
}

TEST(EditorFont, OnlyTheExactNameIsThatFontAndAnythingElseIsSpectral)
{
    const std::optional<std::string> others[] = {std::nullopt, "", "charter", "CHARTER", "Charter ", "Lato",
                                                 "Hoefler\u00A0Text", "Comic Sans"};
    for (const auto &name : others) {
        EXPECT_EQ(readEditorFont(name), EditorFont::spectral) << name.value_or("(nothing)");
        if (name) {
            EXPECT_EQ(fromRawValue<EditorFont>(*name), std::nullopt) << *name;
        }
    }
}
