#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace scrivo {

class EditorDraft;

// Every editor's post that is open or still saving, across the program: what
// the quit path asks before the program ends, and what is tried again when
// the network returns. Holds no draft alive but those kept: a draft whose
// saving stopped (the post changed elsewhere, or refused) holds text the
// service does not have when its editor closes, and stays open, for the
// editor opened next on its post and for the questions before leaving.
// Main thread only.
class OpenDrafts {
public:
    static void add(const std::shared_ptr<EditorDraft> &draft);
    // The draft with no editor holding text for the post `postID` of the
    // account (`domain`, `authorID`): text an earlier run left, being
    // recovered, or text whose saving stopped when its editor closed; none
    // when there is none.
    static std::shared_ptr<EditorDraft> waiting(const std::string &domain, std::int64_t authorID,
                                                std::int64_t postID);
    // Keeps `draft` open without an editor, until release(). The caller
    // holds it while either is called.
    static void keep(const std::shared_ptr<EditorDraft> &draft);
    static void release(const EditorDraft *draft);

    // Across every editor, also those whose page has closed but whose last
    // save is still under way (the quit path asks these).
    static bool anyUnsavedChanges();
    // Some draft holds text the service does not have and saving it has
    // stopped until the author chooses (changed elsewhere, or refused).
    static bool anySavingStopped();
    // The account logged out: nothing more is sent with its session, and
    // what the drafts hold unsaved stays in the journal for its next login.
    static void endSessionOfAll();
    // Saves every draft's pending work now; `done` gets whether all of it
    // reached the service, once every draft has answered.
    static void saveAllNow(std::function<void(bool saved)> done);
    // Tries every failed save again now (the network has come back).
    static void retryAllNow();
};

} // namespace scrivo
