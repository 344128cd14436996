#pragma once

#include "Uplinks/MarkdownText/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace scrivo {

struct TextInsertion {
    qsizetype position = 0; // in the text before the edit
    QString text;

    bool operator==(const TextInsertion &) const = default;
};

// What a formatting command does to the text: markers inserted around or
// before the selection (never replacing it), and how far the selection is to
// move afterwards so that it covers the same text, or for an empty selection
// stands right after the opening marker.
struct FormattingEdit {
    // Ordered from the last position to the first, so each position still
    // holds when the ones before it have been applied.
    std::vector<TextInsertion> insertions;
    qsizetype positionOffset = 0;

    bool operator==(const FormattingEdit &) const = default;
};

// Each inserts nothing, and moves nothing, without a selection or with one
// that does not fit the text's characters.

// `prefix` before the selection and `suffix` after it.
FormattingEdit wrappingEdit(QStringView text, std::optional<TextRange> selection, const QString &prefix,
                            const QString &suffix);

// `prefix` at the start of the selection (not of its line).
FormattingEdit prefixingEdit(QStringView text, std::optional<TextRange> selection, const QString &prefix);

// `rule` and a blank line at the start of the selection.
FormattingEdit ruleEdit(QStringView text, std::optional<TextRange> selection, const QString &rule);

} // namespace scrivo
