// Both directions of the document conversion, and the two libraries the
// Markdown side is built on, over four texts: the CommonMark specification,
// a 1 MB text made by repeating it, real writing with HTML in it (the JSON
// library's README, a package's documentation, with details, tables and
// images) repeated to 1 MB and to 10 MB, and 1 MB and 10 MB of lines ending
// in hard breaks, and 1 MB of release notes with HTML in them (changelogs,
// from SCRIVO_CHANGELOGS, by default those Node.js installs).
//
// The specification comes from the file named by SCRIVO_COMMONMARK_SPEC
// (scripts/bench fetches it with npm); the real writing from
// SCRIVO_REAL_DOCUMENT, by default the README that nlohmann-json3-dev
// installs (compressed or not). In each input's group,
// "peer_cmark_html_plus_gumbo" is the yardstick of "markdown_to_json": the two
// libraries alone.
//
// Besides time, each Markdown -> JSON benchmark reports the most memory one
// conversion holds at once ("peak_MB", measured in a child process from its
// peak resident size) and that as a multiple of the input ("peak_x_input").

#include "BenchTexts.h"
#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/DocumentWriter.h"
#include "Uplinks/Conversion/MarkdownToDocument.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include <benchmark/benchmark.h>
#include <cmark.h>
#include <gumbo.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace scrivo;

namespace {

std::string realDocumentText()
{
    const char *given = std::getenv("SCRIVO_REAL_DOCUMENT");
    const std::string path = given ? given : "/usr/share/doc/nlohmann-json3-dev/README.md.gz";
    std::ifstream probe(path);
    if (!probe) {
        std::cerr << "Set SCRIVO_REAL_DOCUMENT to a Markdown file with HTML in it (" << path << " is missing)\n";
        std::exit(2);
    }
    if (!path.ends_with(".gz")) {
        std::stringstream text;
        text << probe.rdbuf();
        return text.str();
    }
    const std::string command = "gzip -dc '" + path + "'";
    const std::unique_ptr<FILE, decltype(&pclose)> gzip(popen(command.c_str(), "r"), &pclose);
    std::string text;
    char buffer[65536];
    for (std::size_t n; gzip && (n = std::fread(buffer, 1, sizeof buffer, gzip.get())) > 0;)
        text.append(buffer, n);
    return text;
}

// `sample` repeated to exactly `bytes`, cut at a line end.
std::string repeatedTo(const std::string &sample, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += sample.ends_with('\n') ? sample : sample + "\n";
    text.resize(bytes);
    text.resize(text.rfind('\n') + 1);
    return text;
}

// Release notes as projects publish them, with HTML tables of versions,
// anchors before every release and links to every commit: the changelogs
// that Node.js installs (SCRIVO_CHANGELOGS names another folder of them),
// newest first, to `bytes` (cut at a line end).
std::string changelogText(std::size_t bytes)
{
    const char *given = std::getenv("SCRIVO_CHANGELOGS");
    const std::filesystem::path folder = given ? given : "/usr/share/doc/nodejs/changelogs";
    std::vector<std::pair<int, std::filesystem::path>> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".md"))
            continue;
        // CHANGELOG_V20.md before CHANGELOG_V9.md; the archives last.
        const std::size_t digits = name.find_first_of("0123456789");
        files.push_back({digits == std::string::npos ? -1 : std::atoi(name.c_str() + digits), entry.path()});
    }
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a > b; });
    std::string text;
    for (const auto &[version, path] : files) {
        if (text.size() >= bytes)
            break;
        std::ifstream file(path);
        std::stringstream read;
        read << file.rdbuf();
        text += read.str();
        if (!text.ends_with('\n'))
            text += '\n';
    }
    if (text.size() < bytes) {
        std::cerr << "Set SCRIVO_CHANGELOGS to a folder of Markdown changelogs with HTML in them (" << folder
                  << " holds too little)\n";
        std::exit(2);
    }
    text.resize(bytes);
    text.resize(text.rfind('\n') + 1);
    return text;
}

enum Input { commonMark, commonMark1MB, real1MB, real10MB, hardBreaks1MB, hardBreaks10MB, changelog1MB };

constexpr std::string_view hardBreakLine = "A line of a poem, and a hard break after it.\\\n";

const std::string &input(Input which)
{
    static const std::string commonMarkText = bench::commonMarkSpecText();
    static const std::string real = realDocumentText();
    static std::map<Input, std::string> texts;
    auto found = texts.find(which);
    if (found != texts.end())
        return found->second;
    switch (which) {
    case commonMark: return texts[which] = commonMarkText;
    case commonMark1MB: return texts[which] = repeatedTo(commonMarkText, 1u << 20);
    case real1MB: return texts[which] = repeatedTo(real, 1u << 20);
    case real10MB: return texts[which] = repeatedTo(real, 10u << 20);
    case hardBreaks1MB: return texts[which] = repeatedTo(std::string(hardBreakLine), 1u << 20);
    case hardBreaks10MB: return texts[which] = repeatedTo(std::string(hardBreakLine), 10u << 20);
    case changelog1MB: return texts[which] = changelogText(1u << 20);
    }
    std::abort();
}

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The most memory `work` holds at once, in bytes: run in a child process,
// from its resident size before to its peak resident size, so that nothing
// the benchmark itself keeps counts.
long peakMemory(const std::function<void()> &work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        malloc_trim(0);
        const long before = statusKiB("VmRSS:");
        // Resets the peak resident size to the present one.
        std::ofstream("/proc/self/clear_refs") << "5";
        work();
        const long peak = (statusKiB("VmHWM:") - before) * 1024;
        const ssize_t written = write(pipeEnds[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(pipeEnds[1]);
    long peak = -1;
    if (child < 0 || read(pipeEnds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return peak;
}

void reportPeakMemory(benchmark::State &state, const std::string &markdown, const std::function<void()> &work)
{
    const long peak = peakMemory(work);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_x_input"] = static_cast<double>(peak) / static_cast<double>(markdown.size());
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

void MarkdownToJson(benchmark::State &state, Input which)
{
    const std::string &markdown = input(which);
    for (auto _ : state)
        benchmark::DoNotOptimize(documentJson(markdown));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markdown.size()));
    reportPeakMemory(state, markdown, [&] { benchmark::DoNotOptimize(documentJson(markdown)); });
}

void cmarkHtmlPlusGumbo(const std::string &markdown)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    char *html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8);
    GumboOutput *output = gumbo_parse_with_options(&options, html, std::strlen(html));
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&options, output);
    std::free(html);
}

void CmarkHtmlPlusGumbo(benchmark::State &state, Input which)
{
    const std::string &markdown = input(which);
    for (auto _ : state)
        cmarkHtmlPlusGumbo(markdown);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markdown.size()));
    reportPeakMemory(state, markdown, [&] { cmarkHtmlPlusGumbo(markdown); });
}

void JsonToMarkdown(benchmark::State &state, Input which)
{
    const std::string json = documentJson(input(which));
    if (!std::holds_alternative<BodyNode>(BodyNodeJson::read(json))) {
        state.SkipWithError("the document is past the bounds a post may have");
        return;
    }
    for (auto _ : state) {
        auto document = BodyNodeJson::read(json);
        benchmark::DoNotOptimize(DocumentWriter::bodyNodeToMarkdown(std::get<BodyNode>(document), MarkdownSyntax{}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

// Opening a post: its JSON read, written as Markdown and tried as a save
// (MarkdownTransformer::jsonToMarkdown), beside the peer's work on the
// Markdown that the post stands for.
void OpenPost(benchmark::State &state, Input which)
{
    const std::string &markdown = input(which);
    const std::string json = documentJson(markdown);
    const auto open = [&json] {
        benchmark::DoNotOptimize(MarkdownTransformer::jsonToMarkdown(json, MarkdownSyntax{}));
    };
    if (!std::holds_alternative<std::string>(MarkdownTransformer::jsonToMarkdown(json, MarkdownSyntax{}))) {
        state.SkipWithError("the document is past the bounds a post may have");
        return;
    }
    for (auto _ : state)
        open();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markdown.size()));
    reportPeakMemory(state, markdown, open);
}

// A post at the real limit, saved and opened again, and one byte past it,
// refused both ways; the time is that of the round trip. The post is one
// paragraph of quotes, each four bytes in a save's body, so that its
// Markdown is as short as a post at the limit can be. A post at the limit
// that does not travel both ways fails the benchmark: the tests check the
// same at a lowered limit, which would take them too long at this one.
void LargestPostRoundTrip(benchmark::State &state)
{
    const PublicationSession session{"pub", "sid"};
    const auto frame = MarkdownTransformer::markdownToJSON(session, "x");
    const std::size_t room =
        DocumentLimits::maxDocumentBytes - (DocumentLimits::sizeInBody(std::get<std::string>(frame)) - 1);
    const std::string atLimit = std::string(room / 4, '"') + std::string(room % 4, 'x');
    const auto roundTrip = [&] {
        const auto saved = MarkdownTransformer::markdownToJSON(session, atLimit);
        if (!std::holds_alternative<std::string>(saved))
            return false;
        const std::string &document = std::get<std::string>(saved);
        const auto opened = MarkdownTransformer::jsonToMarkdown(document, MarkdownSyntax{});
        return DocumentLimits::sizeInBody(document) == DocumentLimits::maxDocumentBytes &&
               std::holds_alternative<std::string>(opened) && std::get<std::string>(opened) == atLimit + "\n";
    };
    std::string past = std::get<std::string>(MarkdownTransformer::markdownToJSON(session, atLimit));
    past.insert(past.rfind("\"}"), "x");
    if (!std::holds_alternative<Error>(MarkdownTransformer::markdownToJSON(session, atLimit + "x")) ||
        !std::holds_alternative<Error>(MarkdownTransformer::jsonToMarkdown(past, MarkdownSyntax{}))) {
        state.SkipWithError("a post past the limit was taken");
        return;
    }
    for (auto _ : state) {
        if (!roundTrip()) {
            state.SkipWithError("a post at the limit did not travel both ways");
            return;
        }
    }
}

double fastest(const std::vector<double> &runs)
{
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}

} // namespace

int main(int argc, char **argv)
{
    for (const auto &[which, name] : {std::pair{commonMark, "commonmark"}, std::pair{commonMark1MB, "1MB"},
                                      std::pair{real1MB, "real_with_html_1MB"},
                                      std::pair{real10MB, "real_with_html_10MB"},
                                      std::pair{hardBreaks1MB, "hard_break_lines_1MB"},
                                      std::pair{hardBreaks10MB, "hard_break_lines_10MB"},
                                      std::pair{changelog1MB, "changelogs_with_html_1MB"}}) {
        const std::string group = std::string("conversion/") + name + "/";
        // With --benchmark_repetitions, the fastest run beside the median:
        // the least disturbed by the rest of the machine.
        benchmark::RegisterBenchmark((group + "markdown_to_json").c_str(), MarkdownToJson, which)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark((group + "peer_cmark_html_plus_gumbo").c_str(), CmarkHtmlPlusGumbo, which)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark((group + "open_post").c_str(), OpenPost, which)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark((std::string("conversion_back/") + name + "/json_to_markdown").c_str(),
                                     JsonToMarkdown, which)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("limits/largest_post/round_trip", LargestPostRoundTrip)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
