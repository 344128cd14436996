/*
 * Tests the shared view helpers. It checks that each listed symbol and named picture draws
 * something, and that unknown names give null results. The program icon must match the launcher's
 * SVG file at common sizes. CrossPlatformLink is enabled, and opens, only for http or https
 * addresses with a host. BigAlertOverlay is driven by a virtual clock, and MacSectionDivider is
 * checked for its single line and margins.
 */
#include "Platform/UrlOpener.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/Views/BigAlertOverlay.h"
#include "Shared/Views/CrossPlatformLink.h"
#include "Shared/Views/MacSectionDivider.h"
#include "Shared/Views/Symbols.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

using namespace scrivo;
using namespace std::chrono_literals;

namespace {

// Whether anything at all was drawn.
bool hasInk(const QPixmap &pixmap)
{
    // A pixel with alpha above zero counts as drawn. A fully transparent or null pixmap gives
    // false.
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(SharedViews, EverySymbolAndPictureIsDrawnAndUnknownNamesGiveNothing)
{
    for (std::string_view name : symbolNames()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(hasSymbol(name));
        EXPECT_TRUE(hasInk(symbolIcon(name).pixmap(24, 24)));
    }
    for (const char *name : {"pencil.tip", "person.fill", "person.crop.circle.badge.minus", "envelope.fill",
                             "paragraph", "t.bubble.fill", "flag.fill", "link", "checkmark"})
        EXPECT_TRUE(hasSymbol(name)) << name;
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());

    for (const char *name : {"login", "my_documents", "hello"}) {
        SCOPED_TRACE(name);
        const QPixmap pixmap = picture(name, QSize(300, 200));
        // The picture is scaled to fit the 300 by 200 box. A 200 by 200 result means the height
        // limits it, so the source is square.
        EXPECT_EQ(pixmap.size(), QSize(200, 200)); // fitted, aspect kept
        EXPECT_TRUE(hasInk(pixmap));
    }
    EXPECT_TRUE(picture("nothing", QSize(10, 10)).isNull());

    // Icons take the asked tint.
    const QImage red = symbolIcon("person.fill", Qt::red).pixmap(24, 24).toImage();
    // A single pixel, expected to lie inside the glyph, is sampled and compared by rgb() alone, so
    // partial alpha does not matter.
    EXPECT_EQ(QColor(red.pixel(12, 7)).rgb(), QColor(Qt::red).rgb());
}

// The window's icon is drawn without Qt's SVG icon plugin, and looks as
// that plugin draws the launcher entry's icon file.
TEST(SharedViews, TheProgramIconIsTheEntrysIconAtEverySizeAWindowManagerAsks)
{
    const QIcon ours = programIcon();
    const QIcon file(QStringLiteral(":/icons/scrivo.svg"));
    for (int side : {16, 32, 64, 128}) {
        SCOPED_TRACE(side);
        const QImage drawn = ours.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage expected = file.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), QSize(side, side));
        ASSERT_EQ(expected.size(), drawn.size());
        EXPECT_TRUE(hasInk(QPixmap::fromImage(drawn)));
        // worst holds the largest difference in any channel over all pixels. A tolerance of 2
        // allows for rounding between the two ways of drawing.
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 2);
    }
}

TEST(SharedViews, LinksOpenOnlyWebAddresses)
{
    struct Case {
        const char *url;
        bool opens;
    };
    const Case cases[] = {
        {"https://tinyletter.plumeway.test/account", true},
        {"http://example.com/", true},
        {"HTTPS://example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:a@example.com", false},
        {"https:///nohost", false},
    };
    std::vector<QUrl> opened;
    // The handler records each address instead of opening a browser. It is reset at the end so
    // other tests do not use it.
    platform::setUrlHandlerForTesting([&](const QUrl &url) { opened.push_back(url); return true; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        CrossPlatformLink link(QUrl(c.url), QStringLiteral("<b>label</b>"), symbolIcon("link"));
        EXPECT_EQ(link.text(), "<b>label</b>");
        // The link is enabled only when its address would open, and clicking a disabled link
        // reaches the handler zero times.
        EXPECT_EQ(link.isEnabled(), c.opens);
        link.click();
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        // openInBrowser applies the same rule by itself and returns false for an address it
        // refuses.
        EXPECT_EQ(platform::openInBrowser(QUrl(c.url)), c.opens);
    }
    platform::setUrlHandlerForTesting(nullptr);
}

TEST(SharedViews, BigAlertOverlayGrowsInAndAsksToBeHiddenTwoSecondsLater)
{
    for (bool startMinimized : {true, false}) {
        SCOPED_TRACE(startMinimized);
        // A VirtualScheduler drives the timer, so the two-second wait is reached by advancing the
        // clock and not by sleeping.
        auto clock = std::make_shared<rx::VirtualScheduler>();
        bool visible = true;
        int hideRequests = 0;
        QWidget owner;
        auto *layout = new QVBoxLayout(&owner);
        auto *overlay = new BigAlertOverlay(
            "checkmark", "<b>Published</b>", startMinimized,
            [&] {
                visible = false;
                ++hideRequests;
            },
            clock);
        layout->addWidget(overlay);
        // When the overlay starts minimized its size hint is 0 by 0; otherwise it is 200 by 200.
        // Once shown, it is no longer minimized, whichever way it started.
        EXPECT_EQ(overlay->sizeHint(), startMinimized ? QSize(0, 0) : QSize(200, 200));
        owner.resize(500, 500);
        owner.show();
        EXPECT_FALSE(overlay->minimized());
        EXPECT_LE(overlay->width(), 200);
        EXPECT_LE(overlay->height(), 200);
        // The last QLabel found is expected to use Qt::PlainText, so tags such as <b> are shown as
        // characters instead of being read as formatting.
        EXPECT_EQ(overlay->findChildren<QLabel *>().last()->textFormat(), Qt::PlainText);

        clock->advanceBy(1999ms);
        EXPECT_TRUE(visible);
        // The hide request comes at exactly 2000 ms: 1999 ms is not enough.
        clock->advanceBy(1ms);
        EXPECT_FALSE(visible);
        EXPECT_EQ(hideRequests, 1);
        // The request is made even when the owner already hid it.
        overlay->hide();
        overlay->show();
        // Showing the overlay again starts a new two-second wait, which gives the second request.
        clock->advanceBy(2000ms);
        EXPECT_EQ(hideRequests, 2);
    }
}

TEST(SharedViews, SectionDividerIsOneLineWithMarginsAboveAndBelow)
{
    // The divider must hold exactly one horizontal line, with equal, non-zero margins above and
    // below and no margin at the sides.
    MacSectionDivider divider;
    const auto lines = divider.findChildren<QFrame *>();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->frameShape(), QFrame::HLine);
    const QMargins margins = divider.layout()->contentsMargins();
    EXPECT_GT(margins.top(), 0);
    EXPECT_EQ(margins.top(), margins.bottom());
    EXPECT_EQ(margins.left(), 0);
    EXPECT_EQ(margins.right(), 0);
}
