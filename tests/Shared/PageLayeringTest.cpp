#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

// The program's folders stand in floors, each on the ones below it: what the
// pages stand on (State), the small views, the pages that stand on no other
// page, the editor (which opens the publish sheet through its PostEditor
// face), the one way out (Leaving, which waits for the editors), the account
// page (whose log-out leaves through Leaving), and what stands above them all
// (App). No file includes a floor above its own or another folder of its own
// floor, and no file lies outside the floors.
TEST(PageLayering, NoIncludeRunsBackUpTheFloors)
{
    const std::map<std::string, int> floors{
        {"resources", 0},    {"State", 0},         {"Views", 1},
        {"DraftsPage", 2},   {"PublishPage", 2},   {"SettingsPage", 2}, {"StartupWalkthrough", 2},
        {"EditorPage", 3},   {"Leaving", 4},       {"AccountPage", 5},  {"App", 6},
    };
    const auto floorOf = [&](const std::string &folder) {
        const auto found = floors.find(folder);
        return found == floors.end() ? -1 : found->second;
    };
    const auto root = std::filesystem::path(SCRIVO_SOURCE_DIR) / "src" / "Shared";
    std::vector<std::string> upward;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const auto relative = std::filesystem::relative(entry.path(), root);
        const std::string folder = relative.begin()->string();
        const int floor = floorOf(folder);
        if (floor < 0) {
            upward.push_back(relative.string() + ": outside the floors");
            continue;
        }
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            const std::string prefix = "#include \"Shared/";
            if (!line.starts_with(prefix))
                continue;
            const auto slash = line.find('/', prefix.size());
            const std::string target = slash == std::string::npos ? std::string() : line.substr(prefix.size(), slash - prefix.size());
            const int targetFloor = floorOf(target);
            if (targetFloor < 0 || targetFloor > floor || (targetFloor == floor && target != folder))
                upward.push_back(relative.string() + ": " + line);
        }
    }
    EXPECT_EQ(upward, std::vector<std::string>{});
}

// Quit, log-out, a signal to end and the session's end all leave through
// Leaving, which the program and the account page stand on: it stands on the
// editor, the small views and the shared state only, so no include runs back
// up from it.
TEST(PageLayering, LeavingStandsOnTheEditorAndTheViewsOnly)
{
    const std::vector<std::string> floors = {"Reactive/", "Model/", "Shared/Leaving/", "Shared/EditorPage/",
                                             "Shared/Views/", "Shared/State/"};
    std::vector<std::string> above;
    for (const auto &line : includesOf("Shared/Leaving", "\"")) {
        const auto path = line.substr(line.find('"') + 1);
        if (std::none_of(floors.begin(), floors.end(), [&](const std::string &floor) { return path.starts_with(floor); }))
            above.push_back(line);
    }
    EXPECT_EQ(above, std::vector<std::string>{});
}

// The draft's logic (its text, saving, opening and status) stands below the
// editor's views and its store: nothing in EditorPage/Draft includes the rest
// of EditorPage, so it can be read and tested without a widget.
TEST(PageLayering, TheDraftStandsBelowTheEditorsViewsAndStore)
{
    std::vector<std::string> above;
    for (const auto &line : includesOf("Shared/EditorPage/Draft", "\"Shared/EditorPage/"))
        if (line.find("\"Shared/EditorPage/Draft/") == std::string::npos)
            above.push_back(line);
    EXPECT_EQ(above, std::vector<std::string>{});
}
