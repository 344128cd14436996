/*
 * Tests pngDataURL, which turns a QImage into a base64 PNG data URL sized in whole points, the
 * ImagePOSTData records' JSON encoding and strict decoding, and uploadImage, which POSTs the data
 * URL with the session cookie to /api/v1/image and delivers the published URL. decodedPNG reads a
 * data URL back into an image so sizes and pixels can be compared. captured collects what a call
 * prints to stdout, because failed conversions and some decoding failures print one line.
 */
#include "Uplinks/ImageUpload.h"
#include "Uplinks/Records/Json.h"
#include "Uplinks/PngDataUrl.h"
#include "Uplinks/Records/ImagePOSTData.h"

#include "support/AwaitSingle.h"
#include "support/FakeServiceFixture.h"
#include "support/ImageRoutes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::testing;
using Json = nlohmann::json;

namespace {

// A failed conversion returns exactly this prefix with nothing after it.
const std::string prefix = "data:image/png;base64,";

// An image of `pixels` whose pixel density makes its size in points pixels / dpr.
QImage pictured(QSize pixels, double dpr, QColor fill = QColor(10, 120, 200))
{
    // ARGB32 keeps the fill's alpha, which a transparent fill needs.
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(fill);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The PNG inside a data URL, read back.
QImage decodedPNG(const std::string &dataURL)
{
    // rfind at position 0 tests that the URL starts with the prefix; any other URL gives a null
    // image.
    if (dataURL.rfind(prefix, 0) != 0)
        return {};
    // Invalid base64 aborts decoding, so a damaged URL also yields a null image rather than a
    // partly read one.
    const auto png = QByteArray::fromBase64(QByteArray::fromStdString(dataURL.substr(prefix.size())),
                                            QByteArray::AbortOnBase64DecodingErrors);
    return QImage::fromData(png, "PNG");
}

std::string captured(const std::function<void()> &work)
{
    ::testing::internal::CaptureStdout();
    work();
    return ::testing::internal::GetCapturedStdout();
}

} // namespace

TEST(PngDataUrl, PngHasTheImagesSizeInWholePoints)
{
    struct Case {
        const char *name;
        QSize pixels;
        double dpr;
        QSize expected;
    };
    // The PNG's size is pixels divided by density, cut to whole points: 1007/10 gives 100, 151/1.5
    // gives 100 and 76/1.5 gives 50, and 10/0.5 gives 20.
    const std::vector<Case> cases{
        {"one pixel per point", {64, 32}, 1.0, {64, 32}},
        {"100.7 by 50.2 points", {1007, 502}, 10.0, {100, 50}},
        {"twice as many pixels as points", {200, 100}, 2.0, {100, 50}},
        {"fractional density", {151, 76}, 1.5, {100, 50}},
        {"fewer pixels than points", {10, 5}, 0.5, {20, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = pngDataURL(pictured(c.pixels, c.dpr));
        // The base64 text must not be broken into lines.
        EXPECT_EQ(url.find_first_of("\r\n"), std::string::npos);
        const auto png = decodedPNG(url);
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), c.expected);
        EXPECT_EQ(png.pixelColor(c.expected.width() / 2, c.expected.height() / 2), QColor(10, 120, 200));
    }
}

TEST(PngDataUrl, KeepsTransparency)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(1, 0, QColor(255, 0, 0, 128));
    image.setPixelColor(2, 1, QColor(0, 0, 255, 255));

    const auto png = decodedPNG(pngDataURL(image));
    ASSERT_FALSE(png.isNull());
    EXPECT_TRUE(png.hasAlphaChannel());
    EXPECT_EQ(png.pixelColor(0, 0).alpha(), 0);
    EXPECT_NEAR(png.pixelColor(1, 0).alpha(), 128, 1);
    EXPECT_NEAR(png.pixelColor(1, 0).red(), 255, 2);
    EXPECT_EQ(png.pixelColor(2, 1), QColor(0, 0, 255, 255));
}

TEST(PngDataUrl, FailedConversionGivesTheBarePrefix)
{
    struct Case {
        const char *name;
        QImage image;
    };
    // 3 pixels at density 4 is 0.75 points wide; 4 pixels at 1e-6 is four million points; dividing
    // by the smallest positive double overflows to infinity.
    const std::vector<Case> cases{
        {"null image", QImage()},
        {"under one point wide", pictured({3, 40}, 4.0)},
        {"too large to allocate", pictured({4, 4}, 1e-6)},
        {"not finite", pictured({4, 4}, std::numeric_limits<double>::min())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string url;
        const auto printed = captured([&] { url = pngDataURL(c.image); });
        EXPECT_EQ(url, prefix);
        EXPECT_EQ(printed, "Couldn't create bitmap representation\n");
    }
}

TEST(ImagePOSTData, RecordsUseTheirKeysStrictly)
{
    EXPECT_EQ(ImagePOSTData{"data:x"}.toJson(), (Json{{"image", "data:x"}}));
    // Both records encode to exactly their listed keys.
    EXPECT_EQ((ImagePOSTResponseData{"https://u", 12}.toJson()), (Json{{"url", "https://u"}, {"bytes", 12}}));

    struct Case {
        const char *body;
        bool decodes;
    };
    // url must be a string and bytes an integer; both are required, null, 12.5 and "12" are
    // refused, an array is refused, and an unknown member such as width is ignored.
    const std::vector<Case> answers{
        {R"({"url":"https://u","bytes":12,"width":3})", true},
        {R"({"url":"https://u"})", false},
        {R"({"bytes":12})", false},
        {R"({"url":"https://u","bytes":null})", false},
        {R"({"url":"https://u","bytes":12.5})", false},
        {R"({"url":"https://u","bytes":"12"})", false},
        {R"({"url":5,"bytes":12})", false},
        {R"(["https://u",12])", false},
    };
    for (const auto &c : answers) {
        SCOPED_TRACE(c.body);
        const auto result = json::tryDecodeJson<ImagePOSTResponseData>(c.body);
        ASSERT_EQ(std::holds_alternative<ImagePOSTResponseData>(result), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(std::get<ImagePOSTResponseData>(result).url, "https://u");
        }
    }
    EXPECT_EQ(json::decodeJson<ImagePOSTData>(R"({"image":"data:x"})").image, "data:x");
    // decodeJson throws DecodingError where tryDecodeJson returns the error as a value.
    EXPECT_THROW(json::decodeJson<ImagePOSTData>(R"({"image":null})"), json::DecodingError);
}

class ImageUploadTest : public FakeServiceTest {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        addImageRoutes(fake);
    }
    const std::string sid = "s%3Aimage.sid";
    // A valid one-pixel data URL used as the upload body where the image itself does not matter.
    const std::string onePixel = pngDataURL(pictured({1, 1}, 1.0));
};

TEST_F(ImageUploadTest, PostsTheDataUrlAndDeliversThePublishedUrl)
{
    const auto dataURL = pngDataURL(pictured({30, 20}, 1.0, QColor(0, 0, 0, 0)));
    const auto result = awaitSingle(uploadImage(sid, dataURL));
    ASSERT_FALSE(result.error) << messageOf(*result.error);
    EXPECT_EQ(result.value, "https://cdn.plumeway.test/image/upload/1.png");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target(), "/api/v1/image");
    // Uploads go to the bare service host, without a publication subdomain.
    EXPECT_EQ(request.header("Host"), "plumeway.test");
    // Host and Content-Length are left out; the rest must match as a sequence.
    HttpHeaders sent;
    for (const auto &header : request.headers)
        if (!sameHeaderName(header.name, "Host") && !sameHeaderName(header.name, "Content-Length"))
            sent.push_back(header);
    EXPECT_EQ(sent, (HttpHeaders{{"Cookie", "plumeway.sid=" + sid}, {"Content-Type", "application/json"}}));
    // The data URL appears verbatim in compact JSON, with no escaping added.
    EXPECT_EQ(request.body, R"({"image":")" + dataURL + R"("})");
    EXPECT_EQ(request.body.find('\n'), std::string::npos);
    EXPECT_EQ(decodedPNG(Json::parse(request.body)["image"]).size(), QSize(30, 20));
}

TEST_F(ImageUploadTest, EveryFailureIsTheProgramsError)
{
    struct Case {
        const char *name;
        Reply reply;
        std::string message; // empty: any description that is not a status
        bool printed;
    };
    // An empty message accepts any text not starting with a digit. The 413 body would decode, so
    // the status alone decides; the three decoding failures print one line, statuses and a reset
    // print none.
    const std::vector<Case> cases{
        {"413", Reply::json(413, R"({"url":"https://u","bytes":1})"), "413 Could not upload image", false},
        {"500", Reply::text(500, "oops"), "500 Could not upload image", false},
        {"answer without bytes", Reply::json(201, R"({"url":"https://u"})"), "", true},
        {"answer that is not JSON", Reply::text(200, "<html>ok</html>", "text/html"), "", true},
        {"success without a body", Reply::empty(200), "", true},
        {"connection reset", Reply::reset(), "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.on("POST", "/api/v1/image", c.reply);
        Outcome<std::string> result;
        const auto printed = captured([&] { result = awaitSingle(uploadImage(sid, onePixel)); });
        ASSERT_EQ(result.terminalEvents, 1);
        ASSERT_TRUE(result.error);
        ASSERT_TRUE(std::holds_alternative<ScrivoError>(*result.error));
        const auto &message = messageOf(*result.error);
        if (!c.message.empty())
            EXPECT_EQ(message, c.message);
        else
            EXPECT_TRUE(!message.empty() && !std::isdigit(static_cast<unsigned char>(message[0]))) << message;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), c.printed ? 1 : 0) << printed;
    }
}

TEST_F(ImageUploadTest, AnImageThatCannotBeConvertedFailsWithoutARequest)
{
    QImage tooLarge(1, 1, QImage::Format_RGBA8888);
    tooLarge.setDevicePixelRatio(1e-5); // 100 000 points square: far past the bitmap cap
    QImage underOnePoint(1, 1, QImage::Format_RGBA8888);
    underOnePoint.setDevicePixelRatio(4.0);
    // Each image converts to the bare prefix, and uploadImage fails with the conversion text
    // instead of sending it.
    for (const QImage &image : {tooLarge, underOnePoint, QImage()}) {
        std::string dataURL;
        captured([&] { dataURL = pngDataURL(image); });
        const auto result = awaitSingle(uploadImage(sid, dataURL));
        ASSERT_EQ(result.terminalEvents, 1);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(messageOf(*result.error),
                  "Could not upload image: it could not be converted to PNG. It may be empty or too large.");
    }
    // No connection for any of the three images.
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(ImageUploadTest, UnusableSessionSendsNothing)
{
    // An empty sid, or one holding ";" or a line break, fails without a request.
    for (const std::string bad : {"", "a;b", "a\nb"}) {
        const auto result = awaitSingle(uploadImage(bad, prefix));
        EXPECT_TRUE(result.error);
    }
    // This data URL fails with the library's PlatformError, not a ScrivoError.
    const auto notUtf8 = awaitSingle(uploadImage(sid, "data:\xFF"));
    ASSERT_TRUE(notUtf8.error);
    EXPECT_TRUE(std::holds_alternative<PlatformError>(*notUtf8.error));
    EXPECT_EQ(fake.connectionCount(), 0u);
}
