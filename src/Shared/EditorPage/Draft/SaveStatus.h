#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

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

    // What the status is made of: the editor's post and its automatic saving.
    struct Inputs {
        std::optional<QString> openFailure; // why the post could not be opened
        bool openFailedForGood = false;     // reading it again cannot help
        bool discarded = false;             // the post is gone: nothing is left to save
        bool conflict = false;              // changed elsewhere since this editor read or wrote it
        std::optional<QString> refusal;     // why the service will not take the text
        bool saving = false;
        bool pendingChange = false;
        int failuresInARow = 0;
        QString failure; // why the last save failed
        bool lastAttemptTimedOut = false;
        std::chrono::milliseconds attemptLimit{};
        std::chrono::milliseconds retryWait{}; // from now to the next try
        // The text itself cannot be converted into a post (too long, too
        // deep): a new post would refuse it as well.
        bool textRefused = false;
        // Why typed text is not kept on this computer (the program's
        // journal could not be opened or written); none while it is.
        std::optional<QString> journalProblem;
    };

    State state = State::saved;
    QString reason;     // in words, for every state from notSaved on
    QDateTime nextTry;  // notSaved: when the next try starts
    bool canOpenAgain = false; // openFailed: reading the post again may help
    // refused: a post of its own may take the text (not when the text itself
    // is past what any post can hold).
    bool canSaveAsNew = false;
    // Said beside any state, for as long as it lasts: what is typed is not
    // kept on this computer, and why.
    std::optional<QString> journalProblem;

    bool operator==(const SaveStatus &) const = default;

    // The status of `in` at `now`. `shown` is the status so far: the same
    // failure again keeps the time of its next try, so that the time shown
    // does not creep on with every change.
    static SaveStatus of(const Inputs &in, const SaveStatus &shown, const QDateTime &now);
    // The words for State::conflict.
    static QString conflictReason();

private:
    // The state, its reason and its next try; the journal aside.
    static SaveStatus stateOf(const Inputs &in, const SaveStatus &shown, const QDateTime &now);
};

} // namespace scrivo
