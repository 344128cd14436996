/*
 * Tests the startup walkthrough and the sheet that holds it, each over a store opened through
 * StoreFixture and a SettingsWatcher built on its view context. The checks cover the walkthrough's
 * fixed size and its one welcome page, with its texts and a forward arrow near the bottom right
 * corner. They also check that the arrow is drawn in the watcher's highlight colour and follows
 * later changes. The last test shows that Done and Escape only hide the walkthrough for the
 * current run, while the forward arrow finishes it, which is seen after the store is reopened.
 */
#include "support/StoreFixture.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Shared/App/AppViewModel.h"
#include "Shared/SettingsPage/SettingsPageStore.h"
#include "Shared/StartupWalkthrough/NavigationArrow.h"
#include "Shared/StartupWalkthrough/StartupWalkthrough.h"
#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"
#include "Shared/StartupWalkthrough/WelcomeSplash.h"
#include "Shared/State/SettingsWatcher.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {

using StartupWalkthroughTest = StoreFixture;

// How many pixels of the arrow's picture are drawn in `colour`.
int pixelsIn(QWidget &arrow, const QColor &colour)
{
    // Colours are compared by rgb(), which QColor reports as opaque, so alpha is left out; blended
    // edge pixels in other colours are not counted.
    const QImage image = arrow.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
    return count;
}

} // namespace

TEST_F(StartupWalkthroughTest, WelcomePageWithItsTextsAndArrowAtTheBottomRight)
{
    auto container = open();
    SettingsWatcher settings(container->viewContext());
    QWidget window;
    window.resize(1200, 1000);
    // The window is the parent, so it owns and deletes the walkthrough; the callback does nothing
    // in this test.
    auto *walkthrough = new StartupWalkthrough(settings, [] {}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(walkthrough->size(), QSize(750, 750));
    window.resize(400, 300);
    // qWait(0) lets the queued resize and layout events run before the size is checked again.
    QTest::qWait(0);
    EXPECT_EQ(walkthrough->size(), QSize(750, 750)) << "fixed, whatever the window size";

    EXPECT_EQ(walkthrough->selectedPage(), 0);
    EXPECT_EQ(walkthrough->pageCount(), 1);
    WelcomeSplash *welcome = walkthrough->welcomeSplash();
    EXPECT_EQ(welcome->findChild<QLabel *>("title")->text(), "Welcome to Scrivo for Plumeway.");
    EXPECT_EQ(welcome->findChild<QLabel *>("body")->text(),
              "Scrivo for Plumeway is a beautiful, native Markdown editor for Plumeway. "
              "If you've never used Markdown, you'll love it.");

    NavigationArrow *arrow = welcome->forwardArrow();
    EXPECT_TRUE(arrow->forward());
    EXPECT_EQ(arrow->symbolName(), "arrow.right");
    // The arrow's rectangle is taken in the welcome page's coordinates. QRect::right() is left +
    // width - 1, so with a margin metric of 11 on a 750-wide page, margin is 12 and right() must
    // reach at least 737; the bottom edge is tested against the same right-hand metric, and top
    // must lie below 562.
    const QRect inPage(arrow->mapTo(welcome, QPoint(0, 0)), arrow->size());
    const int margin = welcome->style()->pixelMetric(QStyle::PM_LayoutRightMargin) + 1;
    EXPECT_GE(inPage.right(), welcome->width() - margin - 1);
    EXPECT_GE(inPage.bottom(), welcome->height() - margin - 1);
    EXPECT_GT(inPage.top(), welcome->height() * 3 / 4);
}

TEST_F(StartupWalkthroughTest, ArrowIsDrawnInTheHighlightColourAndFollowsIt)
{
    auto container = open();
    auto &context = container->viewContext();

    SettingsWatcher settings(context);

    // No AppConfig stored: red.
    StartupWalkthrough walkthrough(settings, [] {});
    NavigationArrow &arrow = *walkthrough.welcomeSplash()->forwardArrow();
    EXPECT_EQ(walkthrough.highlightColor(), HighlightColors::red());
    // More than ten pixels are required, so a few stray pixels of the colour elsewhere in the
    // widget cannot pass the check.
    EXPECT_GT(pixelsIn(arrow, HighlightColors::red()), 10);

    // Stored green, changed through the settings store while open: green.
    SettingsPageStore store(context);
    store.update([](AppConfig &c) { c.setHighlightColor(HighlightColors::green()); });
    // No event loop runs between the update and the check, so the walkthrough sees the new colour
    // as soon as the store's update returns.
    EXPECT_EQ(walkthrough.highlightColor(), HighlightColors::green());
    EXPECT_GT(pixelsIn(arrow, HighlightColors::green()), 10);
    EXPECT_EQ(pixelsIn(arrow, HighlightColors::red()), 0);

    // A walkthrough made over a stored colour starts with it.
    store.update([](AppConfig &c) { c.setHighlightColor(HighlightColors::purple()); });
    // The new walkthrough reads the stored purple when it is built, not from any change signal.
    StartupWalkthrough later(settings, [] {});
    EXPECT_GT(pixelsIn(*later.welcomeSplash()->forwardArrow(), HighlightColors::purple()), 10);
}

// "Done" hides the walkthrough for this run; the forward arrow of the last
// page finishes it, so it stays away at the next start.
TEST_F(StartupWalkthroughTest, DoneHidesForThisRunWhileTheArrowFinishesForGood)
{
    enum class Control { done, escape, arrow };
    const struct {
        const char *name;
        Control control;
        bool shownAgain;
    } cases[] = {
        {"Done", Control::done, true},
        {"Escape", Control::escape, true},
        {"forward arrow", Control::arrow, false},
    };
    // Each case gets its own temporary folder, so a walkthrough finished in one case cannot leak
    // into the next.
    for (const auto &c : cases) {
        QTemporaryDir caseDir;
        const auto o = optionsIn(caseDir);
        {
            auto container = open(o);
            auto &context = container->viewContext();
            auto model = AppViewModel::create(context);
            ASSERT_TRUE(model->showStartupWalkthrough()) << c.name;
            SettingsWatcher settings(context);

            // The first callback only clears the model's flag for this run; the second asks the
            // model to finish the walkthrough, which is the one path expected to survive a reopen.
            StartupWalkthroughSheet sheet(
                settings, [&] { model->setShowStartupWalkthrough(false); },
                [&] { model->finishStartupWalkthrough(); });
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
            switch (c.control) {
            case Control::done:
                QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
                break;
            case Control::escape:
                QTest::keyClick(&sheet, Qt::Key_Escape);
                break;
            case Control::arrow:
                QTest::mouseClick(sheet.walkthrough()->welcomeSplash()->forwardArrow(), Qt::LeftButton);
                break;
            }
            EXPECT_FALSE(model->showStartupWalkthrough()) << c.name;
            EXPECT_FALSE(sheet.isVisible()) << c.name;
        }
        auto reopened = open(o);
        auto model = AppViewModel::create(reopened->viewContext());
        EXPECT_EQ(model->showStartupWalkthrough(), c.shownAgain) << c.name;
    }
}
