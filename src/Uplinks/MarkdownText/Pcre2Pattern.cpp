#include "Uplinks/MarkdownText/Pcre2Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QtGlobal>

namespace scrivo {

namespace {

// What every search on a thread reuses: one match-data block and a JIT stack
// of the size QRegularExpression gives its searches (32 KiB growing to
// 512 KiB), so that deep matches succeed and fail exactly where they did.
class MatchScratch {
public:
    MatchScratch()
        : data_(pcre2_match_data_create_16(1, nullptr)), context_(pcre2_match_context_create_16(nullptr)),
          stack_(pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr))
    {
        if (!data_ || !context_)
            qFatal("Pcre2Pattern: out of memory for match data");
        if (stack_)
            pcre2_jit_stack_assign_16(context_, nullptr, stack_);
    }
    ~MatchScratch()
    {
        pcre2_jit_stack_free_16(stack_);
        pcre2_match_context_free_16(context_);
        pcre2_match_data_free_16(data_);
    }
    MatchScratch(const MatchScratch &) = delete;
    MatchScratch &operator=(const MatchScratch &) = delete;

    pcre2_match_data_16 *data() const { return data_; }
    pcre2_match_context_16 *context() const { return context_; }

private:
    pcre2_match_data_16 *data_;
    pcre2_match_context_16 *context_;
    pcre2_jit_stack_16 *stack_;
};

MatchScratch &scratch()
{
    thread_local MatchScratch perThread;
    return perThread;
}

} // namespace

Pcre2Pattern::Pcre2Pattern(const QString &pattern, std::uint32_t options)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // The offset limit only takes effect when a search sets one (findFirst).
    code_ = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                             options | PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT, &error, &errorOffset, nullptr);
    if (!code_) {
        PCRE2_UCHAR16 message[256];
        pcre2_get_error_message_16(error, message, 256);
        qFatal("Pcre2Pattern: %s does not compile at %zu: %s", qPrintable(pattern), std::size_t(errorOffset),
               qPrintable(QString::fromUtf16(reinterpret_cast<const char16_t *>(message))));
    }
    // Without JIT support (or memory for it) the interpreter finds the same matches.
    jit_ = pcre2_jit_compile_16(code_, PCRE2_JIT_COMPLETE) == 0;
    std::uint32_t newline = 0;
    pcre2_pattern_info_16(code_, PCRE2_INFO_NEWLINE, &newline);
    crlfNewlines_ = newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY || newline == PCRE2_NEWLINE_ANYCRLF;
}

Pcre2Pattern::~Pcre2Pattern()
{
    pcre2_code_free_16(code_);
}

bool Pcre2Pattern::findAll(QStringView subject, std::vector<Span> &matches) const
{
    matches.clear();
    const MatchScratch &s = scratch();
    pcre2_set_offset_limit_16(s.context(), PCRE2_UNSET);
    const auto *units = reinterpret_cast<PCRE2_SPTR16>(subject.utf16());
    const auto length = PCRE2_SIZE(subject.size());
    auto search = [&](PCRE2_SIZE from) {
        return jit_ ? pcre2_jit_match_16(code_, units, length, from, 0, s.data(), s.context())
                    : pcre2_match_16(code_, units, length, from, PCRE2_NO_UTF_CHECK, s.data(), s.context());
    };
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(s.data());
    PCRE2_SIZE from = 0;
    bool lastWasEmpty = false;
    while (from <= length) {
        int result;
        if (lastWasEmpty) {
            // After an empty match: a non-empty one at the same place, else
            // move on by one character (a CR LF or a surrogate pair is one).
            // The JIT ignores an anchor given at match time; the interpreter honours it.
            result = pcre2_match_16(code_, units, length, from,
                                    PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK, s.data(), s.context());
            if (result == PCRE2_ERROR_NOMATCH) {
                ++from;
                if (from < length && ((crlfNewlines_ && units[from - 1] == u'\r' && units[from] == u'\n')
                                      || QChar::isLowSurrogate(units[from])))
                    ++from;
                if (from > length)
                    break;
                result = search(from);
            }
        } else {
            result = search(from);
        }
        // 0 only says the one-pair match data holds no capture groups.
        if (result == PCRE2_ERROR_NOMATCH)
            return true;
        if (result < 0)
            return false;
        const PCRE2_SIZE start = ovector[0];
        const PCRE2_SIZE end = ovector[1];
        lastWasEmpty = start == end;
        if (!lastWasEmpty)
            matches.emplace_back(qsizetype(start), qsizetype(end));
        from = end;
    }
    return true;
}

Pcre2Pattern::Search Pcre2Pattern::findFirst(QStringView subject, qsizetype from, qsizetype lastStart,
                                             Span &match) const
{
    if (from > subject.size() || lastStart < from)
        return Search::none;
    const MatchScratch &s = scratch();
    pcre2_set_offset_limit_16(s.context(), PCRE2_SIZE(lastStart));
    const auto *units = reinterpret_cast<PCRE2_SPTR16>(subject.utf16());
    const auto length = PCRE2_SIZE(subject.size());
    const int result = jit_ ? pcre2_jit_match_16(code_, units, length, PCRE2_SIZE(from), 0, s.data(), s.context())
                            : pcre2_match_16(code_, units, length, PCRE2_SIZE(from), PCRE2_NO_UTF_CHECK, s.data(),
                                             s.context());
    if (result == PCRE2_ERROR_NOMATCH)
        return Search::none;
    if (result < 0)
        return Search::failed;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(s.data());
    match = Span{qsizetype(ovector[0]), qsizetype(ovector[1])};
    return Search::found;
}

} // namespace scrivo
