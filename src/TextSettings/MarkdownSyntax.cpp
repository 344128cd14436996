/*
 * Maps each Markdown marker choice to the string the settings store and reads stored strings back,
 * with one pair of functions per choice, through the shared matching helpers.
 */
#include "TextSettings/MarkdownSyntax.h"

namespace scrivo {

std::string_view rawValue(BoldMarkdownSyntax value)
{
    // One test covers both cases: anything but underscores, even an out-of-range value, writes
    // "**".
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
    // Reached only for a value that no case names; it writes the default rule.
    return "---";
}

// Checks the cases in array order; each enumeration's raw values are distinct, so at most one
// matches.
template <>
std::optional<BoldMarkdownSyntax> fromRawValue(std::string_view raw)
{
    return detail::matchRawValue(allBoldMarkdownSyntax, raw);
}
template <>
std::optional<ItalicsMarkdownSyntax> fromRawValue(std::string_view raw)
{
    return detail::matchRawValue(allItalicsMarkdownSyntax, raw);
}
template <>
std::optional<ListItemSyntax> fromRawValue(std::string_view raw)
{
    return detail::matchRawValue(allListItemSyntax, raw);
}
template <>
std::optional<HorizontalRuleSyntax> fromRawValue(std::string_view raw)
{
    return detail::matchRawValue(allHorizontalRuleSyntax, raw);
}

BoldMarkdownSyntax readStrong(const std::optional<std::string> &stored)
{
    return detail::readRawValue(allBoldMarkdownSyntax, stored, "**", BoldMarkdownSyntax::asterisks);
}

ItalicsMarkdownSyntax readEmphasis(const std::optional<std::string> &stored)
{
    return detail::readRawValue(allItalicsMarkdownSyntax, stored, "*", ItalicsMarkdownSyntax::asterisk);
}

ListItemSyntax readListItem(const std::optional<std::string> &stored)
{
    return detail::readRawValue(allListItemSyntax, stored, "-", ListItemSyntax::hyphen);
}

HorizontalRuleSyntax readHr(const std::optional<std::string> &stored)
{
    // For example, "***" gives asterisks; an absent value reads as "---" and gives hyphens; "--"
    // matches nothing and also gives hyphens.
    return detail::readRawValue(allHorizontalRuleSyntax, stored, "---", HorizontalRuleSyntax::hyphens);
}

} // namespace scrivo
