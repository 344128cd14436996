/*
 * Tests RemoteImageLoader, which downloads a picture from an address, stores the encoded bytes on
 * disk under a name made from the address, and returns the picture fitted into a requested size.
 * The fixture answers registered paths and records each request, so a test can tell a disk hit,
 * which sends nothing, from a download. awaitSingle waits for one outcome of load and exposes
 * value, error and finished. Limits bound download bytes, pixels, side length and total time, and
 * the static decode applies the fitting and the limits on its own.
 */
#include "Uplinks/RemoteImageLoader.h"
#include "support/AwaitSingle.h"
#include "support/FakeServiceFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace scrivo;
using namespace scrivo::testing;

namespace {

// A solid fill makes every pixel the same colour, so two decodes of one picture can be compared at
// a single point.
QByteArray png(QSize size, QColor colour = Qt::darkCyan)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class RemoteImageLoaderTest : public FakeServiceTest {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        fake.on("GET", "/image/wide.png", Reply::text(200, png(QSize(400, 200)).toStdString(), "image/png"));
    }

    // Counts exact path matches only; each comparison's bool adds 0 or 1.
    std::size_t requestsFor(const std::string &path) const
    {
        std::size_t count = 0;
        for (const auto &request : fake.requests())
            count += request.path == path;
        return count;
    }

    QTemporaryDir dir;
    const QString wide = QStringLiteral("https://cdn.plumeway.test/image/wide.png");
};

} // namespace

TEST_F(RemoteImageLoaderTest, ASecondLoadComesFromTheDiskCacheWithoutARequest)
{
    RemoteImageLoader loader(dir.path());
    // Fitting 400x200 into 100x100 scales by 0.25, which gives 100x50.
    auto first = awaitSingle(loader.load(wide, QSize(100, 100)));
    ASSERT_TRUE(first.value);
    EXPECT_EQ(first.value->size(), QSize(100, 50)); // fitted, aspect ratio kept
    ASSERT_EQ(requestsFor("/image/wide.png"), 1u);
    // The image request must carry no Cookie header.
    EXPECT_FALSE(fake.requests()[0].header("Cookie"));

    // Named by the address's SHA-256, nothing of the address itself.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(wide.toUtf8(), QCryptographicHash::Sha256).toHex());
    // toHex gives lowercase hex, and the name ends in .png directly under the cache directory.
    EXPECT_EQ(loader.cacheFilePath(wide), dir.path() + "/" + hash + ".png");
    EXPECT_TRUE(QFile::exists(loader.cacheFilePath(wide)));

    RemoteImageLoader later(dir.path()); // as after a restart
    auto second = awaitSingle(later.load(wide, QSize(100, 100)));
    ASSERT_TRUE(second.value);
    EXPECT_EQ(second.value->size(), QSize(100, 50));
    EXPECT_EQ(second.value->pixelColor(50, 25), first.value->pixelColor(50, 25));
    // There is still only one request in all, because the second loader read the file the first
    // one wrote.
    EXPECT_EQ(requestsFor("/image/wide.png"), 1u);
}

TEST_F(RemoteImageLoaderTest, ACorruptCacheFileCountsAsAbsentAndIsReplaced)
{
    RemoteImageLoader loader(dir.path());
    // Plain text, a PNG cut to its first 40 bytes and an empty file must each count as no cache.
    // Each must cause one new download, and the file must be rewritten with bytes that decode
    // under default limits.
    for (const QByteArray &garbage : {QByteArray("not a picture"), png(QSize(10, 10)).left(40), QByteArray()}) {
        SCOPED_TRACE(garbage.size());
        const std::size_t before = requestsFor("/image/wide.png");
        QFile file(loader.cacheFilePath(wide));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
        file.close();

        auto outcome = awaitSingle(loader.load(wide, QSize(100, 100)));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(requestsFor("/image/wide.png"), before + 1);
        EXPECT_TRUE(RemoteImageLoader::decode([&] {
                        QFile cached(loader.cacheFilePath(wide));
                        cached.open(QIODevice::ReadOnly);
                        return cached.readAll();
                    }(), QSize(100, 100), {}));
    }
}

TEST_F(RemoteImageLoaderTest, OutsideAddressesAndAnswersAreHeldToTheLimits)
{
    fake.on("GET", "/image/huge.png", Reply::text(200, png(QSize(300, 300)).toStdString(), "image/png"));
    fake.on("GET", "/image/text", Reply::text(200, "<html>no picture</html>", "text/html"));
    fake.on("GET", "/image/gone.png", Reply::text(404, "missing"));
    // The limits are 4000 bytes and 40000 pixels. huge is 300x300 = 90000 pixels, and bulky is a
    // 1x1 PNG padded with 5000 zero bytes, so only its byte count is over.
    RemoteImageLoader::Limits limits;
    limits.maxDownloadBytes = 4000;
    limits.maxPixels = 200 * 200;
    RemoteImageLoader loader(dir.path(), limits);
    const QByteArray bulky = png(QSize(1, 1)) + QByteArray(5000, '\0');
    fake.on("GET", "/image/bulky.png", Reply::text(200, bulky.toStdString(), "image/png"));

    struct Case {
        const char *url;
        bool sent; // whether a request may go out at all
    };
    // The first five are refused before any request: a plain http address, one with a user and
    // password, a file address, an unparsable one and an empty one. The last four are fetched and
    // then refused.
    const Case cases[] = {
        {"http://cdn.plumeway.test/image/wide.png", false},
        {"https://user:pw@cdn.plumeway.test/image/wide.png", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"", false},
        {"https://cdn.plumeway.test/image/huge.png", true}, // more pixels than allowed
        {"https://cdn.plumeway.test/image/bulky.png", true}, // more bytes than allowed
        {"https://cdn.plumeway.test/image/text", true},
        {"https://cdn.plumeway.test/image/gone.png", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const std::size_t before = fake.requestCount();
        auto outcome = awaitSingle(loader.load(QString::fromUtf8(c.url), QSize(100, 100)));
        ASSERT_TRUE(outcome.finished());
        EXPECT_FALSE(outcome.value);
        EXPECT_TRUE(outcome.error);
        EXPECT_EQ(fake.requestCount(), before + (c.sent ? 1 : 0));
        // No failure may leave a cache file behind.
        EXPECT_FALSE(QFile::exists(loader.cacheFilePath(QString::fromUtf8(c.url))));
    }
}

TEST(RemoteImageDecode, PicturesAreFittedNeverEnlargedAndBoundedBeforeDecoding)
{
    // The limits are maxSide 1000 and maxPixels 250000. 1001x10 is refused for its side although
    // it has only 10010 pixels, and 600x600 = 360000 pixels is refused. 50x80 stays as it is
    // because pictures are never enlarged, and 200x800 fitted into 200x200 scales by 0.25 to
    // 50x200.
    RemoteImageLoader::Limits limits;
    limits.maxSide = 1000;
    limits.maxPixels = 500 * 500;
    struct Case {
        QSize size;
        QSize fit;
        QSize expected; // empty when refused
    };
    const Case cases[] = {
        {QSize(400, 200), QSize(100, 100), QSize(100, 50)},
        {QSize(50, 80), QSize(100, 100), QSize(50, 80)},
        {QSize(200, 800), QSize(200, 200), QSize(50, 200)},
        {QSize(1001, 10), QSize(100, 100), QSize()},
        {QSize(600, 600), QSize(100, 100), QSize()},
    };
    for (const Case &c : cases) {
        // The widths all differ, so each one names its case.
        SCOPED_TRACE(c.size.width());
        const auto image = RemoteImageLoader::decode(png(c.size), c.fit, limits);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(image);
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), c.expected);
        }
    }
}

TEST_F(RemoteImageLoaderTest, AHostThatKeepsTheDownloadOpenIsGivenUpAtTheTimeLimit)
{
    // Silent past the limit but well inside the transport's own idle limit:
    // only the limit on the whole download ends it.
    fake.on("GET", "/image/slow.png", Reply::neverAnswer());
    RemoteImageLoader::Limits limits;
    // The whole download may take at most 500 ms.
    limits.timeLimit = std::chrono::milliseconds(500);
    RemoteImageLoader loader(dir.path(), limits);
    auto outcome = awaitSingle(loader.load(QStringLiteral("https://cdn.plumeway.test/image/slow.png"), QSize(100, 100)));
    ASSERT_TRUE(outcome.finished());
    EXPECT_FALSE(outcome.value);
    EXPECT_TRUE(outcome.error);
}
