#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace scrivo {

// Work the first window does not show waits until that window has been drawn,
// so that it appears as soon as a bare window would: the keyring, the
// network, the clipboard and the walkthrough sheet come a moment later.
//
// Nothing waits unless the program holds the start (tests that build a page
// on its own get its work at once, as before).
class FirstShow {
public:
    // Called before the first window is built: work waits from now on, until
    // release(), or at the latest `limit` after this call (a window that is
    // never drawn, e.g. started minimised, must not keep the work back).
    static void hold(std::chrono::milliseconds limit = std::chrono::seconds(1));
    // The first window has been drawn: what waited runs now, in its order.
    static void release();
    static bool held();

    // Runs `work` now when nothing is held, else once the first window has
    // been drawn; not at all when `context` has gone by then.
    static void after(QObject *context, std::function<void()> work);
};

} // namespace scrivo
