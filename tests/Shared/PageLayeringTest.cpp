#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The includes of every source file under src/<folder> that name `target`.
std::vector<std::string> includesOf(const std::string &folder, const std::string &target)
{
    std::vector<std::string> found;
    const auto root = std::filesystem::path(SCRIVO_SOURCE_DIR) / "src" / folder;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
            if (line.starts_with("#include") && line.find(target) != std::string::npos)
                found.push_back(entry.path().filename().string() + ": " + line);
    }
    return found;
}

} // namespace

// The editor opens the publish sheet; the sheet reaches the editor through
// the small interface it declares, so the two pages never include each other.
TEST(PageLayering, ThePublishPageIncludesNothingOfTheEditorPage)
{
    EXPECT_EQ(includesOf("Shared/PublishPage", "Shared/EditorPage/"), std::vector<std::string>{});
}
