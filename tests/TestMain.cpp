#include <gtest/gtest.h>

#include "Reactive/MainScheduler.h"

#include <QApplication>

// Every test program runs inside one QApplication, so tests can use the main
// event loop, the main-thread scheduler and widgets on the offscreen platform.
// Its first screen is 1366 by 768, the smallest laptop screen in wide use, so
// windows are tried at the size where they are most likely not to fit; a
// second, short one (1280 by 400) is there for tests of windows that do not.
int main(int argc, char **argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCRIVO_TEST_SCREEN);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    scrivo::rx::MainScheduler::instance();
    return RUN_ALL_TESTS();
}
