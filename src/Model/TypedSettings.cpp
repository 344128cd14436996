#include "Model/TypedSettings.h"

namespace scrivo {

std::string_view rawValue(BoldMarkdownSyntax value)
{
    return value == BoldMarkdownSyntax::underscores ? "__" : "**";
}

std::string_view rawValue(ItalicsMarkdownSyntax value)
{
    return value == ItalicsMarkdownSyntax::underscore ? "_" : "*";
}

std::string_view rawValue(ListItemSyntax value)
{
    return value == ListItemSyntax::hyphen ? "-" : "*";
}

std::string_view rawValue(HorizontalRuleSyntax value)
{
    switch (value) {
    case HorizontalRuleSyntax::asterisks: return "***";
    case HorizontalRuleSyntax::hyphens: return "---";
    case HorizontalRuleSyntax::underscores: return "___";
    }
    return "---";
}

std::string_view rawValue(EditorFont value)
{
    switch (value) {
    case EditorFont::charter: return "Charter";
    case EditorFont::lato: return "Lato-Regular";
    case EditorFont::hoeflerText: return "Hoefler Text";
    case EditorFont::sanFrancisco: return "sanFrancisco";
    case EditorFont::spectral: return "Spectral-Regular";
    }
    return "Spectral-Regular";
}

namespace {

template <class Enum, std::size_t N>
std::optional<Enum> match(const std::array<Enum, N> &cases, std::string_view raw)
{
    for (Enum value : cases)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

template <class Enum, std::size_t N>
Enum read(const std::array<Enum, N> &cases, const std::optional<std::string> &stored, std::string_view fallback,
          Enum fallbackCase)
{
    return match(cases, stored ? std::string_view(*stored) : fallback).value_or(fallbackCase);
}

} // namespace

template <>
std::optional<BoldMarkdownSyntax> fromRawValue(std::string_view raw) { return match(allBoldMarkdownSyntax, raw); }
template <>
std::optional<ItalicsMarkdownSyntax> fromRawValue(std::string_view raw) { return match(allItalicsMarkdownSyntax, raw); }
template <>
std::optional<ListItemSyntax> fromRawValue(std::string_view raw) { return match(allListItemSyntax, raw); }
template <>
std::optional<HorizontalRuleSyntax> fromRawValue(std::string_view raw) { return match(allHorizontalRuleSyntax, raw); }
template <>
std::optional<EditorFont> fromRawValue(std::string_view raw) { return match(allEditorFonts, raw); }

BoldMarkdownSyntax readStrong(const std::optional<std::string> &stored)
{
    return read(allBoldMarkdownSyntax, stored, "**", BoldMarkdownSyntax::asterisks);
}

ItalicsMarkdownSyntax readEmphasis(const std::optional<std::string> &stored)
{
    return read(allItalicsMarkdownSyntax, stored, "*", ItalicsMarkdownSyntax::asterisk);
}

ListItemSyntax readListItem(const std::optional<std::string> &stored)
{
    return read(allListItemSyntax, stored, "-", ListItemSyntax::hyphen);
}

HorizontalRuleSyntax readHr(const std::optional<std::string> &stored)
{
    return read(allHorizontalRuleSyntax, stored, "---", HorizontalRuleSyntax::hyphens);
}

EditorFont readEditorFont(const std::optional<std::string> &stored)
{
    return read(allEditorFonts, stored, "Spectral-Regular", EditorFont::spectral);
}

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
constexpr std::array<ColorFn, 4> colorsInOrder{HighlightColors::red, HighlightColors::purple, HighlightColors::green,
                                               HighlightColors::orange};
} // namespace

const QColor &readHighlightColor(const std::optional<std::string> &stored)
{
    const std::string_view name = stored ? std::string_view(*stored) : "red";
    for (std::size_t i = 0; i < highlightColorNames.size(); ++i)
        if (highlightColorNames[i] == name)
            return colorsInOrder[i]();
    return HighlightColors::red();
}

std::string highlightColorName(const QColor &color)
{
    for (std::size_t i = 0; i < colorsInOrder.size(); ++i)
        if (colorsInOrder[i]() == color)
            return std::string(highlightColorNames[i]);
    return "red";
}

} // namespace scrivo
