#pragma once

#include <string>
#include <string_view>

namespace scrivo {

// Writes plain text, code and link targets as Markdown that reads back as the
// same characters. Plain text is escaped only where a character would
// otherwise start or end markup, so ordinary prose stays readable.
class MarkdownEscaper {
public:
    struct Context {
        // The text begins a line (after any container markers): block
        // markers such as "#", "-", "1." or ">" would take effect there.
        bool atLineStart = false;
        // Inside an ATX heading, where a closing run of "#" would be eaten.
        bool inHeading = false;
        // The character written just before the text, 0 when none.
        char before = 0;
        // The first character that will follow the text: '\n' at the end of
        // a line, 0 when unknown (the text is then escaped as if anything
        // could follow).
        char after = 0;
    };

    // Plain text; line breaks become blanks, since they would start new lines
    // where block markers take effect.
    static void appendText(std::string &out, std::string_view text, const Context &context);

    // A code span holding exactly `code`: a backtick run longer than any
    // inside, padded when the code begins or ends with a backtick or a blank.
    // Empty code, which no backtick form can hold, is written as HTML.
    static void appendCodeSpan(std::string &out, std::string_view code);

    // A link or image target: plain when it can be, else between "<" and ">"
    // (blanks, parentheses, "<" or ">"). Only what would change its meaning
    // is escaped: a backslash before punctuation or at the end, an "&" that
    // starts a character reference, and angle brackets; "&" between query
    // items stays as it is.
    static void appendLinkDestination(std::string &out, std::string_view target);

    // A fence of backticks longer than any backtick run in `code`, at least 3.
    static std::string fenceFor(std::string_view code);

    // Text for an HTML attribute value in double quotes.
    static void appendHtmlAttribute(std::string &out, std::string_view value);
};

} // namespace scrivo
