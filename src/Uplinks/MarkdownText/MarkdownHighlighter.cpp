#include "Uplinks/MarkdownText/MarkdownHighlighter.h"

#include "Uplinks/MarkdownText/MarkdownPatterns.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

// PCRE2 matches valid UTF-16 only, and the searches skip its check; the
// editor may hold an unpaired surrogate (a paste of broken text). U+FFFD is
// one unit as well, so every offset stays the same. The text is shared, not
// copied, unless it has such a surrogate.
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

using Matches = std::vector<Pcre2Pattern::Span>;

// Buffers every call on a thread reuses: a long text would otherwise have the
// system hand over and zero megabytes of fresh pages on every keystroke. They
// hold two bytes per unit of the longest text styled on the thread, and no
// result of an earlier call.
struct Scratch {
    std::vector<Attributes> attributes;
    Matches matches;
};

Scratch &scratch()
{
    thread_local Scratch perThread;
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

class StyleBuilder {
public:
    StyleBuilder(std::vector<Attributes> &attributes, qsizetype length, const HighlightFont &baseFont)
        : attributes_(attributes), fonts_{baseFont}
    {
        attributes_.assign(static_cast<std::size_t>(length), 0);
    }

    void setFlag(qsizetype start, qsizetype end, Attributes flag)
    {
        for (qsizetype i = start; i < end; ++i)
            attributes_[i] |= flag;
    }

    void setFlag(const Matches &matches, Attributes flag)
    {
        for (const auto &[start, end] : matches)
            setFlag(start, end, flag);
    }

    void setFont(qsizetype start, qsizetype end, const HighlightFont &font)
    {
        const Attributes index = indexOf(font);
        for (qsizetype i = start; i < end; ++i)
            attributes_[i] = static_cast<Attributes>((attributes_[i] & ~fontMask) | index);
    }

    // The whole match takes the font of its last run, with `traits` added: the
    // font of the match's last unit is that run's font.
    void deriveFont(qsizetype start, qsizetype end, std::uint8_t traits, double resize = 0.0)
    {
        HighlightFont font = fonts_[attributes_[end - 1] & fontMask].withTraits(traits);
        if (resize > 0.0)
            font = font.resized(resize);
        setFont(start, end, font);
    }

    void derivePass(const Matches &matches, std::uint8_t traits)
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
            runs.push_back(StyleRun{start, end - start, styleOf(a[start])});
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
    std::vector<HighlightFont> fonts_;
};

} // namespace

HighlightedText MarkdownHighlighter::highlight(const QString &text, EditorFont editorFont)
{
    const Base base = baseFor(editorFont);
    HighlightedText result{text, base.lineSpacing, {}};
    if (text.isEmpty())
        return result;

    const QString subject = matchableText(text);
    Scratch &buffers = scratch();
    StyleBuilder style(buffers.attributes, text.size(), base.font);
    // One list, refilled by each pass in turn; the passes run in their order,
    // each seeing the fonts the earlier ones left.
    Matches &found = buffers.matches;
    auto search = [&](MarkdownPattern pattern) -> const Matches & {
        pcre2PatternOf(pattern).findAll(subject, found);
        return found;
    };

    const HighlightFont code{FontFamily::monospacedSystem, editorFont, base.codeSize, true};
    for (const auto &[start, end] : search(MarkdownPattern::inlineCode))
        style.setFont(start, end, code);
    style.setFlag(search(MarkdownPattern::horizontalRule), lightGrayBit);
    for (const auto &[start, end] : search(MarkdownPattern::heading)) {
        style.deriveFont(start, end, boldTrait | expandedTrait, headingFontSize);
        style.setFlag(start, end, kerningBit);
    }
    style.derivePass(search(MarkdownPattern::bold), boldTrait);
    style.derivePass(search(MarkdownPattern::asteriskItalics), italicTrait);
    style.derivePass(search(MarkdownPattern::underscoreItalics), italicTrait);
    style.derivePass(search(MarkdownPattern::boldItalics), italicTrait | boldTrait);
    style.setFlag(search(MarkdownPattern::bulletList), lightGrayBit);
    style.setFlag(search(MarkdownPattern::orderedList), lightGrayBit);
    style.setFlag(search(MarkdownPattern::link), underlineBit);
    style.setFlag(search(MarkdownPattern::codeBlock), windowBackgroundBit);
    style.setFlag(search(MarkdownPattern::buttonTag), lightGrayBit);
    style.setFlag(search(MarkdownPattern::blockquote), windowBackgroundBit);
    style.setFlag(search(MarkdownPattern::embedLine), underlineBit);

    result.runs = style.runs();
    return result;
}

} // namespace scrivo
