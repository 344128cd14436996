/*
 * Tests the embed fetch that MarkdownTransformer makes while turning markdown into the editor's
 * JSON document: for social-post, Spotify and SoundCloud links it asks the service under /api/v1/
 * and stores the answer as the node's attrs, and when no usable data comes back the link stays a
 * plain paragraph. convertOffMain runs the conversion on another thread, because getEmbed returns
 * nothing on the main thread. The fixture raises the fetch time limit in SetUp and restores it in
 * TearDown; the last test instead sets a one-second limit against a HostileServer that trickles
 * its answer.
 */
#include "Uplinks/Conversion/ConversionHelpers.h"

#include "Uplinks/EmbedUplink.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include "Uplinks/Transport/ServiceHost.h"

#include "support/FakeServiceFixture.h"
#include "support/HostileServer.h"
#include "support/TestAuthority.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <future>

using namespace scrivo;
using namespace scrivo::testing;
using nlohmann::json;

namespace {

const PublicationSession session{"tinyletter", "s%3Aabc.DEF/+="};

// The conversion blocks while it waits for embed data, so it runs where the
// editor runs it: off the main thread.
json convertOffMain(const std::string &markdown)
{
    // The future is read at once, so the captured markdown and session stay alive for the whole
    // conversion.
    auto converted = std::async(std::launch::async, [&] { return MarkdownTransformer::markdownToJSON(session, markdown); }).get();
    // A conversion error is reported as a test failure and yields null, so later comparisons of
    // content fail too.
    if (auto *error = std::get_if<Error>(&converted)) {
        ADD_FAILURE() << messageOf(*error);
        return nullptr;
    }
    // Blank text nodes are removed so expected documents need not spell them out.
    return withoutBlankTextNodes(json::parse(std::get<std::string>(converted)));
}

// The node a link keeps when no embed replaces it: a paragraph holding the link as text.
json linkParagraph(const std::string &link)
{
    return {{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", link}}}}};
}

// The overall limit of an embed fetch is a few seconds; a busy test machine
// may take that long for one handshake, which these tests are not about.
class EmbedUplinkTest : public FakeServiceTest {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        // Raised to two minutes so only the cases that fail on purpose fail.
        EmbedUplink::setTimeLimitForTesting(std::chrono::seconds(120));
    }
    void TearDown() override
    {
        // Reset before the base teardown so the next test starts with the default limit.
        EmbedUplink::resetTimeLimitForTesting();
        FakeServiceTest::TearDown();
    }
};

} // namespace

TEST_F(EmbedUplinkTest, AsksTheServiceForSocialPostDataAndKeepsItsAnswer)
{
    // The answer's url lacks the ".x_y" tail of the link and adds an "extra" member, showing which
    // parts the node keeps.
    const std::string answer =
        R"({"url":"https://twitter.com/a-b/status/1~2","full_text":"Hello","username":"a","photos":[{"img_url":"i"}],"retweet_count":3,"extra":true})";
    fake.on("GET", "/api/v1/tweet", Reply::json(200, answer));

    const json document = convertOffMain("https://twitter.com/a-b/status/1~2.x_y");

    ASSERT_EQ(fake.requestCount(), 1u);
    const RecordedRequest request = fake.requests().front();
    EXPECT_EQ(request.method, "GET");
    // The link is sent whole in the url parameter: "-" becomes %2D, "~" %7E, and the dot and
    // underscore stay as they are.
    EXPECT_EQ(request.target(), "/api/v1/tweet?url=https%3A%2F%2Ftwitter.com%2Fa%2Db%2Fstatus%2F1%7E2.x_y");
    EXPECT_EQ(request.header("Host"), "tinyletter.plumeway.test");
    EXPECT_EQ(request.header("Cookie"), "plumeway.sid=s%3Aabc.DEF/+=");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, "");

    json expectedAttrs = json::parse(answer);
    expectedAttrs.erase("extra");
    // The attrs are the service's answer, its url included, without the unknown "extra" member.
    EXPECT_EQ(document["content"][0], json({{"type", "twitter2"}, {"attrs", expectedAttrs}}));
}

TEST_F(EmbedUplinkTest, SpotifyKeepsTheLinkTextAndSoundCloudHoldsOnlyItsData)
{
    fake.on("GET", "/api/v1/spotify", Reply::json(200, R"({"url":"s","title":"Song"})"));
    fake.on("GET", "/api/v1/soundcloud", Reply::json(200, R"({"url":"c","author_name":"Band"})"));

    const json document = convertOffMain("https://open.spotify.com/track/1\n\nhttps://soundcloud.com/band/song");

    // The Spotify node keeps the link as its text content; the SoundCloud node has attrs only.
    EXPECT_EQ(document["content"][0],
              json({{"type", "spotify2"}, {"attrs", {{"url", "s"}, {"title", "Song"}}},
                    {"content", {{{"type", "text"}, {"text", "https://open.spotify.com/track/1"}}}}}));
    EXPECT_EQ(document["content"][1], json({{"type", "soundcloud"}, {"attrs", {{"url", "c"}, {"author_name", "Band"}}}}));
}

TEST_F(EmbedUplinkTest, RequestsGoOutOneAtATimeInDocumentOrder)
{
    // Every fetch gets an answer with a url, so each link becomes an embed.
    fake.onPrefix("GET", "/api/v1/", [](const RecordedRequest &r) {
        return Reply::json(200, json({{"url", r.query}}).dump());
    });
    convertOffMain("https://twitter.com/a/status/1\n\nhttps://open.spotify.com/a\n\n"
                   "https://soundcloud.com/b\n\nhttps://twitter.com/a/status/2");
    std::vector<std::string> paths;
    for (const auto &r : fake.requests())
        paths.push_back(r.target());
    // One request per link, in the order the links appear in the document.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/api/v1/tweet?url=https%3A%2F%2Ftwitter.com%2Fa%2Fstatus%2F1",
                         "/api/v1/spotify?url=https%3A%2F%2Fopen.spotify.com%2Fa",
                         "/api/v1/soundcloud?url=https%3A%2F%2Fsoundcloud.com%2Fb",
                         "/api/v1/tweet?url=https%3A%2F%2Ftwitter.com%2Fa%2Fstatus%2F2",
                     }));
}

TEST_F(EmbedUplinkTest, WithoutUsableDataTheParagraphKeepsItsLink)
{
    const std::string link = "https://twitter.com/a/status/9";
    struct Case {
        const char *name;
        Reply reply;
    };
    // Error statuses, missing or mistyped url, non-JSON, empty bodies and resets must all leave
    // the link as it was.
    const std::vector<Case> cases = {
        {"404 with a JSON error", Reply::json(404, R"({"error":"not found"})")},
        {"answer without url", Reply::json(200, R"({"full_text":"x"})")},
        {"not JSON", Reply::text(200, "<html>oops</html>", "text/html")},
        {"wrong kind of member", Reply::json(200, R"({"url":7})")},
        {"empty answer", Reply::empty(204)},
        {"reset connection", Reply::reset()},
    };
    for (const Case &c : cases) {
        fake.on("GET", "/api/v1/tweet", c.reply);
        const json document = convertOffMain(link);
        EXPECT_EQ(document["content"][0], linkParagraph(link)) << c.name;
        // Opened again, the post shows the link, ready for the next try.
        EXPECT_EQ(markdownOf(document), link + "\n") << c.name;
    }
    // One request per case: a failed fetch is not retried.
    EXPECT_EQ(fake.requestCount(), cases.size());
}

TEST_F(EmbedUplinkTest, ARefusedConnectionLeavesTheLinkAndTheSaveGoesOn)
{
    // Stopping the fake refuses connections; the conversion still ends, and the paragraph after
    // the link survives.
    fake.stop();
    const json document = convertOffMain("Before\n\nhttps://soundcloud.com/a/b\n\nAfter");
    EXPECT_EQ(document["content"][1], linkParagraph("https://soundcloud.com/a/b"));
    EXPECT_EQ(document["content"][2], linkParagraph("After"));
}

TEST_F(EmbedUplinkTest, NoRequestIsMadeFromTheMainThreadOrForOtherTypes)
{
    fake.on("GET", "/api/v1/tweet", Reply::json(200, R"({"url":"u"})"));
    // Called on the test's own thread, getEmbed returns nothing and sends no request.
    EXPECT_FALSE(EmbedUplink::getEmbed(BodyNodeType::twitter, "https://twitter.com/a/status/1", session));
    auto other = std::async(std::launch::async, [] {
        // A vimeo node is never fetched, even off the main thread.
        return EmbedUplink::getEmbed(BodyNodeType::vimeo, "https://vimeo.com/1", session);
    });
    EXPECT_FALSE(other.get());
    auto badDomain = std::async(std::launch::async, [] {
        // A domain holding a slash is refused before any connection.
        return EmbedUplink::getEmbed(BodyNodeType::twitter, "https://twitter.com/a/status/1",
                                     PublicationSession{"evil.com/x", "sid"});
    });
    EXPECT_FALSE(badDomain.get());
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST(EmbedUplink, PercentEncodesAllButLettersMarksNumbersDotAndUnderscore)
{
    // Letters, dot and underscore stay; "-", "~", ":", "/", "?", "=", "%", "&", "+" and space are
    // encoded with uppercase hex.
    EXPECT_EQ(EmbedUplink::percentEncode("a.b_c-d~e:/?=%&+ "), "a.b_c%2Dd%7Ee%3A%2F%3F%3D%25%26%2B%20");
    // This run of non-ASCII bytes passes unchanged, while the next is encoded byte by byte.
    EXPECT_EQ(EmbedUplink::percentEncode("\xC3\xA9\xCC\x81\xD9\xA3"), "\xC3\xA9\xCC\x81\xD9\xA3");
    EXPECT_EQ(EmbedUplink::percentEncode("\xE2\x80\x94"), "%E2%80%94");
}

TEST_F(EmbedUplinkTest, EmbedsComeBackTheSameAfterAnOpenAndASave)
{
    fake.onPrefix("GET", "/api/v1/", [](const RecordedRequest &r) {
        // The service answers with the link it was asked about.
        const std::string link = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.query.substr(4))).toStdString();
        return Reply::json(200, json({{"url", link}, {"title", r.path}}).dump());
    });
    // The angle-bracketed link and the vimeo and youtube links are included to check that they
    // also survive the round trip.
    const std::string markdown = "https://twitter.com/a/status/1\n\nhttps://open.spotify.com/a\n\n"
                                 "<https://open.spotify.com/b>\n\nhttps://soundcloud.com/b\n\n"
                                 "https://vimeo.com/5\n\nhttps://www.youtube.com/watch?v=x_1";
    const json first = convertOffMain(markdown);
    const std::string written = markdownOf(first);
    // Converting the written markdown must give back the same document.
    EXPECT_EQ(convertOffMain(written), first) << written;
}

TEST(EmbedUplinkTimeLimit, AnAnswerThatTricklesInLeavesTheLinkAParagraph)
{
    const std::string answer = R"({"url":"https://twitter.com/a/status/1","full_text":"Slowly, one byte at a time","username":"a"})";
    std::atomic<bool> sentWhole{false};
    // Sends the headers, then one byte at a time, waiting up to 100 ms after each, and stops once
    // the client closes.
    HostileServer server([&](HostilePeer &peer) {
        peer.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                   + std::to_string(answer.size()) + "\r\n\r\n");
        // Fast enough for the idle limit, far too slow for the overall one.
        for (char byte : answer)
            if (!peer.write(std::string(1, byte)) || peer.waitForClose(100))
                return;
        sentWhole = true;
    });
    // Points the service host at the hostile server, with a certificate from the test authority.
    ServiceHost::setForTesting("plumeway.test", server.connectTo(), TestAuthority::shared()->certificateFile());
    EmbedUplink::setTimeLimitForTesting(std::chrono::seconds(1));

    const std::string link = "https://twitter.com/a/status/1";
    const json document = convertOffMain(link);

    // Restored before the assertions, so a failing ASSERT does not leave the test limit and host
    // in place.
    EmbedUplink::resetTimeLimitForTesting();
    ServiceHost::resetForTesting();
    ASSERT_TRUE(server.waitForFinishedScripts(1));
    // The client gave up before the last byte, so the one-second limit ended the fetch.
    EXPECT_FALSE(sentWhole);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["content"][0], linkParagraph(link));
}
