/*
 * Maps the four highlight colours to and from their stored names. Each colour is a function-local
 * static built on first use, so the returned references stay valid for the whole run.
 * colorsInOrder lists the colour functions in the same order as highlightColorNames, so one index
 * pairs a name with its colour in both directions.
 */
#include "Model/TypedSettings.h"

namespace scrivo {

namespace HighlightColors {

const QColor &red()
{
    static const QColor color = QColor::fromRgb(219, 22, 22);
    return color;
}

const QColor &purple()
{
    static const QColor color = QColor::fromRgb(102, 93, 245);
    return color;
}

const QColor &green()
{
    static const QColor color = QColor::fromRgb(0, 128, 102);
    return color;
}

const QColor &orange()
{
    // The desktop has no system orange; this one reads well on light and dark.
    static const QColor color = QColor::fromRgb(255, 149, 0);
    return color;
}

} // namespace HighlightColors

namespace {
using ColorFn = const QColor &(*)();
// Must keep the order of highlightColorNames, since both lookups below pair a name and a colour by
// their shared index.
constexpr std::array<ColorFn, 4> colorsInOrder{HighlightColors::red, HighlightColors::purple, HighlightColors::green,
                                               HighlightColors::orange};
} // namespace

const QColor &readHighlightColor(const std::optional<std::string> &stored)
{
    // An absent value reads as "red", and an unknown name falls through the loop to red as well.
    const std::string_view name = stored ? std::string_view(*stored) : "red";
    for (std::size_t i = 0; i < highlightColorNames.size(); ++i)
        if (highlightColorNames[i] == name)
            return colorsInOrder[i]();
    return HighlightColors::red();
}

std::string highlightColorName(const QColor &color)
{
    // Compares by QColor equality: QColor::fromRgb(0, 128, 102) gives "green", and any colour
    // outside the four gives "red".
    for (std::size_t i = 0; i < colorsInOrder.size(); ++i)
        if (colorsInOrder[i]() == color)
            return std::string(highlightColorNames[i]);
    return "red";
}

} // namespace scrivo
