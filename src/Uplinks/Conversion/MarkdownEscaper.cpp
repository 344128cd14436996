#include "Uplinks/Conversion/MarkdownEscaper.h"

#include <algorithm>
#include <cctype>

namespace scrivo {

namespace {

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiPunct(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

std::size_t longestRun(std::string_view text, char c)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char x : text) {
        run = x == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Where a line's first characters would be read as a block marker, the
// position of the character to escape; npos when the start is harmless.
std::size_t blockMarkerAt(std::string_view text, std::size_t start)
{
    if (start >= text.size())
        return std::string_view::npos;
    const char c = text[start];
    switch (c) {
    case '#': case '>': case '-': case '+': case '=': case '~': case '*': case '_': case '`': case '<':
        return start;
    default:
        break;
    }
    // An ordered list marker: up to nine digits, then "." or ")".
    std::size_t i = start;
    while (i < text.size() && i - start < 10 && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i > start && i - start <= 9 && i < text.size() && (text[i] == '.' || text[i] == ')'))
        return i;
    return std::string_view::npos;
}

// Whether `rest`, the text after an "&", would be read as a character
// reference: a name, "#" and decimal digits or "#x" and hex digits, then ";".
bool startsCharacterReference(std::string_view rest)
{
    std::size_t i = 0;
    std::size_t digits = 0;
    if (rest.starts_with("#x") || rest.starts_with("#X")) {
        for (i = 2; i < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i])); ++i)
            ++digits;
        return digits >= 1 && digits <= 6 && i < rest.size() && rest[i] == ';';
    }
    if (rest.starts_with("#")) {
        for (i = 1; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
            ++digits;
        return digits >= 1 && digits <= 7 && i < rest.size() && rest[i] == ';';
    }
    while (i < rest.size() && isAsciiAlnum(rest[i]) && i <= 32)
        ++i;
    return i >= 2 && i < rest.size() && rest[i] == ';';
}

} // namespace

void MarkdownEscaper::appendText(std::string &out, std::string_view text, const Context &context)
{
    std::size_t markerAt = std::string_view::npos;
    if (context.atLineStart) {
        std::size_t first = 0;
        while (first < text.size() && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        markerAt = blockMarkerAt(text, first);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isLineBreak(c))
            c = ' ';
        // A blank at either end of a line would be dropped when read back.
        if (c == ' ' && ((i == 0 && context.atLineStart) || (i + 1 == text.size() && context.after == '\n'))) {
            out += "&#32;";
            continue;
        }
        const char previous = i > 0 ? text[i - 1] : context.before;
        // Past the end the next character may be unknown (0): escape then.
        const char next = i + 1 < text.size() ? text[i + 1] : context.after;
        bool escape = i == markerAt;
        switch (c) {
        case '\\':
            escape = escape || next == 0 || next == '\n' || isAsciiPunct(next);
            break;
        case '`': case '[': case ']':
            escape = true;
            break;
        case '*':
            // Between two blanks an asterisk can neither open nor close.
            escape = escape || !(previous == ' ' && next == ' ');
            break;
        case '_':
            // Inside a word an underscore never opens or closes emphasis.
            escape = escape || !(isAsciiAlnum(previous) && isAsciiAlnum(next));
            break;
        case '<':
            escape = escape || next == 0 || next == '/' || next == '!' || next == '?' ||
                     (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
            break;
        case '&':
            escape = escape || next == 0 || next == '#' || isAsciiAlnum(next);
            break;
        case '!':
            // "![" would start an image with the link that follows.
            escape = escape || next == 0 || next == '[';
            break;
        case '#':
            escape = escape || context.inHeading;
            break;
        default:
            break;
        }
        if (escape)
            out += '\\';
        out += c;
    }
}

void MarkdownEscaper::appendCodeSpan(std::string &out, std::string_view code)
{
    if (code.empty()) {
        // No backtick form holds nothing; the HTML form reads back the same.
        out += "<code></code>";
        return;
    }
    const std::string fence(longestRun(code, '`') + 1, '`');
    const bool allBlanks = std::all_of(code.begin(), code.end(), [](char c) { return c == ' ' || isLineBreak(c); });
    const bool pad = code.front() == '`' || code.back() == '`' ||
                     (!allBlanks && (code.front() == ' ' || isLineBreak(code.front())) &&
                      (code.back() == ' ' || isLineBreak(code.back())));
    out += fence;
    if (pad)
        out += ' ';
    for (const char c : code)
        out += isLineBreak(c) ? ' ' : c;
    if (pad)
        out += ' ';
    out += fence;
}

void MarkdownEscaper::appendLinkDestination(std::string &out, std::string_view target)
{
    const bool angled = std::any_of(target.begin(), target.end(), [](char c) {
        return c == ' ' || c == '(' || c == ')' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
    if (angled)
        out += '<';
    for (std::size_t i = 0; i < target.size(); ++i) {
        const char c = target[i];
        const char next = i + 1 < target.size() ? target[i + 1] : 0;
        if (c == '\n' || c == '\r') {
            // A target cannot span lines; the encoded form means the same.
            out += c == '\n' ? "%0A" : "%0D";
            continue;
        }
        // Only what the reader would take as markup is escaped: a character
        // reference, a backslash before punctuation or at the end, and angle
        // brackets (which only a bracketed target holds).
        if (c == '&' && startsCharacterReference(target.substr(i + 1))) {
            // The reader decodes references before it removes backslashes,
            // so only the reference form keeps an "&" literal here.
            out += "&amp;";
            continue;
        }
        if ((c == '\\' && (next == 0 || isAsciiPunct(next))) || c == '<' || c == '>')
            out += '\\';
        out += c;
    }
    if (angled)
        out += '>';
}

std::string MarkdownEscaper::fenceFor(std::string_view code)
{
    return std::string(std::max<std::size_t>(3, longestRun(code, '`') + 1), '`');
}

void MarkdownEscaper::appendHtmlAttribute(std::string &out, std::string_view value)
{
    for (const char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

} // namespace scrivo
