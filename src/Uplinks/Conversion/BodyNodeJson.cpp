/*
 * Reads a body document's JSON text into a BodyNode tree and writes such a tree back as JSON.
 * Reading checks the text's size and bracket depth, replaces broken UTF-8 and half surrogate
 * pairs, then tries StreamReader, which takes events from the hand-written scanJson or, when that
 * scan is undecided, from the library's SAX parser. When either refuses, the text is parsed whole
 * and readTree builds the tree and names the fault; both routes end in DocumentLimits::checkTree.
 * Writing walks the tree without recursion into a sink that is either a string or a byte counter,
 * so sizing and fitting make no copy.
 */
#include "Uplinks/Conversion/BodyNodeJson.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Records/Json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace scrivo {

namespace {

using JsonValue = nlohmann::json;
using scrivo::json::DecodingError;

// The three bytes put in place of each broken UTF-8 byte by withReplacementCharacters.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Characters a JSON string holds as they are.
constexpr auto plainStringBytes = [] {
    // True for 0x20 to 0x7F except the quote and the backslash; control bytes and every byte from
    // 0x80 up go to the slower branches of the readers and of appendEscaped.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

// The length of the well-formed UTF-8 sequence that starts with the non-ASCII
// byte at `i`; 0 when it is broken (a stray continuation byte, an overlong
// form, a surrogate, past U+10FFFF, or cut short).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the length: 0xF0 and up gives 4, 0xE0 and up 3, 0xC2 and up 2.
    // Continuation bytes 0x80 to 0xBF and the overlong leads 0xC0 and 0xC1 give 0, as does any
    // lead above 0xF4.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    // Only the second byte narrows each range: after 0xE0 it must be at least 0xA0 (no overlong
    // forms), after 0xED below 0xA0 (no surrogates), after 0xF0 at least 0x90, and after 0xF4
    // below 0x90 (nothing past U+10FFFF). Reading it stays in bounds because the length is at
    // least 2 here.
    const auto c1 = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        return 0;
    return length;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at `i`; -1 when there is none.
long escapedUnit(std::string_view text, std::size_t i)
{
    // Six bytes are needed: the backslash, 'u' and four hex digits in either case; the result lies
    // in 0 to 0xFFFF.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
        return -1;
    long unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int digit = hexValue(text[k + i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The text with U+FFFD for every byte of broken UTF-8 and for every escape
// of half a surrogate pair ("\ud83d" alone, as JavaScript writes half an
// emoji), which the JSON parser would refuse; none when there is neither.
std::optional<std::string> withReplacementCharacters(std::string_view text)
{
    // Stays none until the first replacement, so a text with nothing to repair is never copied and
    // the caller parses the original.
    std::optional<std::string> out;
    std::size_t copied = 0;
    // Appends the untouched span since the last replacement, then the substitute, and moves
    // `copied` past the replaced bytes.
    const auto replace = [&](std::size_t at, std::size_t length, std::string_view by) {
        if (!out)
            out.emplace().reserve(text.size() + 16);
        out->append(text.substr(copied, at - copied));
        out->append(by);
        copied = at + length;
    };
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Non-ASCII bytes are checked whether or not they sit inside a string.
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length == 0)
                replace(i, 1, replacementCharacter);
            i += length == 0 ? 1 : length;
        } else if (!inString) {
            inString = c == '"';
            ++i;
        } else if (c == '"') {
            inString = false;
            ++i;
        } else if (c != '\\') {
            // The rest of a run of plain characters at once.
            ++i;
            while (i < text.size() && plainStringBytes[static_cast<unsigned char>(text[i])])
                ++i;
        } else {
            const long unit = escapedUnit(text, i);
            // A high half followed by a low half is a whole pair and is kept as it is, all 12
            // bytes.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const long low = escapedUnit(text, i + 6);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 12;
                    continue;
                }
            }
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                replace(i, 6, "\\ufffd");
                i += 6;
            } else {
                i += unit >= 0 ? 6 : 2;
            }
        }
    }
    // The tail after the last replacement.
    if (out)
        out->append(text.substr(copied));
    return out;
}

// A tree deeper than DocumentLimits allows.
struct OutOfBounds {};

// Fails before parsing when brackets nest deeper than a document of
// DocumentLimits::maxDepth nodes can: each node adds an object and its
// "content" array, the deepest attributes three more levels.
bool nestsTooDeep(std::string_view text)
{
    // Example: with maxDepth at 100 the limit is 208 open brackets.
    constexpr std::size_t limit = 2 * DocumentLimits::maxDepth + 8;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // To the string's closing quote, past what is escaped.
            ++i;
            // Brackets inside strings do not count. An unclosed string runs to the end of the text
            // and ends the scan.
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // Only closers with something open count down, so a stray '}' cannot wrap the unsigned
            // depth.
            --depth;
        }
    }
    return false;
}

// The parse of a text already known to be within the bounds.
JsonValue parseJsonWithinBounds(std::string_view text)
{
    // Repaired first, so that broken bytes and half surrogate pairs read as replacement characters
    // instead of failing.
    const std::optional<std::string> repaired = withReplacementCharacters(text);
    try {
        return JsonValue::parse(repaired ? std::string_view(*repaired) : text);
    } catch (const JsonValue::parse_error &error) {
        // The parser's own message quotes the text around the fault, which is
        // the post's own writing: only the position is told.
        throw DecodingError("not valid JSON at byte " + std::to_string(error.byte) + " of " +
                            std::to_string(text.size()));
    } catch (const JsonValue::exception &) {
        // Any other library error is reported with no position.
        throw DecodingError("not valid JSON");
    }
}

JsonValue parseJson(std::string_view text)
{
    // Used by readAttrs: the length here is the raw byte count, where BodyNodeJson::read measures
    // with DocumentLimits::sizeInBody.
    if (text.size() > DocumentLimits::maxTextBytes)
        throw DecodingError("the text is too long");
    if (nestsTooDeep(text))
        throw DecodingError("the text nests too deeply");
    return parseJsonWithinBounds(text);
}

// A null value leaves the field as it was, so null reads as absent; a value of the wrong kind
// throws with the member's key added to the error's path.
template <class T>
void readField(const JsonValue &value, std::optional<T> &field, std::string_view key)
{
    if (value.is_null())
        return;
    try {
        field = json::decode<T>(value);
    } catch (const DecodingError &error) {
        throw error.within(key);
    }
}

// The Boxed form decodes through a std::optional and moves the result in, so a null leaves the
// Boxed as it was.
template <class T>
void readField(const JsonValue &value, Boxed<T> &field, std::string_view key)
{
    std::optional<T> read;
    readField(value, read, key);
    if (read)
        field = std::move(*read);
}

// Members other than the three known ones are passed over; a null member counts as absent.
QuotedTweet readQuotedTweet(const JsonValue &object)
{
    json::expectObject(object);
    QuotedTweet quoted;
    for (const auto &[key, value] : object.items()) {
        if (key == "full_text")
            readField(value, quoted.fullText, key);
        else if (key == "username")
            readField(value, quoted.username, key);
        else if (key == "name")
            readField(value, quoted.name, key);
    }
    return quoted;
}

// Reads one photo object the same way: only img_url and link_url are read, and the rest are passed
// over.
TwitterMedia readTwitterMedia(const JsonValue &object)
{
    json::expectObject(object);
    TwitterMedia media;
    for (const auto &[key, value] : object.items()) {
        if (key == "img_url")
            readField(value, media.imgUrl, key);
        else if (key == "link_url")
            readField(value, media.linkUrl, key);
    }
    return media;
}

// Each key's value is also its bit in StreamReader's per-frame `seen` mask, a 64-bit word, so the
// enum must stay under 64 entries; it has 32.
enum class AttrKey {
    href, title, level, order, tight, src, height, width, resizeWidth, bytes, alt, type, url, text, params,
    username, date, photos, videoId, image, subtitle, description, name, attrClass, fullText, quotedTweet,
    retweetCount, likeCount, expandedUrl, thumbnailUrl, authorName, auhorUrl,
};

const std::unordered_map<std::string_view, AttrKey> &attrKeys()
{
    // Built once on first use; its keys view string literals, which live for the whole program.
    static const std::unordered_map<std::string_view, AttrKey> keys{
        {"href", AttrKey::href}, {"title", AttrKey::title}, {"level", AttrKey::level},
        {"order", AttrKey::order}, {"tight", AttrKey::tight}, {"src", AttrKey::src},
        {"height", AttrKey::height}, {"width", AttrKey::width}, {"resizeWidth", AttrKey::resizeWidth},
        {"bytes", AttrKey::bytes}, {"alt", AttrKey::alt}, {"type", AttrKey::type}, {"url", AttrKey::url},
        {"text", AttrKey::text}, {"params", AttrKey::params}, {"username", AttrKey::username},
        {"date", AttrKey::date}, {"photos", AttrKey::photos}, {"videoId", AttrKey::videoId},
        {"image", AttrKey::image}, {"subtitle", AttrKey::subtitle}, {"description", AttrKey::description},
        {"name", AttrKey::name}, {"class", AttrKey::attrClass}, {"full_text", AttrKey::fullText},
        {"quoted_tweet", AttrKey::quotedTweet}, {"retweet_count", AttrKey::retweetCount},
        {"like_count", AttrKey::likeCount}, {"expanded_url", AttrKey::expandedUrl},
        {"thumbnail_url", AttrKey::thumbnailUrl}, {"author_name", AttrKey::authorName},
        {"author_url", AttrKey::auhorUrl},
    };
    return keys;
}

// Unknown keys are passed over. Every embed member goes through embedData(), which makes the embed
// record before readField runs, so even a null embed member leaves an empty EmbedAttrs behind;
// StreamReader::null copies this.
BodyNodeAttrs readAttrsObject(const JsonValue &object)
{
    json::expectObject(object);
    BodyNodeAttrs a;
    const auto &keys = attrKeys();
    for (const auto &[key, value] : object.items()) {
        const auto found = keys.find(key);
        if (found == keys.end())
            continue;
        switch (found->second) {
        case AttrKey::href: readField(value, a.href, key); break;
        case AttrKey::title: readField(value, a.title, key); break;
        case AttrKey::level: readField(value, a.level, key); break;
        case AttrKey::order: readField(value, a.order, key); break;
        case AttrKey::tight: readField(value, a.tight, key); break;
        case AttrKey::src: readField(value, a.src, key); break;
        case AttrKey::height: readField(value, a.height, key); break;
        case AttrKey::width: readField(value, a.width, key); break;
        case AttrKey::resizeWidth: readField(value, a.resizeWidth, key); break;
        case AttrKey::bytes: readField(value, a.bytes, key); break;
        case AttrKey::alt: readField(value, a.alt, key); break;
        case AttrKey::type: readField(value, a.type, key); break;
        case AttrKey::url: readField(value, a.url, key); break;
        case AttrKey::text: readField(value, a.text, key); break;
        case AttrKey::params: readField(value, a.params, key); break;
        case AttrKey::username: readField(value, a.embedData().username, key); break;
        case AttrKey::date: readField(value, a.embedData().date, key); break;
        case AttrKey::videoId: readField(value, a.videoId, key); break;
        case AttrKey::image: readField(value, a.embedData().image, key); break;
        case AttrKey::subtitle: readField(value, a.embedData().subtitle, key); break;
        case AttrKey::description: readField(value, a.embedData().description, key); break;
        case AttrKey::name: readField(value, a.embedData().name, key); break;
        case AttrKey::attrClass: readField(value, a.attrClass, key); break;
        case AttrKey::fullText: readField(value, a.embedData().fullText, key); break;
        case AttrKey::retweetCount: readField(value, a.embedData().retweetCount, key); break;
        case AttrKey::likeCount: readField(value, a.embedData().likeCount, key); break;
        case AttrKey::thumbnailUrl: readField(value, a.embedData().thumbnailUrl, key); break;
        case AttrKey::authorName: readField(value, a.embedData().authorName, key); break;
        case AttrKey::auhorUrl: readField(value, a.embedData().auhorUrl, key); break;
        case AttrKey::expandedUrl:
            // Any non-null value, even false or 0, marks expanded_url present; its content is
            // dropped.
            if (!value.is_null())
                a.embedData().expandedUrl = Empty{};
            break;
        case AttrKey::quotedTweet:
            if (!value.is_null()) {
                try {
                    // A quoted_tweet that is not an object fails in readQuotedTweet, and the key
                    // is added to the path.
                    a.embedData().quotedTweet = readQuotedTweet(value);
                } catch (const DecodingError &error) {
                    throw error.within(key);
                }
            }
            break;
        case AttrKey::photos:
            if (!value.is_null()) {
                if (!value.is_array())
                    throw DecodingError("expected an array", key);
                std::vector<TwitterMedia> photos;
                photos.reserve(value.size());
                // An error in a photo gets its index and then the key, so the path names the
                // element.
                for (std::size_t i = 0; i < value.size(); ++i) {
                    try {
                        photos.push_back(readTwitterMedia(value[i]));
                    } catch (const DecodingError &error) {
                        throw error.within("[" + std::to_string(i) + "]").within(key);
                    }
                }
                a.embedData().photos = std::move(photos);
            }
            break;
        }
    }
    return a;
}

// How a text went through scanJson.
enum class JsonScan {
    // Every event taken, the text read to its end.
    accepted,
    // The consumer refused an event.
    refused,
    // Something the scan leaves to the JSON library: a fault, a fraction or
    // exponent, a large number, half a surrogate pair, a byte-order mark.
    undecided,
};

// Encodes one code point as 1 to 4 bytes. Example: 0xE9 is below 0x800 and gives 0xC3 (0xC0 | 3)
// then 0xA9 (0x80 | 0x29). scanJson passes it no surrogate.
void appendUtf8(std::string &out, unsigned long point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Hands the JSON `text` to `sax` event by event, the same events the JSON
// library's parser hands it for the texts the scan takes, several times
// faster: that parser keeps a copy of every character it reads. Whatever
// the scan does not take whole is left to that parser (undecided), which
// alone decides how such a text reads or fails. Without recursion.
template <class Sax>
JsonScan scanJson(std::string_view text, Sax &sax)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    // Reused for every key and string; the consumer gets a reference to it and must copy what it
    // keeps before the next one is read.
    std::string buffer;
    // The objects ('{') and arrays ('[') open around the scan.
    std::vector<char> open;
    const auto skipBlanks = [&] {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    };
    // The string that starts at p, into `buffer`; false when undecided.
    const auto readString = [&] {
        // Entered on the opening quote; p is left just after the closing one.
        ++p;
        buffer.clear();
        while (true) {
            const char *run = p;
            // Plain bytes are copied in one piece per run.
            while (p < end && plainStringBytes[static_cast<unsigned char>(*p)])
                ++p;
            buffer.append(run, static_cast<std::size_t>(p - run));
            if (p == end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            // Raw control bytes are not allowed inside a JSON string, so they are left to the
            // library to reject.
            if (c < 0x20)
                return false;
            const auto at = static_cast<std::size_t>(p - text.data());
            if (c >= 0x80) {
                // Well-formed multi-byte UTF-8 is copied as it is; a broken sequence is undecided.
                const std::size_t length = utf8SequenceLength(text, at);
                if (length == 0)
                    return false;
                buffer.append(p, length);
                p += length;
                continue;
            }
            // A backslash needs at least one more byte.
            if (end - p < 2)
                return false;
            switch (p[1]) {
            case '"': buffer += '"'; break;
            case '\\': buffer += '\\'; break;
            case '/': buffer += '/'; break;
            case 'b': buffer += '\b'; break;
            case 'f': buffer += '\f'; break;
            case 'n': buffer += '\n'; break;
            case 'r': buffer += '\r'; break;
            case 't': buffer += '\t'; break;
            case 'u': {
                const long unit = escapedUnit(text, at);
                if (unit < 0)
                    return false;
                if (unit < 0xD800 || unit > 0xDFFF) {
                    appendUtf8(buffer, static_cast<unsigned long>(unit));
                    p += 6;
                    continue;
                }
                const long low = unit <= 0xDBFF ? escapedUnit(text, at + 6) : -1;
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                appendUtf8(buffer, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                       (static_cast<unsigned long>(low) - 0xDC00));
                p += 12;
                continue;
            }
            // Any other escaped letter is not JSON: undecided.
            default:
                return false;
            }
            p += 2;
        }
    };
    const auto literal = [&](std::string_view word) {
        // Example: "tru" at the end of the text is undecided; "truex" reads true here and then
        // stops at the 'x', where a separator is expected.
        if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    };
    // A member's key and its colon, from p; false when undecided.
    const auto readKey = [&] {
        // Leading blanks, the quoted key into `buffer`, more blanks, then the colon; p ends just
        // after the colon.
        skipBlanks();
        if (p == end || *p != '"' || !readString())
            return false;
        skipBlanks();
        if (p == end || *p != ':')
            return false;
        ++p;
        return true;
    };
    // The value the library's SAX interface gives as an element count when it does not know it.
    constexpr std::size_t unknownSize = static_cast<std::size_t>(-1);

    // True while a value is expected; false after one, when a comma or a closer must come.
    bool valueNext = true;
    while (true) {
        if (valueNext) {
            skipBlanks();
            if (p == end)
                return JsonScan::undecided;
            switch (*p) {
            case '{':
                ++p;
                if (!sax.start_object(unknownSize))
                    return JsonScan::refused;
                skipBlanks();
                // An empty object is opened and closed at once and is never pushed, so it counts
                // as a finished value.
                if (p < end && *p == '}') {
                    ++p;
                    if (!sax.end_object())
                        return JsonScan::refused;
                    break;
                }
                // Pushed before its first key, so that later commas are read as object members.
                open.push_back('{');
                if (!readKey())
                    return JsonScan::undecided;
                if (!sax.key(buffer))
                    return JsonScan::refused;
                continue;
            case '[':
                ++p;
                if (!sax.start_array(unknownSize))
                    return JsonScan::refused;
                skipBlanks();
                if (p < end && *p == ']') {
                    ++p;
                    if (!sax.end_array())
                        return JsonScan::refused;
                    break;
                }
                // The first element is read on the next pass of the loop, with valueNext still
                // true.
                open.push_back('[');
                continue;
            case '"':
                if (!readString())
                    return JsonScan::undecided;
                if (!sax.string(buffer))
                    return JsonScan::refused;
                break;
            case 't':
            case 'f':
                if (literal("true")) {
                    if (!sax.boolean(true))
                        return JsonScan::refused;
                } else if (literal("false")) {
                    if (!sax.boolean(false))
                        return JsonScan::refused;
                } else {
                    return JsonScan::undecided;
                }
                break;
            case 'n':
                if (!literal("null"))
                    return JsonScan::undecided;
                if (!sax.null())
                    return JsonScan::refused;
                break;
            default: {
                // Integers of up to 18 digits, which fit either kind; the
                // library reads the rest.
                const bool negative = *p == '-';
                // At most 18 digits keep the value below 10^18, inside the range of std::int64_t
                // with either sign, so the sum below cannot overflow. Example: "-42" calls
                // number_integer(-42) and "42" calls number_unsigned(42), as the library does for
                // non-negative integers.
                const char *digits = negative ? p + 1 : p;
                const char *q = digits;
                while (q < end && *q >= '0' && *q <= '9')
                    ++q;
                const auto count = q - digits;
                // No digits (a lone "-", a "+", or any other byte), a leading zero as in "012", or
                // a fraction or exponent after the digits: undecided.
                if (count == 0 || count > 18 || (*digits == '0' && count > 1) ||
                    (q < end && (*q == '.' || *q == 'e' || *q == 'E')))
                    return JsonScan::undecided;
                std::uint64_t value = 0;
                for (const char *d = digits; d < q; ++d)
                    value = value * 10 + static_cast<std::uint64_t>(*d - '0');
                p = q;
                const bool taken = negative ? sax.number_integer(-static_cast<std::int64_t>(value))
                                            : sax.number_unsigned(value);
                if (!taken)
                    return JsonScan::refused;
                break;
            }
            }
            // A scalar or an empty container is complete; control falls through to what follows
            // it.
            valueNext = false;
        }
        // After a value: the next member or element, or the end of what
        // holds it.
        skipBlanks();
        // With nothing open the root is done: only blanks may follow it, so "{} x" is undecided.
        if (open.empty())
            return p == end ? JsonScan::accepted : JsonScan::undecided;
        if (p == end)
            return JsonScan::undecided;
        const bool inObject = open.back() == '{';
        // After a comma an object needs its next key at once, while an array reads its next value.
        // A trailing comma, as in "[1,]", reaches ']' as a value and is undecided there.
        if (*p == ',') {
            ++p;
            if (inObject) {
                if (!readKey())
                    return JsonScan::undecided;
                if (!sax.key(buffer))
                    return JsonScan::refused;
            }
            valueNext = true;
            continue;
        }
        // A closer that does not match the innermost open container, such as "[1}", is undecided.
        if (*p != (inObject ? '}' : ']'))
            return JsonScan::undecided;
        ++p;
        open.pop_back();
        if (!(inObject ? sax.end_object() : sax.end_array()))
            return JsonScan::refused;
    }
}

// Reads the usual document straight from the text into its tree, without
// the whole parsed JSON in between (which costs more than the tree itself):
// every node an object with a known "type", members of the expected kinds,
// nesting within DocumentLimits::maxDepth. Unknown members are passed over,
// as readTree passes them. Anything else (a fault, a repeated member, the
// rarely used structured embed members) gives none, and the text is read by
// parsing it whole, which alone decides how such a text reads or fails.
class StreamReader final : public nlohmann::json_sax<JsonValue> {
public:
    // The scan runs first, and a refusal gives none at once. An undecided scan is run again
    // through the library's SAX parser with a fresh reader, since the first reader may hold a
    // half-built tree; done_ tells whether the root object was closed.
    static std::optional<BodyNode> read(std::string_view text)
    {
        {
            StreamReader reader;
            switch (scanJson(text, reader)) {
            case JsonScan::accepted:
                // An accepted scan whose events never closed a root object gives none.
                if (!reader.done_)
                    return std::nullopt;
                return std::move(reader.root_);
            case JsonScan::refused:
                return std::nullopt;
            case JsonScan::undecided:
                break;
            }
        }
        StreamReader reader;
        try {
            // sax_parse gives false when a handler returns false, parse_error included; a library
            // exception also gives none.
            if (!JsonValue::sax_parse(text.begin(), text.end(), &reader) || !reader.done_)
                return std::nullopt;
        } catch (const JsonValue::exception &) {
            return std::nullopt;
        }
        return std::move(reader.root_);
    }

    bool null() override
    {
        if (passOver())
            return true;
        if (!takeMember())
            return false;
        Frame &frame = top();
        // A null "type" is refused, which leaves the untyped node to the slow path; any other null
        // node or mark member reads as absent.
        if (frame.kind != Kind::attrs)
            return member_ != Member::type; // a node or mark needs a type
        // The structured embed members are refused even when null, and readAttrsObject reads them
        // instead.
        if (isStructured(attrKey_))
            return false;
        // Null counts as absent; an embed member makes the embed record even
        // so, as readAttrsObject does.
        if (isEmbedKey(attrKey_))
            frame.attrs->embedData();
        return true;
    }
    bool boolean(bool value) override
    {
        if (passOver())
            return true;
        // Only "tight" takes a boolean; a boolean anywhere else, including as a node member, is
        // refused and left to the slow path.
        if (!takeAttr() || attrKey_ != AttrKey::tight)
            return false;
        top().attrs->tight = value;
        return true;
    }
    bool number_integer(number_integer_t value) override { return passOver() || takeInteger(value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (passOver())
            return true;
        // Values above the signed 64-bit maximum are refused; takeInteger decides the rest.
        return value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()) &&
               takeInteger(static_cast<std::int64_t>(value));
    }
    // Fractions and binary values are taken only where they are passed over; anywhere else they
    // are refused.
    bool number_float(number_float_t, const string_t &) override { return passOver(); }
    bool binary(binary_t &) override { return passOver(); }
    bool string(string_t &value) override
    {
        if (passOver())
            return true;
        // A string needs a member's key before it: a string element of a content or marks array is
        // refused here.
        if (!takeMember())
            return false;
        Frame &frame = top();
        if (frame.kind == Kind::attrs)
            return takeText(*frame.attrs, value);
        if (member_ == Member::text && frame.kind == Kind::node) {
            // A copy: the parser reuses its buffer for every string, which a
            // move would take from it.
            frame.node->text = value;
            return true;
        }
        // Any other node or mark member given a string, such as "content", is refused.
        if (member_ != Member::type)
            return false;
        if (frame.kind == Kind::node) {
            const auto type = bodyNodeTypeFromString(value);
            if (type)
                frame.node->type = *type;
            // Records for end_object whether the node has a type; an unknown type name refuses,
            // and readNodeShallow then reports it.
            return frame.typed = type.has_value();
        }
        const auto type = markTypeFromString(value);
        if (type)
            frame.mark->type = *type;
        return frame.typed = type.has_value();
    }

    bool start_object(std::size_t) override
    {
        if (enterPassedOver())
            return true;
        // With an empty stack this object is the root, at depth 1; a second root after the first
        // has closed is refused.
        if (stack_.empty()) {
            if (done_)
                return false;
            stack_.push_back(Frame{Kind::node, &root_});
            stack_.back().depth = 1;
            return true;
        }
        Frame &frame = top();
        Frame next{};
        if (frame.kind == Kind::content) {
            // Each child object is a new node one level deeper than its parent; past
            // DocumentLimits::maxDepth the read is refused, just where readTree throws
            // OutOfBounds.
            if (frame.depth + 1 > DocumentLimits::maxDepth)
                return false;
            // The pointers kept in frames stay valid because a vector grows only after its
            // previous element has been closed and popped.
            next = Frame{Kind::node, &frame.children->emplace_back()};
            next.depth = frame.depth + 1;
        } else if (frame.kind == Kind::marks) {
            next = Frame{Kind::mark};
            // The mark starts as strong; end_object refuses it if no "type" member sets its real
            // kind.
            next.mark = &frame.marks->emplace_back(BodyNodeMark{MarkType::strong, {}});
        } else if ((frame.kind == Kind::node || frame.kind == Kind::mark) && member_ == Member::attrs &&
                   takeMember()) {
            next = Frame{Kind::attrs};
            next.attrs = frame.kind == Kind::node ? &frame.node->attrs.emplace() : &frame.mark->attrs.emplace();
        } else {
            // An object in any other place, such as inside attrs, is refused.
            return false;
        }
        stack_.push_back(next);
        return true;
    }
    bool key(string_t &name) override
    {
        // Keys inside a passed-over value are ignored.
        if (skipDepth_ > 0)
            return true;
        Frame &frame = top();
        std::uint64_t bit = 0;
        if (frame.kind == Kind::attrs) {
            // Attribute keys set attrKey_; unknown ones are passed over with their value.
            const auto found = attrKeys().find(name);
            if (found != attrKeys().end()) {
                attrKey_ = found->second;
                bit = std::uint64_t(1) << unsigned(found->second);
            }
        } else {
            // Node members set member_. A mark reads only type and attrs, so its text, marks or
            // content are passed over like unknown keys.
            member_ = memberOf(name);
            // A mark reads only its type and attributes.
            if (member_ != Member::unknown && (frame.kind == Kind::node || member_ == Member::type ||
                                               member_ == Member::attrs))
                bit = std::uint64_t(1) << unsigned(member_);
        }
        if (bit == 0) {
            skipNext_ = true;
            return true;
        }
        // A member seen twice in the same object is refused, so repeated members are left to the
        // full parse.
        if (frame.seen & bit)
            return false;
        frame.seen |= bit;
        // pending_ ties the next value to this key.
        pending_ = true;
        return true;
    }
    bool end_object() override
    {
        // Closes an object inside a passed-over value.
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        const Frame &frame = top();
        // A node or mark that ends without a known type is refused.
        if ((frame.kind == Kind::node || frame.kind == Kind::mark) && !frame.typed)
            return false;
        stack_.pop_back();
        // The stack empties when the root closes; done_ marks a complete read and makes
        // start_object refuse a second root.
        done_ = stack_.empty();
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (enterPassedOver())
            return true;
        // Arrays are taken only as a node's "content" or "marks" member: an array at the root, an
        // attrs member such as photos, and an array inside an array are all refused.
        if (stack_.empty() || top().kind != Kind::node || !takeMember())
            return false;
        Frame &frame = top();
        Frame next{};
        if (member_ == Member::content) {
            next = Frame{Kind::content};
            next.children = &frame.node->content.emplace();
            // The content frame keeps its node's depth, so each child object starts one level
            // deeper.
            next.depth = frame.depth;
        } else if (member_ == Member::marks) {
            next = Frame{Kind::marks};
            next.marks = &frame.node->marks.emplace();
        } else {
            return false;
        }
        stack_.push_back(next);
        return true;
    }
    bool end_array() override
    {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        // Pops the content or marks frame; outside a passed-over value, no other kind of array is
        // ever pushed.
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        // Returning false makes sax_parse give false rather than throw.
        return false;
    }

private:
    enum class Kind { node, content, marks, mark, attrs };
    enum class Member { type, text, marks, attrs, content, unknown };

    // One frame per open object or array. Only the pointer that matches kind is set: node for a
    // node, children for content, marks for marks, mark for a mark, attrs for attrs.
    struct Frame {
        Kind kind = Kind::node;
        BodyNode *node = nullptr;
        std::vector<BodyNode> *children = nullptr;
        std::vector<BodyNodeMark> *marks = nullptr;
        BodyNodeMark *mark = nullptr;
        BodyNodeAttrs *attrs = nullptr;
        // Node depth, with the root at 1; content frames carry their node's depth.
        std::size_t depth = 0;
        // The members read so far, one bit each.
        std::uint64_t seen = 0;
        // Set once a node or mark reads a known "type".
        bool typed = false;
    };

    // Member names of node and mark objects; any other name is unknown and passed over.
    static Member memberOf(std::string_view name)
    {
        static constexpr std::pair<std::string_view, Member> members[] = {
            {"type", Member::type}, {"text", Member::text}, {"marks", Member::marks},
            {"attrs", Member::attrs}, {"content", Member::content}};
        for (const auto &[text, member] : members)
            if (name == text)
                return member;
        return Member::unknown;
    }

    static bool isStructured(AttrKey key)
    {
        // The embed members holding objects or arrays, which only the full parse reads.
        return key == AttrKey::photos || key == AttrKey::quotedTweet || key == AttrKey::expandedUrl;
    }

    static bool isEmbedKey(AttrKey key)
    {
        // The scalar embed members, whose null still makes an embed record.
        switch (key) {
        case AttrKey::username: case AttrKey::date: case AttrKey::image: case AttrKey::subtitle:
        case AttrKey::description: case AttrKey::name: case AttrKey::fullText: case AttrKey::retweetCount:
        case AttrKey::likeCount: case AttrKey::thumbnailUrl: case AttrKey::authorName: case AttrKey::auhorUrl:
            return true;
        default:
            return false;
        }
    }

    Frame &top() { return stack_.back(); }

    // Whether a scalar value is passed over: inside an unknown member's
    // value, or that value itself.
    bool passOver()
    {
        // Inside a passed-over container every value is ignored; outside one, only the single
        // value right after an unknown key is, and the flag is cleared as it is read.
        if (skipDepth_ > 0)
            return true;
        return std::exchange(skipNext_, false);
    }
    // The same for a value that opens an object or array.
    bool enterPassedOver()
    {
        // A passed-over container raises skipDepth_. Each nested one raises it again and each
        // closer lowers it, so the skip ends with the container's own closer.
        if (skipDepth_ == 0 && !std::exchange(skipNext_, false))
            return false;
        ++skipDepth_;
        return true;
    }
    // Whether a member's key came before this value; the value is its.
    bool takeMember() { return !stack_.empty() && std::exchange(pending_, false); }
    bool takeAttr() { return takeMember() && top().kind == Kind::attrs; }

    bool takeInteger(std::int64_t value)
    {
        // An integer is taken only for the integer attributes; for any other key, such as "href",
        // it is refused.
        if (!takeAttr())
            return false;
        BodyNodeAttrs &a = *top().attrs;
        switch (attrKey_) {
        case AttrKey::level: a.level = value; return true;
        case AttrKey::order: a.order = value; return true;
        case AttrKey::height: a.height = value; return true;
        case AttrKey::width: a.width = value; return true;
        case AttrKey::resizeWidth: a.resizeWidth = value; return true;
        case AttrKey::bytes: a.bytes = value; return true;
        case AttrKey::retweetCount: a.embedData().retweetCount = value; return true;
        case AttrKey::likeCount: a.embedData().likeCount = value; return true;
        default: return false;
        }
    }

    bool takeText(BodyNodeAttrs &a, const std::string &value)
    {
        // Copies the value into the record, since the string belongs to the scanner's or the
        // parser's buffer; keys without a text field refuse.
        switch (attrKey_) {
        case AttrKey::href: a.href = value; return true;
        case AttrKey::title: a.title = value; return true;
        case AttrKey::src: a.src = value; return true;
        case AttrKey::alt: a.alt = value; return true;
        case AttrKey::type: a.type = value; return true;
        case AttrKey::url: a.url = value; return true;
        case AttrKey::text: a.text = value; return true;
        case AttrKey::params: a.params = value; return true;
        case AttrKey::videoId: a.videoId = value; return true;
        case AttrKey::attrClass: a.attrClass = value; return true;
        case AttrKey::username: a.embedData().username = value; return true;
        case AttrKey::date: a.embedData().date = value; return true;
        case AttrKey::image: a.embedData().image = value; return true;
        case AttrKey::subtitle: a.embedData().subtitle = value; return true;
        case AttrKey::description: a.embedData().description = value; return true;
        case AttrKey::name: a.embedData().name = value; return true;
        case AttrKey::fullText: a.embedData().fullText = value; return true;
        case AttrKey::thumbnailUrl: a.embedData().thumbnailUrl = value; return true;
        case AttrKey::authorName: a.embedData().authorName = value; return true;
        case AttrKey::auhorUrl: a.embedData().auhorUrl = value; return true;
        default: return false;
        }
    }

    BodyNode root_;
    std::vector<Frame> stack_;
    Member member_ = Member::unknown;
    // Set by key() in an attrs frame and read by the value that follows.
    AttrKey attrKey_ = AttrKey::href;
    // A member's key was read and its value comes next.
    bool pending_ = false;
    // The next value is an unknown member's, passed over whole.
    bool skipNext_ = false;
    // How many passed-over objects and arrays are open.
    std::size_t skipDepth_ = 0;
    bool done_ = false;
};

MarkType readMarkType(const JsonValue &object)
{
    // A missing or null type, a type that is not a string, and an unknown name all throw; errors
    // give the name's length, not its text, like the parse errors.
    const auto found = object.find("type");
    if (found == object.end() || found->is_null())
        throw DecodingError("a mark has no type", "type");
    if (!found->is_string())
        throw DecodingError("a mark type is not a string", "type");
    const auto type = markTypeFromString(found->get_ref<const std::string &>());
    if (!type)
        throw DecodingError("unknown mark type of " + std::to_string(found->get_ref<const std::string &>().size()) +
                                " bytes", "type");
    return *type;
}

std::vector<BodyNodeMark> readMarks(const JsonValue &array)
{
    // Each failure is wrapped with "marks[i]"; a failure in a mark's attrs gets "attrs" first, so
    // the path runs from the array down to the member.
    if (!array.is_array())
        throw DecodingError("expected an array", "marks");
    std::vector<BodyNodeMark> marks;
    marks.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            const JsonValue &object = array[i];
            json::expectObject(object);
            BodyNodeMark mark{readMarkType(object), {}};
            const auto attrs = object.find("attrs");
            if (attrs != object.end() && !attrs->is_null()) {
                try {
                    mark.attrs = readAttrsObject(*attrs);
                } catch (const DecodingError &error) {
                    throw error.within("attrs");
                }
            }
            marks.push_back(std::move(mark));
        } catch (const DecodingError &error) {
            throw error.within("marks[" + std::to_string(i) + "]");
        }
    }
    return marks;
}

// Fills `node` from `object` except for its children; hands back the
// "content" array when there is one.
const JsonValue *readNodeShallow(const JsonValue &object, BodyNode &node)
{
    // Members are read in the object's own order, and unknown ones are passed over. Null "type"
    // and null "content" count as absent, and a node that ends with no type throws.
    json::expectObject(object);
    const JsonValue *content = nullptr;
    bool typed = false;
    for (const auto &[key, value] : object.items()) {
        if (key == "type") {
            if (value.is_null())
                continue;
            if (!value.is_string())
                throw DecodingError("a node type is not a string", "type");
            const auto type = bodyNodeTypeFromString(value.get_ref<const std::string &>());
            if (!type)
                throw DecodingError("unknown node type of " +
                                        std::to_string(value.get_ref<const std::string &>().size()) + " bytes",
                                    "type");
            node.type = *type;
            typed = true;
        } else if (key == "text") {
            readField(value, node.text, key);
        } else if (key == "marks") {
            if (!value.is_null())
                node.marks = readMarks(value);
        } else if (key == "attrs") {
            if (!value.is_null()) {
                try {
                    node.attrs = readAttrsObject(value);
                } catch (const DecodingError &error) {
                    throw error.within("attrs");
                }
            }
        } else if (key == "content") {
            if (value.is_null())
                continue;
            if (!value.is_array())
                throw DecodingError("expected an array", "content");
            // Kept by address: readTree reads the children later, from the same parsed value.
            content = &value;
        }
    }
    if (!typed)
        throw DecodingError("a node has no type", "type");
    return content;
}

// Where `target` sits below `root`, as read errors name it
// ("content[2].content[0]"): worked out only for a read that fails, so that
// reading a long document makes no path for every node.
std::string pathTo(const JsonValue &root, const JsonValue *target)
{
    // A depth-first search from the root through "content" arrays that compares addresses; the
    // root itself gives the empty path, which readTree leaves unwrapped. Example: the second child
    // of the first child is "content[0].content[1]".
    std::vector<std::pair<const JsonValue *, std::string>> pending{{&root, {}}};
    while (!pending.empty()) {
        auto [object, where] = std::move(pending.back());
        pending.pop_back();
        if (object == target)
            return where;
        // Non-object elements have no content to search.
        if (!object->is_object())
            continue;
        const auto content = object->find("content");
        if (content == object->end() || !content->is_array())
            continue;
        for (std::size_t i = 0; i < content->size(); ++i)
            pending.emplace_back(&(*content)[i],
                                 (where.empty() ? "content[" : where + ".content[") + std::to_string(i) + "]");
    }
    return {};
}

BodyNode readTree(const JsonValue &rootObject)
{
    // A node to read, where its result goes, and its depth, with the root at 1.
    struct Pending {
        const JsonValue *object;
        BodyNode *node;
        std::size_t depth;
    };
    BodyNode root;
    std::vector<Pending> pending{{&rootObject, &root, 1}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        // Checked before reading, so a too-deep node fails as OutOfBounds, which read() turns into
        // DocumentLimits::tooDeep.
        if (item.depth > DocumentLimits::maxDepth)
            throw OutOfBounds();
        const JsonValue *content = nullptr;
        try {
            content = readNodeShallow(*item.object, *item.node);
        } catch (const DecodingError &error) {
            const std::string where = pathTo(rootObject, item.object);
            // Errors in the root carry no path prefix; deeper ones are wrapped with the path from
            // pathTo.
            throw where.empty() ? error : error.within(where);
        }
        if (!content)
            continue;
        // Sized once: the children's addresses stay valid while they wait.
        item.node->content.emplace(content->size());
        // Pushed last to first, so the first child is popped first: nodes are read in document
        // order, and the first failing node in that order is the one reported.
        for (std::size_t i = content->size(); i-- > 0;)
            pending.push_back({&(*content)[i], &(*item.node->content)[i], item.depth + 1});
    }
    return root;
}

// JSON writing -------------------------------------------------------------

// Where the writer's text goes: a string, or only a count of its bytes
// (whether a document would fit costs no copy of it).
class ByteCount {
public:
    // Counts bytes only; the writer calls it just as it would call a string.
    ByteCount &operator+=(char) { ++bytes_; return *this; }
    ByteCount &operator+=(std::string_view text) { bytes_ += text.size(); return *this; }
    ByteCount &append(std::string_view text) { return *this += text; }
    std::size_t size() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
};

// What DocumentLimits::sizeInBody gives for the text written, without the text.
class BodyByteCount {
public:
    // Each piece, even a single character, is measured by DocumentLimits::sizeInBody, and the
    // measures are summed.
    BodyByteCount &operator+=(char c) { bytes_ += DocumentLimits::sizeInBody(std::string_view(&c, 1)); return *this; }
    BodyByteCount &operator+=(std::string_view text) { bytes_ += DocumentLimits::sizeInBody(text); return *this; }
    BodyByteCount &append(std::string_view text) { return *this += text; }
    std::size_t size() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
};

template <class Out>
void appendEscaped(Out &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A run of plain bytes goes out in one append.
        if (plainStringBytes[c]) {
            std::size_t run = i + 1;
            while (run < text.size() && plainStringBytes[static_cast<unsigned char>(text[run])])
                ++run;
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            ++i;
            continue;
        }
        // Multi-byte UTF-8 is copied when well formed; a broken sequence
        // becomes U+FFFD so that the text is always valid JSON.
        const std::size_t length = utf8SequenceLength(text, i);
        const bool valid = length > 0;
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // The same three bytes as replacementCharacter.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

template <class Out>
class ObjectWriter {
public:
    // Opens with '{', and first_ decides whether the next member needs a leading comma. The caller
    // writes each value right after key() and ends with close().
    explicit ObjectWriter(Out &out) : out_(out) { out_ += '{'; }
    void key(std::string_view name) { member(name, {}, false); }
    // A member whose value is one of the format's own names (a node's or
    // mark's type), which need no escaping.
    void name(std::string_view key, std::string_view value) { member(key, value, true); }
    void string(std::string_view name, const std::optional<std::string> &value)
    {
        if (value) {
            key(name);
            appendEscaped(out_, *value);
        }
    }
    void string(std::string_view name, const OptionalText &value)
    {
        if (value) {
            key(name);
            appendEscaped(out_, *value);
        }
    }
    void integer(std::string_view name, const std::optional<std::int64_t> &value)
    {
        if (value) {
            key(name);
            out_ += std::to_string(*value);
        }
    }
    void boolean(std::string_view name, const std::optional<bool> &value)
    {
        if (value) {
            key(name);
            out_ += *value ? "true" : "false";
        }
    }
    void close() { out_ += '}'; }

private:
    // Member names and the format's own names are short, and written in
    // one piece: the writer's time goes mostly to such small pieces.
    void member(std::string_view key, std::string_view value, bool withValue)
    {
        // The buffer below takes at most 62 bytes: a comma, two quotes and a colon around a key of
        // 24, then two quotes around a value of 32.
        if (key.size() > 24 || value.size() > 32) {
            // Longer than any name the format has today: written piece by
            // piece rather than cut short.
            out_ += first_ ? "\"" : ",\"";
            first_ = false;
            out_.append(key);
            out_ += "\":";
            if (withValue) {
                out_ += '"';
                out_.append(value);
                out_ += '"';
            }
            return;
        }
        char written[64];
        std::size_t size = 0;
        if (!first_)
            written[size++] = ',';
        first_ = false;
        written[size++] = '"';
        std::memcpy(written + size, key.data(), key.size());
        size += key.size();
        written[size++] = '"';
        written[size++] = ':';
        if (withValue) {
            written[size++] = '"';
            std::memcpy(written + size, value.data(), value.size());
            size += value.size();
            written[size++] = '"';
        }
        out_.append(std::string_view(written, size));
    }

    Out &out_;
    bool first_ = true;
};

template <class Out>
void writeAttrs(Out &out, const BodyNodeAttrs &a)
{
    // An empty record used in place of a missing embed, so that its members write nothing.
    static const EmbedAttrs none;
    const EmbedAttrs &e = a.embed ? *a.embed : none;
    // Members are written in a fixed order, each only when present; a record with none writes
    // "{}".
    ObjectWriter<Out> w(out);
    w.string("href", a.href);
    w.string("title", a.title);
    w.integer("level", a.level);
    w.integer("order", a.order);
    w.boolean("tight", a.tight);
    w.string("src", a.src);
    w.integer("height", a.height);
    w.integer("width", a.width);
    w.integer("resizeWidth", a.resizeWidth);
    w.integer("bytes", a.bytes);
    w.string("alt", a.alt);
    w.string("type", a.type);
    w.string("url", a.url);
    w.string("text", a.text);
    w.string("params", a.params);
    w.string("username", e.username);
    w.string("date", e.date);
    if (e.photos) {
        w.key("photos");
        out += '[';
        for (std::size_t i = 0; i < e.photos->size(); ++i) {
            if (i > 0)
                out += ',';
            ObjectWriter<Out> photo(out);
            photo.string("img_url", (*e.photos)[i].imgUrl);
            photo.string("link_url", (*e.photos)[i].linkUrl);
            photo.close();
        }
        out += ']';
    }
    w.string("videoId", a.videoId);
    w.string("image", e.image);
    w.string("subtitle", e.subtitle);
    w.string("description", e.description);
    w.string("name", e.name);
    w.string("class", a.attrClass);
    w.string("full_text", e.fullText);
    if (e.quotedTweet) {
        w.key("quoted_tweet");
        ObjectWriter<Out> quoted(out);
        quoted.string("full_text", e.quotedTweet->fullText);
        quoted.string("username", e.quotedTweet->username);
        quoted.string("name", e.quotedTweet->name);
        quoted.close();
    }
    w.integer("retweet_count", e.retweetCount);
    w.integer("like_count", e.likeCount);
    if (e.expandedUrl) {
        w.key("expanded_url");
        // A present expanded_url is written as an empty object, whatever value it was read from.
        out += "{}";
    }
    w.string("thumbnail_url", e.thumbnailUrl);
    w.string("author_name", e.authorName);
    w.string("author_url", e.auhorUrl);
    w.close();
}

// Writes every member but "content", and opens the content array when there
// is one; true when the caller must write children and close it.
template <class Out>
bool writeNodeHead(Out &out, const BodyNode &node)
{
    ObjectWriter<Out> w(out);
    // The type comes first. A node with content is left open as `{...,"content":[`, for writeTree
    // to close with "]}".
    w.name("type", toString(node.type));
    w.string("text", node.text);
    if (node.marks) {
        w.key("marks");
        out += '[';
        for (std::size_t i = 0; i < node.marks->size(); ++i) {
            const BodyNodeMark &mark = (*node.marks)[i];
            if (i > 0)
                out += ',';
            ObjectWriter<Out> m(out);
            m.name("type", toString(mark.type));
            if (mark.attrs) {
                m.key("attrs");
                writeAttrs(out, *mark.attrs);
            }
            m.close();
        }
        out += ']';
    }
    if (node.attrs) {
        w.key("attrs");
        writeAttrs(out, *node.attrs);
    }
    if (!node.content) {
        w.close();
        return false;
    }
    w.key("content");
    out += '[';
    return true;
}

} // namespace

std::variant<BodyNode, Error> BodyNodeJson::read(std::string_view text)
{
    using DocumentLimits::Step;
    // The size is measured with DocumentLimits::sizeInBody and checked before any other work;
    // checkDocument gives an error when it is over.
    if (auto tooLong = DocumentLimits::checkDocument(DocumentLimits::sizeInBody(text), Step::opening))
        return std::move(*tooLong);
    if (nestsTooDeep(text))
        return DocumentLimits::tooDeep(Step::opening);
    {
        const std::optional<std::string> repaired = withReplacementCharacters(text);
        // The fast route reads the repaired text. None means it refused or could not read the
        // text, and the full parse below decides.
        if (auto root = StreamReader::read(repaired ? std::string_view(*repaired) : text)) {
            if (auto refused = DocumentLimits::checkTree(*root, Step::opening))
                return std::move(*refused);
            return std::move(*root);
        }
    }
    try {
        // parseJsonWithinBounds repairs the original text itself; readTree throws OutOfBounds or
        // DecodingError, each mapped to an Error below.
        const JsonValue parsed = parseJsonWithinBounds(text);
        BodyNode root = readTree(parsed);
        if (auto refused = DocumentLimits::checkTree(root, Step::opening))
            return std::move(*refused);
        return root;
    } catch (const OutOfBounds &) {
        return DocumentLimits::tooDeep(Step::opening);
    } catch (const DecodingError &error) {
        return json::decodingFailure(error);
    } catch (const JsonValue::exception &error) {
        return json::decodingFailure(error);
    }
}

std::variant<BodyNodeAttrs, Error> BodyNodeJson::readAttrs(std::string_view text)
{
    try {
        // Attributes on their own take only the full parse, bounded by parseJson; a text that is
        // not an object fails in expectObject.
        return readAttrsObject(parseJson(text));
    } catch (const DecodingError &error) {
        return json::decodingFailure(error);
    } catch (const JsonValue::exception &error) {
        return json::decodingFailure(error);
    }
}

std::string BodyNodeJson::write(const BodyNode &root)
{
    // With the string's max_size as the limit, any tree a string can hold fits, so the result is
    // dereferenced without a check.
    return *write(root, std::string().max_size());
}

namespace {

// Writes `root` into `out`; false, with the text cut short, once it is
// longer than `maxBytes`.
template <class Out>
bool writeTree(Out &out, const BodyNode &root, std::size_t maxBytes)
{
    struct Open {
        const BodyNode *node;
        std::size_t next;
    };
    // Nodes whose content array is open, each with the index of its next child; this stands in for
    // recursion.
    std::vector<Open> open;
    if (writeNodeHead(out, root))
        open.push_back({&root, 0});
    while (!open.empty()) {
        Open &top = open.back();
        const auto &children = *top.node->content;
        if (top.next == children.size()) {
            // Closes the content array and the node that holds it.
            out += "]}";
            open.pop_back();
            continue;
        }
        if (top.next > 0)
            out += ',';
        const BodyNode &child = children[top.next++];
        if (writeNodeHead(out, child))
            open.push_back({&child, 0});
        // Checked after each child's head, so an oversized write stops early; the text is left cut
        // short.
        if (out.size() > maxBytes)
            return false;
    }
    // The last closers may still push the size over.
    return out.size() <= maxBytes;
}

} // namespace

std::optional<std::string> BodyNodeJson::write(const BodyNode &root, std::size_t maxBytes)
{
    // Counted first and made at its exact size: a text grown by doubling
    // holds up to twice its length at the moment the tree is largest too.
    ByteCount count;
    // The first pass counts; the second writes the same bytes into a string reserved at that size,
    // so its result needs no check.
    if (!writeTree(count, root, maxBytes))
        return std::nullopt;
    std::string out;
    out.reserve(count.size());
    writeTree(out, root, maxBytes);
    return out;
}

bool BodyNodeJson::fits(const BodyNode &root, std::size_t maxBytes)
{
    ByteCount out;
    // Counts only; no text is made.
    return writeTree(out, root, maxBytes);
}

std::size_t BodyNodeJson::sizeInBody(const BodyNode &root)
{
    BodyByteCount out;
    // No limit: the whole tree is measured.
    writeTree(out, root, std::string().max_size());
    return out.size();
}

} // namespace scrivo
