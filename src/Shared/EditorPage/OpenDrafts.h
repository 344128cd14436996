#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace scrivo {

class EditorDraft;

// Every editor's post that is open or still saving, across the program: what
// the quit path asks before the program ends, and what is tried again when
// the network returns. Holds no draft alive. Main thread only.
class OpenDrafts {
public:
    static void add(const std::shared_ptr<EditorDraft> &draft);
    // The draft holding text an earlier run left for the post `postID` of
    // the account (`domain`, `authorID`), while it is being recovered with
    // no editor; none when there is none.
    static std::shared_ptr<EditorDraft> recovered(const std::string &domain, std::int64_t authorID,
                                                  std::int64_t postID);

    static bool anyUnsavedChanges();
    static bool anySavingStopped();
    static void endSessionOfAll();
    // Saves every draft's pending work now; `done` gets whether all of it
    // reached the service, once every draft has answered.
    static void saveAllNow(std::function<void(bool saved)> done);
    static void retryAllNow();
};

} // namespace scrivo
