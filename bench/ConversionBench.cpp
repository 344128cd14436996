// Both directions of the document conversion, and the two libraries the
// Markdown side is built on, over the CommonMark specification text and a
// 1 MB text made by repeating it.
//
// The text comes from the file named by SCRIVO_COMMONMARK_SPEC (scripts/bench
// fetches it with npm). In each input's group, "peer_cmark_html_plus_gumbo"
// is the yardstick of "markdown_to_json": the two libraries alone.

#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"

#include <benchmark/benchmark.h>
#include <cmark.h>
#include <gumbo.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace scrivo;

namespace {

std::string commonMarkText()
{
    const char *path = std::getenv("SCRIVO_COMMONMARK_SPEC");
    std::ifstream file(path ? path : "");
    if (!file) {
        std::cerr << "Set SCRIVO_COMMONMARK_SPEC to the CommonMark specification's spec.txt\n";
        std::exit(2);
    }
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string &input(int which)
{
    static const std::string commonMark = commonMarkText();
    static const std::string megabyte = [] {
        std::string text;
        while (text.size() < (1u << 20))
            text += commonMark;
        text.resize(1u << 20);
        return text;
    }();
    return which == 0 ? commonMark : megabyte;
}

std::string documentJson(const std::string &markdown)
{
    auto document = MarkdownToDocument::convert(markdown, nullptr);
    if (!std::holds_alternative<BodyNode>(document)) {
        std::cerr << "the input does not convert\n";
        std::exit(1);
    }
    return BodyNodeJson::write(std::get<BodyNode>(document));
}

void MarkdownToJson(benchmark::State &state, int which)
{
    const std::string &markdown = input(which);
    for (auto _ : state)
        benchmark::DoNotOptimize(documentJson(markdown));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markdown.size()));
}

void CmarkHtmlPlusGumbo(benchmark::State &state, int which)
{
    const std::string &markdown = input(which);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    for (auto _ : state) {
        char *html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8);
        GumboOutput *output = gumbo_parse_with_options(&options, html, std::strlen(html));
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&options, output);
        std::free(html);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markdown.size()));
}

void JsonToMarkdown(benchmark::State &state, int which)
{
    const std::string json = documentJson(input(which));
    for (auto _ : state) {
        auto document = BodyNodeJson::read(json);
        benchmark::DoNotOptimize(DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(document), MarkdownSyntax{}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

} // namespace

int main(int argc, char **argv)
{
    for (const auto &[which, name] : {std::pair{0, "commonmark"}, std::pair{1, "1MB"}}) {
        const std::string group = std::string("conversion/") + name + "/";
        benchmark::RegisterBenchmark((group + "markdown_to_json").c_str(), MarkdownToJson, which)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "peer_cmark_html_plus_gumbo").c_str(), CmarkHtmlPlusGumbo, which)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("conversion_back/") + name + "/json_to_markdown").c_str(),
                                     JsonToMarkdown, which)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
