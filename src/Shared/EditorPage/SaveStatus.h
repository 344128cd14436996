#pragma once

#include <QDateTime>
#include <QString>

namespace scrivo {

// Where the text on screen stands with the service, as the editor's save
// indicator tells it.
struct SaveStatus {
    enum class State {
        saved,      // what is on screen is on the service (or nothing was ever typed)
        waiting,    // changed; the save starts when the author pauses
        saving,     // a save is on its way
        notSaved,   // the last save failed; another try follows at `nextTry`
        refused,    // the service will not take this post's text; saving stopped
        conflict,   // the post was changed elsewhere; saving waits for the author's choice
        openFailed, // the post could not be opened; nothing can be typed
    };

    State state = State::saved;
    QString reason;     // in words, for every state from notSaved on
    QDateTime nextTry;  // notSaved: when the next try starts

    bool operator==(const SaveStatus &) const = default;
};

} // namespace scrivo
