#pragma once

#include <QColor>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// The editor settings are stored as plain strings; these enumerations give them
// types. Each enumerator's raw value is exactly the stored string, and the
// `all...` arrays list the cases in the order pickers offer them.

enum class BoldMarkdownSyntax { underscores, asterisks };
enum class ItalicsMarkdownSyntax { underscore, asterisk };
enum class ListItemSyntax { hyphen, asterisk };
enum class HorizontalRuleSyntax { asterisks, hyphens, underscores };
enum class EditorFont { charter, lato, hoeflerText, sanFrancisco, spectral };

inline constexpr std::array allBoldMarkdownSyntax{BoldMarkdownSyntax::underscores, BoldMarkdownSyntax::asterisks};
inline constexpr std::array allItalicsMarkdownSyntax{ItalicsMarkdownSyntax::underscore, ItalicsMarkdownSyntax::asterisk};
inline constexpr std::array allListItemSyntax{ListItemSyntax::hyphen, ListItemSyntax::asterisk};
inline constexpr std::array allHorizontalRuleSyntax{HorizontalRuleSyntax::asterisks, HorizontalRuleSyntax::hyphens,
                                                    HorizontalRuleSyntax::underscores};
inline constexpr std::array allEditorFonts{EditorFont::charter, EditorFont::lato, EditorFont::hoeflerText,
                                           EditorFont::sanFrancisco, EditorFont::spectral};

std::string_view rawValue(BoldMarkdownSyntax value);
std::string_view rawValue(ItalicsMarkdownSyntax value);
std::string_view rawValue(ListItemSyntax value);
std::string_view rawValue(HorizontalRuleSyntax value);
std::string_view rawValue(EditorFont value);

// Exact, case-sensitive match of the whole string with a raw value; none otherwise.
template <class Enum>
std::optional<Enum> fromRawValue(std::string_view raw);

// The typed reading of one stored attribute: an absent attribute reads as the
// default string, a string that matches no raw value gives the default case.
BoldMarkdownSyntax readStrong(const std::optional<std::string> &stored);
ItalicsMarkdownSyntax readEmphasis(const std::optional<std::string> &stored);
ListItemSyntax readListItem(const std::optional<std::string> &stored);
HorizontalRuleSyntax readHr(const std::optional<std::string> &stored);
EditorFont readEditorFont(const std::optional<std::string> &stored);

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

// The Markdown markers the converter writes, read from the settings at each call.
struct MarkdownSyntax {
    BoldMarkdownSyntax strong = BoldMarkdownSyntax::asterisks;
    ItalicsMarkdownSyntax emphasis = ItalicsMarkdownSyntax::asterisk;
    ListItemSyntax listItem = ListItemSyntax::hyphen;
    HorizontalRuleSyntax hr = HorizontalRuleSyntax::hyphens;
};

} // namespace scrivo
