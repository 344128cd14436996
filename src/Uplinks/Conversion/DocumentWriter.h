#pragma once

#include "TextSettings/MarkdownSyntax.h"
#include "Reactive/Error.h"
#include "Uplinks/Conversion/BodyNode.h"

#include <string>
#include <variant>

namespace scrivo {

// Writes a document tree as Markdown with the user's markers, such that
// converting the text back gives the same tree: containers prefix every line
// they hold ("> ", list indentation), loose lists keep their blank lines,
// plain text is escaped where it would turn into markup, code keeps its
// characters, and links with formatted text or embeds are written once.
//
// Fails for a tree deeper than DocumentLimits::maxDepth, which bounds the
// writer's own recursion, and for a text longer than
// DocumentLimits::maxTextBytes: neither could be saved again.
class DocumentWriter {
public:
    static std::variant<std::string, Error> bodyNodeToMarkdown(const BodyNode &root, const MarkdownSyntax &syntax);
};

} // namespace scrivo
