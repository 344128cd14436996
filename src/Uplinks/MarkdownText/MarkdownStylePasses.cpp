#include "Uplinks/MarkdownText/MarkdownStylePasses.h"

#include "Uplinks/MarkdownText/MarkdownHighlighter.h"

#include <cstdint>
#include <cstring>

namespace scrivo {

namespace {

// Every UTF-16 unit carries one packed attribute word, so that a pass over a
// match is a plain fill and the runs fall out of one scan at the end.
using Attributes = std::uint16_t;
constexpr Attributes fontMask = 0x0FFF; // index into the call's font table
constexpr Attributes lightGrayBit = 1u << 12;
constexpr Attributes windowBackgroundBit = 1u << 13;
constexpr Attributes kerningBit = 1u << 14;
constexpr Attributes underlineBit = 1u << 15;

using Matches = std::span<const Pcre2Pattern::Span>;

struct Base {
    HighlightFont font;
    double lineSpacing;
    double codeSize;
};

Base baseFor(EditorFont editorFont)
{
    if (editorFont == EditorFont::sanFrancisco)
        return {HighlightFont{FontFamily::system, editorFont, MarkdownHighlighter::editorFontSize},
                MarkdownHighlighter::systemLineSpacing, MarkdownHighlighter::systemCodeFontSize};
    return {HighlightFont{FontFamily::editorNamed, editorFont, MarkdownHighlighter::editorFontSize}, 0.0,
            MarkdownHighlighter::codeFontSize};
}

// The attribute words every call on a thread reuses: a long text would
// otherwise have the system hand over and zero megabytes of fresh pages on
// every keystroke. They hold two bytes per unit of the longest stretch styled
// on the thread, and no result of an earlier call.
std::vector<Attributes> &attributeScratch()
{
    thread_local std::vector<Attributes> perThread;
    return perThread;
}

// Where the stretch of words equal to a[start] ends. Runs are tens of units
// long, so words are compared four at a time first.
qsizetype runEnd(const Attributes *a, qsizetype start, qsizetype n)
{
    const Attributes word = a[start];
    const std::uint64_t four = 0x0001000100010001ull * word;
    qsizetype i = start + 1;
    for (std::uint64_t next; i + 4 <= n; i += 4) {
        std::memcpy(&next, a + i, sizeof next);
        if (next != four)
            break;
    }
    while (i < n && a[i] == word)
        ++i;
    return i;
}

// The attributes of the stretch [offset, offset + length) of a text; match
// offsets are the text's.
class StyleBuilder {
public:
    StyleBuilder(std::vector<Attributes> &attributes, qsizetype offset, qsizetype length, const HighlightFont &baseFont)
        : attributes_(attributes), offset_(offset), fonts_{baseFont}
    {
        attributes_.assign(static_cast<std::size_t>(length), 0);
    }

    void setFlag(qsizetype start, qsizetype end, Attributes flag)
    {
        Attributes *a = attributes_.data();
        for (qsizetype i = start - offset_; i < end - offset_; ++i)
            a[i] |= flag;
    }

    void setFlag(Matches matches, Attributes flag)
    {
        for (const auto &[start, end] : matches)
            setFlag(start, end, flag);
    }

    void setFont(qsizetype start, qsizetype end, const HighlightFont &font)
    {
        const Attributes index = indexOf(font);
        Attributes *a = attributes_.data();
        for (qsizetype i = start - offset_; i < end - offset_; ++i)
            a[i] = static_cast<Attributes>((a[i] & ~fontMask) | index);
    }

    // The whole match takes the font of its last run, with `traits` added: the
    // font of the match's last unit is that run's font.
    void deriveFont(qsizetype start, qsizetype end, std::uint8_t traits, double resize = 0.0)
    {
        HighlightFont font = fonts_[attributes_[end - 1 - offset_] & fontMask].withTraits(traits);
        if (resize > 0.0)
            font = font.resized(resize);
        setFont(start, end, font);
    }

    void derivePass(Matches matches, std::uint8_t traits)
    {
        for (const auto &[start, end] : matches)
            deriveFont(start, end, traits);
    }

    std::vector<StyleRun> runs() const
    {
        const Attributes *a = attributes_.data();
        const qsizetype n = qsizetype(attributes_.size());
        std::size_t count = n > 0 ? 1 : 0;
        for (qsizetype i = 1; i < n; ++i)
            count += a[i] != a[i - 1];
        std::vector<StyleRun> runs;
        runs.reserve(count);
        for (qsizetype start = 0; start < n;) {
            const qsizetype end = runEnd(a, start, n);
            runs.push_back(StyleRun{offset_ + start, end - start, styleOf(a[start])});
            start = end;
        }
        return runs;
    }

private:
    Attributes indexOf(const HighlightFont &font)
    {
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == font)
                return static_cast<Attributes>(i);
        // Fonts only grow by trait combinations, code and heading sizes: a
        // few dozen at most, far below the 12 bits the index has.
        fonts_.push_back(font);
        return static_cast<Attributes>(fonts_.size() - 1);
    }

    HighlightStyle styleOf(Attributes a) const
    {
        HighlightStyle style;
        style.font = fonts_[a & fontMask];
        style.foreground = (a & lightGrayBit) ? TextColor::lightGray : TextColor::label;
        style.background = (a & windowBackgroundBit) ? BackgroundColor::windowBackground : BackgroundColor::none;
        style.kerning = (a & kerningBit) ? MarkdownHighlighter::headingKerning : 0.0;
        style.underline = (a & underlineBit) != 0;
        return style;
    }

    std::vector<Attributes> &attributes_;
    qsizetype offset_;
    std::vector<HighlightFont> fonts_;
};

} // namespace

QString matchableText(const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    // Most texts hold no surrogate at all. No branch per unit, and an integer
    // rather than a bool, so that the compiler vectorises the scan.
    unsigned surrogates = 0;
    for (qsizetype i = 0; i < n; ++i)
        surrogates |= (units[i] & 0xF800) == 0xD800;
    if (surrogates == 0)
        return text;

    QString subject = text;
    const QChar *in = text.constData();
    QChar *out = nullptr;
    for (qsizetype i = 0; i < n; ++i) {
        if (!in[i].isSurrogate())
            continue;
        if (in[i].isHighSurrogate() && i + 1 < n && in[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!out)
            out = subject.data();
        out[i] = QChar::ReplacementCharacter;
    }
    return subject;
}

bool findPatternMatches(QStringView subject, PatternMatches &matches)
{
    bool complete = true;
    for (int p = 0; p < markdownPatternCount; ++p)
        complete &= pcre2PatternOf(MarkdownPattern(p)).findAll(subject, matches[p]);
    return complete;
}

void releaseStyleScratch()
{
    std::vector<Attributes>().swap(attributeScratch());
}

double lineSpacingFor(EditorFont font)
{
    return baseFor(font).lineSpacing;
}

std::vector<StyleRun> styleRuns(qsizetype from, qsizetype to, const PatternMatchView &matches, EditorFont editorFont)
{
    if (to <= from)
        return {};
    const Base base = baseFor(editorFont);
    StyleBuilder style(attributeScratch(), from, to - from, base.font);
    auto of = [&](MarkdownPattern pattern) { return matches[int(pattern)]; };

    const HighlightFont code{FontFamily::monospacedSystem, editorFont, base.codeSize, true};
    for (const auto &[start, end] : of(MarkdownPattern::inlineCode))
        style.setFont(start, end, code);
    style.setFlag(of(MarkdownPattern::horizontalRule), lightGrayBit);
    for (const auto &[start, end] : of(MarkdownPattern::heading)) {
        style.deriveFont(start, end, boldTrait | expandedTrait, MarkdownHighlighter::headingFontSize);
        style.setFlag(start, end, kerningBit);
    }
    style.derivePass(of(MarkdownPattern::bold), boldTrait);
    style.derivePass(of(MarkdownPattern::asteriskItalics), italicTrait);
    style.derivePass(of(MarkdownPattern::underscoreItalics), italicTrait);
    style.derivePass(of(MarkdownPattern::boldItalics), italicTrait | boldTrait);
    style.setFlag(of(MarkdownPattern::bulletList), lightGrayBit);
    style.setFlag(of(MarkdownPattern::orderedList), lightGrayBit);
    style.setFlag(of(MarkdownPattern::link), underlineBit);
    style.setFlag(of(MarkdownPattern::codeBlock), windowBackgroundBit);
    style.setFlag(of(MarkdownPattern::buttonTag), lightGrayBit);
    style.setFlag(of(MarkdownPattern::blockquote), windowBackgroundBit);
    style.setFlag(of(MarkdownPattern::embedLine), underlineBit);
    return style.runs();
}

} // namespace scrivo
