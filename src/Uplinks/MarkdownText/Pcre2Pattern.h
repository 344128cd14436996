#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

struct pcre2_real_code_16;

namespace scrivo {

// A regular expression matched through PCRE2's 16-bit library directly, for
// searches that run over a whole document on every keystroke: QRegularExpression
// allocates a match object per match, which costs more than the matching.
// Compiled as QRegularExpression compiles (UTF, plus the given options) and
// JIT-compiled when the platform allows, else matched by the interpreter.
// Immutable once built, so any thread may search with it.
class Pcre2Pattern {
public:
    using Span = std::pair<qsizetype, qsizetype>; // [start, end) in UTF-16 units

    // `options` are PCRE2 compile options (PCRE2_UCP, PCRE2_MULTILINE, ...).
    // A pattern that does not compile ends the program: patterns are constants.
    Pcre2Pattern(const QString &pattern, std::uint32_t options);
    ~Pcre2Pattern();
    Pcre2Pattern(const Pcre2Pattern &) = delete;
    Pcre2Pattern &operator=(const Pcre2Pattern &) = delete;

    // Replaces `matches` with every non-empty match in `subject`, in order,
    // each search starting where the previous match ended. `subject` must be
    // valid UTF-16 (no unpaired surrogate): it is not checked again per search.
    // A search that fails (a match too deep for the JIT stack) ends the list,
    // as it ends QRegularExpression's global match; the result is false then.
    bool findAll(QStringView subject, std::vector<Span> &matches) const;

    enum class Search { found, none, failed };
    // The first match that starts in [from, lastStart], for re-searching a
    // stretch of a long subject: no start after `lastStart` is tried. The
    // pattern must not match the empty string (none of the highlighter's
    // does); `from` must not split a surrogate pair. `failed` is a search
    // that ended as findAll's list ends.
    Search findFirst(QStringView subject, qsizetype from, qsizetype lastStart, Span &match) const;

private:
    pcre2_real_code_16 *code_ = nullptr;
    bool jit_ = false;
    bool crlfNewlines_ = false; // whether CR LF is one line end, stepped over as one
};

} // namespace scrivo
