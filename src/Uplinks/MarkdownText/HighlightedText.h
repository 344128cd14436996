#pragma once

#include "TextSettings/EditorFont.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace scrivo {

// The highlighter's output, free of any widget type so that it can be computed
// and checked without a display; the editor's adapter turns it into formats.
// Header-only on purpose: the platform layer reads these values without
// linking the conversion library.

// Symbolic font traits, combined bitwise.
enum FontTrait : std::uint8_t {
    noTraits = 0,
    boldTrait = 1,
    italicTrait = 2,
    expandedTrait = 4,
};

enum class FontFamily : std::uint8_t {
    editorNamed,      // the font the editor setting names (`editorFont`)
    system,           // the system's user-interface font
    monospacedSystem, // the system's fixed-pitch font
};

struct HighlightFont {
    FontFamily family = FontFamily::editorNamed;
    EditorFont editorFont = EditorFont::spectral; // only read for `editorNamed`
    double pointSize = 20.0;
    bool thin = false; // the weight inline code asks for; a bold trait overrides it
    std::uint8_t traits = noTraits;

    // Traits are only ever added: deriving never removes one the font had.
    HighlightFont withTraits(std::uint8_t added) const
    {
        HighlightFont derived = *this;
        derived.traits = static_cast<std::uint8_t>(traits | added);
        return derived;
    }
    HighlightFont resized(double size) const
    {
        HighlightFont derived = *this;
        derived.pointSize = size;
        return derived;
    }
    bool operator==(const HighlightFont &) const = default;
};

enum class TextColor : std::uint8_t { label, lightGray };
enum class BackgroundColor : std::uint8_t { none, windowBackground };

struct HighlightStyle {
    HighlightFont font;
    TextColor foreground = TextColor::label;
    BackgroundColor background = BackgroundColor::none;
    double kerning = 0.0; // extra advance per character in points; 0 leaves the font's own
    bool underline = false;

    bool operator==(const HighlightStyle &) const = default;
};

// One stretch of UTF-16 code units sharing a style.
struct StyleRun {
    qsizetype start = 0;
    qsizetype length = 0;
    HighlightStyle style;

    qsizetype end() const { return start + length; }
    bool operator==(const StyleRun &) const = default;
};

struct HighlightedText {
    QString text;             // exactly the input
    double lineSpacing = 0.0; // extra points between lines; 0 is the platform's default
    // Cover `text` from 0 to its length without gaps or overlaps; neighbours differ.
    std::vector<StyleRun> runs;

    // The run holding UTF-16 offset `offset`, or nullptr outside the text.
    const StyleRun *runAt(qsizetype offset) const
    {
        if (offset < 0 || offset >= text.size())
            return nullptr;
        auto it = std::upper_bound(runs.begin(), runs.end(), offset,
                                   [](qsizetype value, const StyleRun &run) { return value < run.start; });
        return it == runs.begin() ? nullptr : &*(it - 1);
    }
};

} // namespace scrivo
