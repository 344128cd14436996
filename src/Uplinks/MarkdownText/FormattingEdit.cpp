/*
 * Turns a formatting command into marker insertions at the selection, once the selection is known
 * to fit the text's characters.
 */
#include "Uplinks/MarkdownText/FormattingEdit.h"

#include "Uplinks/MarkdownText/TextLines.h"

namespace scrivo {

namespace {

bool usable(QStringView text, const std::optional<TextRange> &selection)
{
    return selection && fitsCharacters(text, *selection);
}

} // namespace

FormattingEdit wrappingEdit(QStringView text, std::optional<TextRange> selection, const QString &prefix,
                            const QString &suffix)
{
    if (!usable(text, selection))
        return {};
    // The suffix at end() is listed first, so inserting it leaves location valid for the prefix.
    // The selection then moves by the prefix's length.
    return {{{selection->end(), suffix}, {selection->location, prefix}}, prefix.size()};
}

FormattingEdit prefixingEdit(QStringView text, std::optional<TextRange> selection, const QString &prefix)
{
    if (!usable(text, selection))
        return {};
    return {{{selection->location, prefix}}, prefix.size()};
}

FormattingEdit ruleEdit(QStringView text, std::optional<TextRange> selection, const QString &rule)
{
    if (!usable(text, selection))
        return {};
    // Rule '---' at 5 inserts '---\n\n' and moves the selection 5 units, past the blank line.
    const QString inserted = rule + QStringLiteral("\n\n");
    return {{{selection->location, inserted}}, inserted.size()};
}

} // namespace scrivo
