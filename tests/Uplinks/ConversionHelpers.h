/*
 * Shared helpers for the conversion tests, moving between Markdown, HTML and the document as JSON.
 * documentOf and documentOfHtml convert and then write the BodyNode as JSON text, and markdownOf
 * reads that JSON back into a BodyNode and writes Markdown with the chosen markers.
 * withoutBlankTextNodes normalises a document so two trips can be compared. A failed step is
 * recorded as a test failure and gives null JSON or an empty string, so the calling test goes on
 * and its comparisons fail as well.
 */
#pragma once

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace scrivo::testing {

// `piece` written `times` times, for long and deep texts.
inline std::string repeat(const std::string &piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Markdown to the document as JSON, with no embed data to fetch.
inline nlohmann::json documentOf(const std::string &markdown,
                                 const DocumentBuilder::EmbedFetcher &fetch = nullptr)
{
    auto converted = MarkdownToDocument::convert(markdown, fetch);
    if (auto *error = std::get_if<Error>(&converted)) {
        ADD_FAILURE() << "not converted: " << messageOf(*error);
        // Null JSON makes later comparisons fail instead of ending the test here.
        return nullptr;
    }
    // Going through the JSON text gives a plain JSON value that tests can index and compare.
    return nlohmann::json::parse(BodyNodeJson::write(std::get<BodyNode>(converted)));
}

// A document (as JSON) written as Markdown.
inline std::string markdownOf(const nlohmann::json &document, const MarkdownSyntax &syntax = {})
{
    // The document is read from its dumped text, the same form documentOf produced.
    auto read = BodyNodeJson::read(document.dump());
    if (auto *error = std::get_if<Error>(&read)) {
        ADD_FAILURE() << "not read: " << messageOf(*error);
        return {};
    }
    auto written = DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(read), syntax);
    if (auto *error = std::get_if<Error>(&written)) {
        ADD_FAILURE() << "not written: " << messageOf(*error);
        return {};
    }
    return std::get<std::string>(written);
}

// The document without the blank text nodes that stand between blocks
// (a whitespace-only text node with no marks and no children).
inline nlohmann::json withoutBlankTextNodes(nlohmann::json node)
{
    std::vector<nlohmann::json *> pending{&node};
    while (!pending.empty()) {
        nlohmann::json *current = pending.back();
        pending.pop_back();
        if (!current->is_object())
            continue;
        auto found = current->find("content");
        if (found == current->end() || !found->is_array())
            continue;
        // Blank text nodes are removed from every node but a paragraph, and from a paragraph only
        // when it holds a child other than text, hard_break, image2, button or youtube2. In a
        // paragraph of inline children only, a blank is a real space between words: in ["a", " ",
        // "b"] the " " stays.
        const bool betweenBlocks = current->value("type", "") != "paragraph" ||
                                   std::any_of(found->begin(), found->end(), [](const nlohmann::json &c) {
                                       const std::string t = c.is_object() ? c.value("type", "") : "";
                                       return t != "text" && t != "hard_break" && t != "image2" &&
                                              t != "button" && t != "youtube2";
                                   });
        nlohmann::json kept = nlohmann::json::array();
        for (auto &child : *found) {
            // Anything that is not an object is kept as it is.
            if (!child.is_object()) {
                kept.push_back(std::move(child));
                continue;
            }
            // A plain text node with no marks and no children whose text is only spaces, tabs and
            // newlines, or empty.
            const bool blank = child.value("type", "") == "text" && !child.contains("marks") &&
                               (!child.contains("content") || child["content"].empty()) &&
                               child.value("text", std::string()).find_first_not_of(" \t\n") == std::string::npos;
            if (!(blank && betweenBlocks))
                kept.push_back(std::move(child));
        }
        *found = std::move(kept);
        // Children are queued after the array is replaced, so the pointers refer to the kept nodes
        // and stay valid while the array is no longer changed.
        for (auto &child : *found)
            pending.push_back(&child);
    }
    return node;
}

} // namespace scrivo::testing

#include "Uplinks/Conversion/HtmlTree.h"

namespace scrivo::testing {

// HTML straight to the document as JSON.
inline nlohmann::json documentOfHtml(const std::string &html, const DocumentBuilder::EmbedFetcher &fetch = nullptr)
{
    // The HTML is parsed first, and only its body is built into the document.
    auto parsed = HtmlDocument::parse(html);
    if (auto *error = std::get_if<Error>(&parsed)) {
        ADD_FAILURE() << "not parsed: " << messageOf(*error);
        return nullptr;
    }
    auto built = DocumentBuilder::htmlToBodyNodes(std::get<HtmlDocument>(parsed).body(), fetch);
    if (auto *error = std::get_if<Error>(&built)) {
        ADD_FAILURE() << "not built: " << messageOf(*error);
        return nullptr;
    }
    return nlohmann::json::parse(BodyNodeJson::write(std::get<BodyNode>(built)));
}

} // namespace scrivo::testing
