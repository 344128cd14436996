/*
 * Tests how body nodes are read from JSON, written back and checked against a size bound, plus the
 * node and mark type names and the image query helpers. Written output is compared as parsed json
 * values, so the order of members and the spacing never affect a result. Three helpers sit under
 * most tests: readOk reads a text that must succeed, roundTrip reads and writes it again, and
 * nested builds deep chains of blockquotes. One test reads each text twice, the second time with
 * one extra repeated member, and expects the same node, or the same error once its digits are
 * masked.
 */
#include "Uplinks/Conversion/BodyNode.h"
#include "Uplinks/Conversion/BodyNodeJson.h"
#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Transport/UrlQueryParameters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <string>
#include <vector>

using namespace scrivo;
using nlohmann::json;

namespace {

// Records a test failure, with the error message and the text, when reading fails. It still
// returns a default node so the calling test can carry on comparing.
BodyNode readOk(const std::string &text)
{
    auto read = BodyNodeJson::read(text);
    if (auto *error = std::get_if<Error>(&read))
        ADD_FAILURE() << "not read: " << messageOf(*error) << "\n" << text;
    return std::holds_alternative<BodyNode>(read) ? std::get<BodyNode>(read) : BodyNode{};
}

// Parses the written text again so the comparison is between json values, not between strings.
json roundTrip(const std::string &text)
{
    return json::parse(BodyNodeJson::write(readOk(text)));
}

// Wraps one text node in `depth` blockquotes, so the chain is depth+1 nodes deep. From the tests,
// nested(maxDepth-1) has maxDepth nodes and reads. nested(maxDepth), or nested(maxDepth-1) put
// inside a doc, has maxDepth+1 nodes and is refused.
std::string nested(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"type":"blockquote","content":[)";
    text += R"({"type":"text","text":"x"})";
    for (std::size_t i = 0; i < depth; ++i)
        text += "]}";
    return text;
}

} // namespace

// Each pair is an input and its expected written form. The cases show what writing does. Null
// members are dropped, as are unknown members and unknown attribute or photo keys. Empty attrs
// objects and empty content arrays are kept. Any expanded_url value other than null comes back as
// {}. Integers at both ends of the signed 64-bit range survive, and escapes, including a surrogate
// pair, come back unchanged.
TEST(BodyNodeJson, ReadsAndWritesMembersAsTheyStand)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"type":"paragraph"})", R"({"type":"paragraph"})"},
        {R"({"type":"doc","content":[]})", R"({"type":"doc","content":[]})"},
        {R"({"type":"text","text":"a","marks":null,"attrs":null,"content":null})", R"({"type":"text","text":"a"})"},
        {R"({"type":"text","marks":[{"type":"link","attrs":{"href":null,"title":"t"}}]})",
         R"({"type":"text","marks":[{"type":"link","attrs":{"title":"t"}}]})"},
        {R"({"type":"heading","attrs":{}})", R"({"type":"heading","attrs":{}})"},
        {R"({"type":"twitter2","attrs":{"expanded_url":"x","unknown":1,"class":"c","author_url":"u"}})",
         R"({"type":"twitter2","attrs":{"expanded_url":{},"class":"c","author_url":"u"}})"},
        {R"({"type":"twitter2","attrs":{"expanded_url":null}})", R"({"type":"twitter2","attrs":{}})"},
        {R"({"type":"twitter2","attrs":{"expanded_url":[1,{"a":2}]}})", R"({"type":"twitter2","attrs":{"expanded_url":{}}})"},
        {R"({"type":"twitter2","attrs":{"photos":[{"img_url":"i","link_url":null,"x":1}],"quoted_tweet":{"full_text":"f","name":"n"},"retweet_count":-3,"like_count":9223372036854775807}})",
         R"({"type":"twitter2","attrs":{"photos":[{"img_url":"i"}],"quoted_tweet":{"full_text":"f","name":"n"},"retweet_count":-3,"like_count":9223372036854775807}})"},
        {R"({"type":"code_block","attrs":{"params":"","level":2,"order":1,"tight":false},"unknown":[1]})",
         R"({"type":"code_block","attrs":{"params":"","level":2,"order":1,"tight":false}})"},
        {R"({"type":"text","text":"\u00e9 \"q\" \\ \n \u0001 \ud83d\ude00"})", R"({"type":"text","text":"\u00e9 \"q\" \\ \n \u0001 \ud83d\ude00"})"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(roundTrip(input), json::parse(expected)) << input;
}

// Every attribute key, all on one node, comes back unchanged. Here "type" is the attribute's own
// member ("image/png"), not the node's type.
TEST(BodyNodeJson, EveryAttributeKeyTravels)
{
    const json attrs = {
        {"href", "h"}, {"title", "t"}, {"level", 1}, {"order", 2}, {"tight", true}, {"src", "s"},
        {"height", 3}, {"width", 4}, {"resizeWidth", 5}, {"bytes", 6}, {"alt", "a"}, {"type", "image/png"},
        {"url", "u"}, {"text", "x"}, {"params", "p"}, {"username", "un"}, {"date", "d"},
        {"photos", json::array()}, {"videoId", "v"}, {"image", "i"}, {"subtitle", "st"},
        {"description", "de"}, {"name", "n"}, {"class", "c"}, {"full_text", "f"},
        {"quoted_tweet", json::object()}, {"retweet_count", 7}, {"like_count", 8}, {"expanded_url", json::object()},
        {"thumbnail_url", "th"}, {"author_name", "an"}, {"author_url", "au"},
    };
    // Pins the list at 32 keys. A key written twice would merge into one inside the json object
    // and lower the count.
    ASSERT_EQ(attrs.size(), 32u);
    const json node = {{"type", "image2"}, {"attrs", attrs}};
    EXPECT_EQ(roundTrip(node.dump()), node);
}

// Each text must come back as an Error. Type names are exact and case-sensitive, so "image" fails
// where "image2" reads. Integer attributes refuse strings, fractions, 2.0 and values past the
// signed 64-bit maximum, and booleans refuse 1. A mark needs a known type. Photos must be an array
// of objects with string values. Broken syntax is refused even when it follows a valid prefix.
TEST(BodyNodeJson, RefusesWholeDocumentsThatAreNotDocuments)
{
    // Opens doc, paragraph, text and its marks array, so each case only supplies one mark and the
    // closing brackets.
    const std::string deep = R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","marks":[)";
    const std::vector<std::string> cases = {
        "",
        "not json",
        "[]",
        R"("doc")",
        R"({})",
        R"({"type":null})",
        R"({"type":"Paragraph"})",
        R"({"type":"image"})",
        R"({"type":3})",
        R"({"type":"doc","content":{}})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"level":"2"}}]})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"level":2.5}}]})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"level":2.0}}]})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"level":9223372036854775808}}]})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"tight":1}}]})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"href":true}}]})",
        R"({"type":"doc","content":[{"type":"paragraph","attrs":[]}]})",
        R"({"type":"doc","content":[{"type":"paragraph","text":7}]})",
        deep + R"({"type":"bold"}]}]}]})",
        deep + R"({"attrs":{}}]}]}]})",
        deep + R"({"type":"link","attrs":{"href":1}}]}]}]})",
        deep + R"({"type":"link"}]}]}],"x":]})",
        R"({"type":"twitter2","attrs":{"photos":[{"img_url":1}]}})",
        R"({"type":"twitter2","attrs":{"photos":{}}})",
        R"({"type":"twitter2","attrs":{"quoted_tweet":{"name":false}}})",
        nested(DocumentLimits::maxDepth),
        std::string(100000, '['),
    };
    for (const auto &text : cases) {
        const auto read = BodyNodeJson::read(text);
        // The output is cut to 200 characters because the last case is 100000 bytes long.
        EXPECT_TRUE(std::holds_alternative<Error>(read)) << text.substr(0, 200);
    }
}

// The longest accepted chain, maxDepth nodes, must write back exactly what was read.
TEST(BodyNodeJson, DeepDocumentsWithinTheBoundReadAndWriteWithoutRecursion)
{
    const std::string text = nested(DocumentLimits::maxDepth - 1);
    EXPECT_EQ(json::parse(BodyNodeJson::write(readOk(text))), json::parse(text));
}

// Bytes that are not valid UTF-8 still give parseable JSON, with one replacement character for
// each bad byte. The lone byte after "a" gives one, and the three-byte run after "b" gives three.
TEST(BodyNodeJson, WritingNeverFailsOnBrokenText)
{
    BodyNode node;
    node.text = std::string("a\xff" "b\xed\xa0\x80" "c");
    const std::string written = BodyNodeJson::write(node);
    EXPECT_EQ(json::parse(written)["text"], "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "c");
}

TEST(BodyNodeJson, ReadsHalvesOfSurrogatePairsAndBrokenBytesAsReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(a\ud83d)", "a" + replacement},
        {R"(\ud83db)", replacement + "b"},
        {R"(\ude00)", replacement},
        {R"(\ud83d\ud83d\ude00)", replacement + "\xF0\x9F\x98\x80"},
        {R"(\ude00\ud83d)", replacement + replacement},
        {R"(\ud83d\n)", replacement + "\n"},
        {R"(\\ud83d)", "\\ud83d"},
        {"a\xff" "b", "a" + replacement + "b"},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
    };
    for (const auto &[written, expected] : cases) {
        const auto read = BodyNodeJson::read(R"({"type":"text","text":")" + written + R"("})");
        ASSERT_TRUE(std::holds_alternative<BodyNode>(read)) << written;
        EXPECT_EQ(std::get<BodyNode>(read).text, expected) << written;
    }
}

// The cases cover a syntax error after valid content, an unknown node type, an unknown mark type,
// an unterminated string and text that is not JSON. Each message must hold a digit, as the
// position, and must not repeat any of the document's own words.
TEST(BodyNodeJson, ReadErrorsTellPositionsNotThePostsText)
{
    const std::vector<std::string> cases = {
        R"({"type":"doc","content":[{"type":"text","text":"secret words"}]])",
        R"({"type":"doc","content":[{"type":"secret words"}]})",
        R"({"type":"doc","content":[{"type":"text","marks":[{"type":"secret words"}]}]})",
        R"({"type":"doc","content":[{"type":"text","text":"secret words)",
        "secret words",
    };
    for (const std::string &text : cases) {
        const auto read = BodyNodeJson::read(text);
        ASSERT_TRUE(std::holds_alternative<Error>(read)) << text;
        const std::string message = messageOf(std::get<Error>(read));
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_NE(message.find_first_of("0123456789"), std::string::npos) << message;
    }
}

namespace {

// Which nodes and marks of a tree hold an embed record (which the written
// JSON does not tell when the record is empty), in order.
std::string embedRecords(const BodyNode &node)
{
    // The node gives "E" or "-", each mark gives "e" or ".", and each child follows in
    // parentheses. A node with a record, one mark without one and one bare child reads "E.(-)".
    std::string out = node.attrs && node.attrs->embed ? "E" : "-";
    for (const BodyNodeMark &mark : node.marks.value_or(std::vector<BodyNodeMark>{}))
        out += mark.attrs && mark.attrs->embed ? "e" : ".";
    for (const BodyNode &child : node.content.value_or(std::vector<BodyNode>{}))
        out += "(" + embedRecords(child) + ")";
    return out;
}

// Turns each run of digits into a single '#', so "byte 12 of 340" becomes "byte # of #". Errors
// that differ only in their offsets then compare equal.
std::string withoutNumbers(const std::string &message)
{
    std::string out;
    for (const char c : message)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            out += c;
        else if (out.empty() || out.back() != '#')
            out += '#';
    return out;
}

} // namespace

// Each text is read once as written and once with an extra repeated member. Both reads must give
// the same alternative. A node must give the same written JSON and the same embed records. An
// error must give the same message once its digits are masked.
TEST(BodyNodeJson, ReadsAsParsingTheWholeTextReads)
{
    // A repeated member sends a text the whole-parse way (the later one
    // counts there), so each text is read both ways.
    const std::string doc = R"({"type":"doc",)";
    // Only the first `readable` cases are valid. Each later case holds one fault: a syntax error,
    // a type error or a depth one past the bound.
    const std::vector<std::string> cases = {
        doc + R"("content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Tëxt \"q\" \u00e9"}]},)"
              R"({"type":"paragraph","content":[{"type":"text","marks":[{"type":"link","attrs":{"href":"https://x.org","title":"T"}},{"type":"strong"}],"text":"a"},{"type":"hard_break"},{"type":"text","marks":[{"type":"em"},{"type":"code"}],"text":"b"}]},)"
              R"({"type":"ordered_list","attrs":{"order":-3,"tight":false},"content":[{"type":"list_item","content":[{"type":"paragraph"}]}]},)"
              R"({"type":"image2","attrs":{"src":"https://i/x.png","alt":"A","title":null,"width":9223372036854775807,"height":0,"resizeWidth":5,"bytes":7,"type":"image/png","class":"c"}},)"
              R"({"type":"code_block","attrs":{"params":"js"},"content":[{"type":"text","text":"x"}]},{"type":"horizontal_rule"},)"
              R"({"type":"blockquote","content":[{"type":"bullet_list","attrs":{"tight":true},"content":[]}]}]})",
        doc + R"("text":null,"marks":null,"attrs":null,"content":[{"type":"paragraph","content":null,"attrs":{},"marks":[]},)"
              R"({"type":"text","text":"x","marks":[{"type":"link","attrs":null},{"type":"em","attrs":{}}]}]})",
        doc + R"("content":[{"type":"twitter2","attrs":{"url":"https://t/1","username":"u","full_text":"f","retweet_count":3,)"
              R"("like_count":4,"date":"d","name":"n","image":"i","subtitle":"s","description":"d2","thumbnail_url":"t",)"
              R"("author_name":"a","author_url":"au","text":"t2","videoId":"v"}},)"
              R"({"type":"youtube2","attrs":{"videoId":"v","username":null}},{"type":"spotify2","attrs":{"like_count":null}}]})",
        doc + R"("content":[{"type":"twitter2","attrs":{"photos":[{"img_url":"p"}],"quoted_tweet":{"name":"q"},"expanded_url":{}}},)"
              R"({"type":"twitter2","attrs":{"expanded_url":null,"photos":null}}]})",
        doc + R"("unknown":{"a":[1,{"b":null}],"type":"x"},"content":[{"extra":[[],{}],"type":"paragraph","more":1.5,)"
              R"("content":[{"type":"text","text":"x","marks":[{"type":"em","text":"y","content":[1],"other":true}],)"
              R"("attrs":{"target":"_blank","rel":["a"],"href":"h","data":{"x":{"y":[]}}}}]}],"tail":"x"})",
        doc + R"("content":[)" + nested(DocumentLimits::maxDepth - 2) + "]}",
        doc + R"("content":[{"type":"paragraph","text":"x","text":"y"}]})",
        doc + R"("content":[{"type":"text","text":"broken \ud83d half"}]})",
        doc + R"("content":[{"type":"text","text":")" + "\xff" + R"("}]})",
        // Blanks between every token, every escape, and the longest integers
        // of either sign that the quick scan reads itself.
        doc + " \"content\" :\n[ {\"type\" : \"text\" ,\t\"text\":\"a\\/b\\b\\f\\t\\r\\u0000\\u20AC\\ud83d\\ude00 \\\\u\"\r\n} ,"
              R"( {"type":"ordered_list","attrs":{"order":-0,"level":-999999999999999999,"width":999999999999999999,)"
              R"("resizeWidth":0}, "content" : [ ] } ] } )" "\n",
        // Faults: read as one, with one error.
        doc + R"("content":[{"type":"text","text":"a}]})",
        doc + R"("content":[{"type":"text","text":"a)" + "\x01" + R"("}]})",
        doc + R"("content":[{"type":"text","text":"\x"}]})",
        doc + R"("content":[{"type":"paragraph"},]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"level":01}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"level":-}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"tight":tru}}]})",
        doc + R"("content":[{"type":"paragraph" "attrs":{}}]})",
        doc + R"("content":[{"type":"paragraph"}] /* a comment */})",
        doc + R"("content":[{"type":"paragraph","attrs":{"level":2.5}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"level":9223372036854775808}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"tight":1}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"href":true}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":{"level":"2"}}]})",
        doc + R"("content":[{"type":"paragraph","attrs":[]}]})",
        doc + R"("content":[{"type":"paragraph","text":7}]})",
        doc + R"("content":[{"type":"text","marks":[{"type":"bold"}]}]})",
        doc + R"("content":[{"type":"text","marks":[{"attrs":{}}]}]})",
        doc + R"("content":[{"type":"text","marks":[{"type":null}]}]})",
        doc + R"("content":[{"type":"text","marks":{}}]})",
        doc + R"("content":[{"type":null}]})",
        doc + R"("content":[{}]})",
        doc + R"("content":[null]})",
        doc + R"("content":[{"type":"Paragraph"}]})",
        doc + R"("content":{}})",
        doc + R"("content":[{"type":"twitter2","attrs":{"photos":{}}}]})",
        doc + R"("content":[]} trailing)",
        doc + R"("content":[)" + nested(DocumentLimits::maxDepth - 1) + "]}",
    };
    // This counts the valid cases at the front of the list. Inserting a case before the faults
    // means changing it.
    constexpr std::size_t readable = 10;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string &text = cases[i];
        std::string wholeParse = text;
        // Inserts a second "type":"doc" straight after the opening one. The two texts then differ
        // only by that repeated member.
        wholeParse.insert(doc.size(), R"("type":"doc",)");
        const auto streamed = BodyNodeJson::read(text);
        const auto parsed = BodyNodeJson::read(wholeParse);
        // An ASSERT, so that a mismatch stops the test before std::get below is called on the
        // wrong alternative, which would throw.
        ASSERT_EQ(streamed.index(), parsed.index()) << text;
        EXPECT_EQ(std::holds_alternative<BodyNode>(parsed), i < readable) << text;
        if (const auto *error = std::get_if<Error>(&parsed)) {
            // The same error; a parse error's byte counts differ by the member added.
            EXPECT_EQ(withoutNumbers(messageOf(std::get<Error>(streamed))), withoutNumbers(messageOf(*error))) << text;
            continue;
        }
        EXPECT_EQ(BodyNodeJson::write(std::get<BodyNode>(streamed)), BodyNodeJson::write(std::get<BodyNode>(parsed)))
            << text;
        // Compared on their own, because equal written texts can still differ in embed records.
        EXPECT_EQ(embedRecords(std::get<BodyNode>(streamed)), embedRecords(std::get<BodyNode>(parsed))) << text;
    }
}

// The place is a path from the root: member names joined by dots, with array indexes in brackets.
// In the last case, content[1] is the blockquote, content[0] is its text child and marks[1] is the
// link after em.
TEST(BodyNodeJson, ReadErrorsNameWhereTheFaultyNodeSits)
{
    const std::string wrapped = R"({"type":"doc","content":[{"type":"paragraph"},{"type":"blockquote","content":[)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"type":7})", "(at type)"},
        {R"({"type":"doc","content":[{"type":"text","text":7}]})", "(at content[0].text)"},
        {wrapped + R"({"type":"paragraph"},{"type":"text","text":7}]}]})", "(at content[1].content[1].text)"},
        {wrapped + R"({"type":"text","marks":[{"type":"em"},{"type":"link","attrs":{"href":1}}]}]}]})",
         "(at content[1].content[0].marks[1].attrs.href)"},
    };
    for (const auto &[text, place] : cases) {
        const auto read = BodyNodeJson::read(text);
        ASSERT_TRUE(std::holds_alternative<Error>(read)) << text;
        const std::string message = messageOf(std::get<Error>(read));
        EXPECT_NE(message.find(place), std::string::npos) << message;
    }
}

// Builds a doc holding three copies of one paragraph, whose text needs escapes and holds a byte
// that is not valid UTF-8. fits and the bounded write must both accept exactly the bounds at or
// above the full written length.
TEST(BodyNodeJson, FitsExactlyWhenTheWrittenTextIsWithinTheBound)
{
    BodyNode document;
    document.type = BodyNode::BodyNodeType::doc;
    BodyNode text;
    text.text = std::string("quote \" tab\t \x01 \xff " "caf\xc3\xa9");
    BodyNodeMark link{BodyNodeMark::MarkType::link, {}};
    link.attrs.emplace().href = std::string("https://x.org/?a=1&b=2");
    text.marks.emplace().push_back(std::move(link));
    BodyNode paragraph;
    paragraph.type = BodyNode::BodyNodeType::paragraph;
    paragraph.content.emplace().push_back(std::move(text));
    // emplace(3, paragraph) builds a vector of three copies.
    document.content.emplace(3, paragraph);
    const std::size_t size = BodyNodeJson::write(document).size();
    // Tests a bound of zero, half the length, one short, exactly the length and one over.
    for (const std::size_t bound : {std::size_t(0), size / 2, size - 1, size, size + 1}) {
        SCOPED_TRACE(bound);
        EXPECT_EQ(BodyNodeJson::fits(document, bound), bound >= size);
        EXPECT_EQ(BodyNodeJson::write(document, bound).has_value(), bound >= size);
    }
}

// One flat object becomes one attribute record. url goes to the record's url, and the tweet count
// goes into its embed record. An unknown "error" member does not stop the read. Empty text, HTML,
// an array or a url that is not a string gives an Error.
TEST(BodyNodeJson, ReadsEmbedAnswersAsOneAttributeObject)
{
    const auto read = BodyNodeJson::readAttrs(R"({"url":"https://x","error":"not found","retweet_count":2})");
    ASSERT_TRUE(std::holds_alternative<BodyNodeAttrs>(read));
    EXPECT_EQ(std::get<BodyNodeAttrs>(read).url, "https://x");
    ASSERT_TRUE(std::get<BodyNodeAttrs>(read).embed);
    EXPECT_EQ(std::get<BodyNodeAttrs>(read).embed->retweetCount, 2);
    for (const char *bad : {"", "<html>", "[]", R"({"url":1})"})
        EXPECT_TRUE(std::holds_alternative<Error>(BodyNodeJson::readAttrs(bad))) << bad;
}

// Matching is exact and case-sensitive. image and spotify take a "2" suffix, while vimeo and
// soundcloud take none, so the names without a suffix, "soundcloud2", "Doc" and "" all read as
// nullopt.
TEST(BodyNodeTypes, StringsMatchExactly)
{
    EXPECT_EQ(toString(BodyNodeType::image), "image2");
    EXPECT_EQ(toString(BodyNodeType::vimeo), "vimeo");
    EXPECT_EQ(bodyNodeTypeFromString("spotify2"), BodyNodeType::spotify);
    EXPECT_EQ(bodyNodeTypeFromString("soundcloud"), BodyNodeType::soundcloud);
    for (const char *none : {"image", "twitter", "youtube", "spotify", "Doc", "", "soundcloud2"})
        EXPECT_EQ(bodyNodeTypeFromString(none), std::nullopt) << none;
    EXPECT_EQ(markTypeFromString("em"), MarkType::em);
    EXPECT_EQ(markTypeFromString("Strong"), std::nullopt);
}

// Query items go in the order height, width, resizeWidth, bytes, type, and values are written as
// they stand, "-1" and "image/png" included. With no values, a "?" is still added to a src with no
// query, and an empty record gives just "?". A src that already has a query is returned unchanged.
// A fragment moves to after the added items.
TEST(ImageQuery, WritesTheFiveAttributesInOrder)
{
    BodyNodeAttrs a;
    EXPECT_EQ(a.imageURLWithQuery(), "?");
    a.src = "/img/a.png";
    EXPECT_EQ(a.imageURLWithQuery(), "/img/a.png?");
    a.type = "image/png";
    a.width = 600;
    a.height = 300;
    a.bytes = -1;
    a.resizeWidth = 5;
    EXPECT_EQ(a.imageURLWithQuery(), "/img/a.png?height=300&width=600&resizeWidth=5&bytes=-1&type=image/png");
    a.src = "/a.png#f";
    EXPECT_EQ(a.imageURLWithQuery(), "/a.png?height=300&width=600&resizeWidth=5&bytes=-1&type=image/png#f");
    // An address with query items of its own keeps them first.
    a.src = "/badge.svg?style=flat#f";
    EXPECT_EQ(a.imageURLWithQuery(), "/badge.svg?style=flat&height=300&width=600&resizeWidth=5&bytes=-1&type=image/png#f");
    BodyNodeAttrs plain;
    plain.src = "/badge.svg?style=flat&label=build";
    EXPECT_EQ(plain.imageURLWithQuery(), "/badge.svg?style=flat&label=build");
}

// The five keys are taken out of the query into the record, and src keeps the other items. A key
// with a value that does not parse, such as "abc", "+-5" or a number past the signed 64-bit
// maximum, clears its field. A key with no value leaves its field as it was. When a key repeats,
// the last value wins. "+5" and "-0" read as numbers. type is percent-decoded and keeps "+" as it
// is.
TEST(ImageQuery, ReadsTheQueryBackIntoTheRecord)
{
    struct Case {
        std::string url;
        std::optional<std::int64_t> height, width;
        std::optional<std::string> type;
        std::string src;
    };
    // Each starts from height 7, type "old" and the url as src.
    const std::vector<Case> cases = {
        {"/a.png?height=abc&width=20&x=1", std::nullopt, 20, std::nullopt, "/a.png?x=1"},
        {"/a.png?id=3&width=20&x=%41+b%2F", 7, 20, std::nullopt, "/a.png?id=3&x=A+b%2F"},
        {"/a.png?x&height=1", 1, std::nullopt, std::nullopt, "/a.png?x"},
        {"/a.png?height=1&height=2", 2, std::nullopt, std::nullopt, "/a.png"},
        {"/a.png?height", 7, std::nullopt, std::nullopt, "/a.png"},
        {"/a.png", 7, std::nullopt, "old", "/a.png"},
        {"/a.png?", 7, std::nullopt, std::nullopt, "/a.png"},
        {"/a b.png?height=1", 7, std::nullopt, "old", "/a b.png?height=1"},
        {"/a.png?height=+5&width=-0&type=image%2Fpng", 5, 0, "image/png", "/a.png"},
        {"/a.png?height=+-5&width=9223372036854775808", std::nullopt, std::nullopt, std::nullopt, "/a.png"},
        {"/a.png?type=a+b#frag", 7, std::nullopt, "a+b", "/a.png#frag"},
    };
    // A url with a query, even an empty one, clears the type "old" when no type item is present,
    // while height 7 stays. The src holding a space keeps every field, src included, as it was.
    for (const Case &c : cases) {
        BodyNodeAttrs a;
        a.height = 7;
        a.type = "old";
        a.src = c.url;
        a.applyImageQuery(parseURL(c.url));
        EXPECT_EQ(a.height, c.height) << c.url;
        EXPECT_EQ(a.width, c.width) << c.url;
        EXPECT_EQ(a.type, c.type) << c.url;
        EXPECT_EQ(a.src, c.src) << c.url;
    }
    // Passing no parsed URL changes nothing, so a default record stays without a src.
    BodyNodeAttrs untouched;
    untouched.applyImageQuery(std::nullopt);
    EXPECT_FALSE(untouched.src.has_value());
}

// With all five values and a fragment set, writing the query and reading it back gives the
// original src and values.
TEST(ImageQuery, WritingThenReadingKeepsTheAttributes)
{
    BodyNodeAttrs a;
    a.src = "https://cdn.example/p/a.png#top";
    a.height = 1;
    a.width = 2;
    a.resizeWidth = 3;
    a.bytes = 4;
    a.type = "image/jpeg";
    BodyNodeAttrs b;
    b.applyImageQuery(parseURL(a.imageURLWithQuery()));
    EXPECT_EQ(b.src, a.src);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.resizeWidth, a.resizeWidth);
    EXPECT_EQ(b.bytes, a.bytes);
    EXPECT_EQ(b.type, a.type);
}
