#pragma once

#include <future>
#include <thread>

namespace scrivo {

// Start-up work that the first window needs but not at once: the system's
// font list (read when the first text is measured), the session bus (asked by
// the accessibility bridge when the first widgets are made) and the image
// plugins (looked through when the menu bar loads its first icon). Each goes
// on a thread of its own while the store opens and the window is built;
// whoever needs it first only waits for what is left.
//
//     auto fonts = StartupWarmUp::readFontConfiguration(); // before QApplication
//     QApplication app(argc, argv);
//     const StartupWarmUp warmUp(fonts);                   // ended before app
class StartupWarmUp {
public:
    // The font configuration needs no application: it is read while the
    // application connects to the display.
    static std::shared_future<void> readFontConfiguration();

    explicit StartupWarmUp(std::shared_future<void> fontConfiguration);
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::thread fonts_;
    std::thread busAndImages_;
};

} // namespace scrivo
