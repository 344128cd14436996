#pragma once

#include "TextSettings/RawValue.h"

namespace scrivo {

// The markers the user picks for the Markdown the program writes. The `all...`
// arrays list the cases in the order pickers offer them.

enum class BoldMarkdownSyntax { underscores, asterisks };
enum class ItalicsMarkdownSyntax { underscore, asterisk };
enum class ListItemSyntax { hyphen, asterisk };
enum class HorizontalRuleSyntax { asterisks, hyphens, underscores };

inline constexpr std::array allBoldMarkdownSyntax{BoldMarkdownSyntax::underscores, BoldMarkdownSyntax::asterisks};
inline constexpr std::array allItalicsMarkdownSyntax{ItalicsMarkdownSyntax::underscore, ItalicsMarkdownSyntax::asterisk};
inline constexpr std::array allListItemSyntax{ListItemSyntax::hyphen, ListItemSyntax::asterisk};
inline constexpr std::array allHorizontalRuleSyntax{HorizontalRuleSyntax::asterisks, HorizontalRuleSyntax::hyphens,
                                                    HorizontalRuleSyntax::underscores};

std::string_view rawValue(BoldMarkdownSyntax value);
std::string_view rawValue(ItalicsMarkdownSyntax value);
std::string_view rawValue(ListItemSyntax value);
std::string_view rawValue(HorizontalRuleSyntax value);

// The typed reading of one stored attribute, with the defaults "**", "*",
// "-" and "---".
BoldMarkdownSyntax readStrong(const std::optional<std::string> &stored);
ItalicsMarkdownSyntax readEmphasis(const std::optional<std::string> &stored);
ListItemSyntax readListItem(const std::optional<std::string> &stored);
HorizontalRuleSyntax readHr(const std::optional<std::string> &stored);

// The Markdown markers the converter writes, read from the settings at each call.
struct MarkdownSyntax {
    BoldMarkdownSyntax strong = BoldMarkdownSyntax::asterisks;
    ItalicsMarkdownSyntax emphasis = ItalicsMarkdownSyntax::asterisk;
    ListItemSyntax listItem = ListItemSyntax::hyphen;
    HorizontalRuleSyntax hr = HorizontalRuleSyntax::hyphens;

    friend bool operator==(const MarkdownSyntax &, const MarkdownSyntax &) = default;
};

} // namespace scrivo
