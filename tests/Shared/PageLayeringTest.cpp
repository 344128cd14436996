#include <gtest/gtest.h>

#include <algorithm>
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

// Quit, log-out, a signal to end and the session's end all leave through
// Leaving, which the program and the account page stand on: it stands on the
// editor and the small views only, so no include runs back up from it.
TEST(PageLayering, LeavingStandsOnTheEditorAndTheViewsOnly)
{
    const std::vector<std::string> floors = {"Reactive/", "Model/", "Shared/Leaving/", "Shared/EditorPage/",
                                             "Shared/Views/"};
    std::vector<std::string> above;
    for (const auto &line : includesOf("Shared/Leaving", "\"")) {
        const auto path = line.substr(line.find('"') + 1);
        if (std::none_of(floors.begin(), floors.end(), [&](const std::string &floor) { return path.starts_with(floor); }))
            above.push_back(line);
    }
    EXPECT_EQ(above, std::vector<std::string>{});
}
