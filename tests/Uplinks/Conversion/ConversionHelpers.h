#pragma once

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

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
        return nullptr;
    }
    return nlohmann::json::parse(BodyNodeJson::write(std::get<BodyNode>(converted)));
}

// The JSON of a conversion by one route, or its error, with every embed
// request the conversion made; requests are answered with data, never over
// the network.
struct ConversionOutcome {
    std::string result;
    std::vector<std::string> requests;
    bool operator==(const ConversionOutcome &) const = default;
};

inline ConversionOutcome convertedBy(const std::string &markdown, MarkdownToDocument::Route route,
                                     std::optional<std::size_t> runBytes = std::nullopt)
{
    ConversionOutcome outcome;
    const auto fetch = [&outcome](BodyNodeType type, const std::string &link) -> std::optional<BodyNodeAttrs> {
        outcome.requests.push_back(std::string(toString(type)) + " " + link);
        BodyNodeAttrs attrs;
        attrs.url = link;
        return attrs;
    };
    auto converted = runBytes ? MarkdownToDocument::convert(markdown, fetch, route, *runBytes)
                              : MarkdownToDocument::convert(markdown, fetch, route);
    if (auto *error = std::get_if<Error>(&converted))
        outcome.result = "error: " + messageOf(*error);
    else
        outcome.result = BodyNodeJson::write(std::get<BodyNode>(converted));
    return outcome;
}

// A document (as JSON) written as Markdown.
inline std::string markdownOf(const nlohmann::json &document, const MarkdownSyntax &syntax = {})
{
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
        const bool betweenBlocks = current->value("type", "") != "paragraph" ||
                                   std::any_of(found->begin(), found->end(), [](const nlohmann::json &c) {
                                       const std::string t = c.is_object() ? c.value("type", "") : "";
                                       return t != "text" && t != "hard_break" && t != "image2" &&
                                              t != "button" && t != "youtube2";
                                   });
        nlohmann::json kept = nlohmann::json::array();
        for (auto &child : *found) {
            if (!child.is_object()) {
                kept.push_back(std::move(child));
                continue;
            }
            const bool blank = child.value("type", "") == "text" && !child.contains("marks") &&
                               (!child.contains("content") || child["content"].empty()) &&
                               child.value("text", std::string()).find_first_not_of(" \t\n") == std::string::npos;
            if (!(blank && betweenBlocks))
                kept.push_back(std::move(child));
        }
        *found = std::move(kept);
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

// What an author sees in the editor after opening a saved text; a second
// save must not move it again.
struct Reopened {
    const char *name;
    std::string markdown;
    std::string shown;
};

inline void expectReopenedAs(const std::vector<Reopened> &cases)
{
    for (const Reopened &c : cases) {
        const std::string shown = markdownOf(documentOf(c.markdown));
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(markdownOf(documentOf(shown)), shown) << c.name << ": a second save moves the text";
    }
}

// The words a reader sees in a document, in reading order: texts, alternative
// texts and button labels, split at white space and wherever one block, break
// or element ends and the next begins, so that words run together show.
inline std::vector<std::string> wordsOf(const nlohmann::json &document)
{
    std::vector<std::string> words;
    std::string word;
    const auto apart = [&] {
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    const auto add = [&](const std::string &text) {
        for (const char c : text) {
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                apart();
            else
                word += c;
        }
    };
    // (node, left): a node is left once all its children are done.
    std::vector<std::pair<const nlohmann::json *, bool>> pending{{&document, false}};
    while (!pending.empty()) {
        const auto [node, left] = pending.back();
        pending.pop_back();
        const std::string text = node->is_object() && node->contains("text") && node->at("text").is_string()
                                     ? node->at("text").get<std::string>()
                                     : std::string();
        if (!node->is_object() || left) {
            apart();
            continue;
        }
        if (!text.empty()) {
            // Text runs on into its neighbours; a link's or code's text
            // already holds its children's.
            add(text);
            continue;
        }
        apart();
        if (node->contains("attrs"))
            for (const char *key : {"alt", "text", "url", "videoId"})
                if (node->at("attrs").contains(key) && node->at("attrs").at(key).is_string()) {
                    add(node->at("attrs").at(key).get<std::string>());
                    apart();
                }
        if (!node->contains("content"))
            continue;
        pending.push_back({node, true});
        const auto &content = node->at("content");
        for (auto child = content.rbegin(); child != content.rend(); ++child)
            pending.push_back({&*child, false});
    }
    apart();
    return words;
}

} // namespace scrivo::testing
