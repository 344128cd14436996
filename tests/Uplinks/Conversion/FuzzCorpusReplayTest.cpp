#include "../../../fuzz/ConversionFuzzing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::filesystem::path> corpus(const char *direction)
{
    const auto folder = std::filesystem::path(SCRIVO_SOURCE_DIR) / "fuzz/corpus" / direction;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

std::string contents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

template <class Run>
void replay(const char *direction, Run run)
{
    const auto files = corpus(direction);
    ASSERT_FALSE(files.empty()) << direction;
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string input = contents(file);
        run(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
    }
}

} // namespace

// Every input the fuzzers kept, crashes found included, runs again here under
// the sanitizers of the test build; a failed check aborts the test program.
TEST(FuzzCorpus, MarkdownInputsStillConvert)
{
    replay("markdown", scrivo::fuzzing::markdownToJson);
}

TEST(FuzzCorpus, DocumentInputsStillConvert)
{
    replay("json", scrivo::fuzzing::jsonToMarkdown);
}
