#pragma once

#include "support/DemoPublication.h"
#include "support/FakeServiceFixture.h"
#include "support/LoginRoutes.h"
#include "support/StoreFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Shared/App/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace scrivo::test {

// The real main window over a real store file, against the fake service with
// one writer and a publication that remembers what is done to its posts. The
// publication's clock moves one minute per change, so the dates it writes
// are known.
//
// With SCRIVO_ROAD_SCREENSHOTS set to a folder, every step leaves a picture
// of the window there (run under a real display server to see it as a user).
class RoadTest : public scrivo::testing::FakeServiceTest, protected TestStore {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        // Dialogs take their title from it, as in the program.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Scrivo"));
        scrivo::testing::addLoginRoutes(fake, writer);
        publication = std::make_unique<scrivo::testing::DemoPublication>(
            scrivo::testing::DemoPublication::samplePosts(), [this] { return nextServiceTime(); });
        publication->install(fake);
        container = open();
        ASSERT_TRUE(container);
        // The walkthrough has tests of its own; here it would cover the window.
        container->viewContext().insertAppConfig()->setStartupWalkthroughDone(true);
        ASSERT_FALSE(container->viewContext().save().has_value());
    }

    void TearDown() override
    {
        window.reset();
        container.reset();
        FakeServiceTest::TearDown();
    }

    MainWindow &showWindow(MainWindow::Hooks hooks = {})
    {
        window = std::make_unique<MainWindow>(container->viewContext(), std::move(hooks));
        // Pictures show the window as the program opens it on that screen.
        if (qEnvironmentVariableIsEmpty("SCRIVO_ROAD_SCREENSHOTS"))
            window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    std::string nextServiceTime()
    {
        const int minute = ++serviceMinutes;
        char text[40];
        std::snprintf(text, sizeof text, "2025-05-01T%02d:%02d:00.000Z", 9 + minute / 60, minute % 60);
        return text;
    }

    // "METHOD target" of every request after the first `from`.
    std::vector<std::string> requestsSince(std::size_t from) const
    {
        std::vector<std::string> lines;
        const auto all = fake.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].path != scrivo::testing::probePath)
                lines.push_back(all[i].method + " " + all[i].target());
        return lines;
    }

    template <class F>
    bool waitFor(F done)
    {
        return QTest::qWaitFor(done, 60000); // a bound against hanging, for a busy machine
    }

    void screenshot(const QString &name)
    {
        const QByteArray folder = qgetenv("SCRIVO_ROAD_SCREENSHOTS");
        if (folder.isEmpty() || !window)
            return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        QTest::qWait(200); // let pending paints and the window manager settle
        // On a real display the whole screen, so that dialogs show too.
        const QPixmap shot = QGuiApplication::platformName() == QLatin1String("xcb")
                                 ? window->screen()->grabWindow(0)
                                 : window->grab();
        shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
    }

    scrivo::testing::LoginAccount writer;
    std::unique_ptr<scrivo::testing::DemoPublication> publication;
    std::unique_ptr<PersistentContainer> container;
    std::unique_ptr<MainWindow> window;
    std::atomic<int> serviceMinutes{0};
};

} // namespace scrivo::test
