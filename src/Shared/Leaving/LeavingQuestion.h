#pragma once

#include <QString>

#include <functional>

namespace scrivo {

// What the author is asked on the way out (quitting, logging out) while the
// service does not have the latest text: leave anyway, or stay (or wait for
// a slow save). The ways out ask through this face, so that their tests
// answer for the author without a window.
class LeavingQuestion {
public:
    struct Words {
        QString text;
        QString informativeText;
        QString leave; // the button that leaves anyway
        QString stay;  // the button that stays (the default)
        // A save still on its way rather than one that failed: told, not warned.
        bool slow = false;
    };

    virtual ~LeavingQuestion() = default;

    // Asks; `answered(leave)` comes once with the author's choice, unless
    // the question is closed first.
    virtual void ask(const Words &words, std::function<void(bool leave)> answered) = 0;
    // Takes the open question away unanswered.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace scrivo
