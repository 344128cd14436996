#pragma once

#include "Model/TypedSettings.h"
#include "Uplinks/HighlightedText.h"

#include <QString>

namespace scrivo {

class MarkdownTransformer {
public:
    // The editor's text styled for display: exactly the characters of `text`,
    // with style runs over all of it, from the user's editor font setting.
    static HighlightedText highlightMarkdown(const QString &text, EditorFont font);
};

} // namespace scrivo
