#pragma once

// One fuzz input for each direction of the document conversion. Shared by the
// libFuzzer targets and by the test that replays the committed corpus, so a
// crash found once stays a regression case for every build.
//
// Beyond memory and undefined-behaviour errors (the sanitizers), each checks
// that what one direction produces the other accepts: a converted document
// reads back and writes as Markdown, and written Markdown converts again.

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace scrivo::fuzzing {

inline void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "conversion check failed: %s\n", what);
        std::abort();
    }
}

inline void markdownToJson(const std::uint8_t *data, std::size_t size)
{
    const std::string_view markdown(reinterpret_cast<const char *>(data), size);
    auto document = MarkdownToDocument::convert(markdown, nullptr);
    if (!std::holds_alternative<BodyNode>(document))
        return;
    const std::string json = BodyNodeJson::write(std::get<BodyNode>(document));
    auto reread = BodyNodeJson::read(json);
    require(std::holds_alternative<BodyNode>(reread), "a converted document reads back");
    auto written = DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(reread), MarkdownSyntax{});
    require(std::holds_alternative<std::string>(written), "a converted document writes as Markdown");
    MarkdownToDocument::convert(std::get<std::string>(written), nullptr);
}

inline void jsonToMarkdown(const std::uint8_t *data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char *>(data), size);
    auto document = BodyNodeJson::read(json);
    if (!std::holds_alternative<BodyNode>(document))
        return;
    for (const MarkdownSyntax &syntax :
         {MarkdownSyntax{}, MarkdownSyntax{BoldMarkdownSyntax::underscores, ItalicsMarkdownSyntax::underscore,
                                           ListItemSyntax::asterisk, HorizontalRuleSyntax::underscores}}) {
        auto written = DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(document), syntax);
        if (!std::holds_alternative<std::string>(written))
            return;
        MarkdownToDocument::convert(std::get<std::string>(written), nullptr);
    }
}

} // namespace scrivo::fuzzing
