#include "Uplinks/MarkdownHighlighter.h"

#include "Uplinks/MarkdownPatterns.h"

#include <QRegularExpressionMatchIterator>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace scrivo {

namespace {

// Every UTF-16 unit carries one packed attribute word, so that a pass over a
// match is a plain fill and the runs fall out of one scan at the end.
using Attributes = std::uint32_t;
constexpr Attributes fontMask = 0xFFFF; // index into the call's font table
constexpr Attributes lightGrayBit = 1u << 16;
constexpr Attributes windowBackgroundBit = 1u << 17;
constexpr Attributes kerningBit = 1u << 18;
constexpr Attributes underlineBit = 1u << 19;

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

// PCRE2 finds nothing at all in a subject holding an unpaired surrogate; the
// editor may hold one (a paste of broken text). U+FFFD is one unit as well,
// so every offset stays the same.
QString matchableText(const QString &text)
{
    QString subject = text;
    const qsizetype n = text.size();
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

using Matches = std::vector<std::pair<qsizetype, qsizetype>>;

// The patterns in the order their passes apply.
enum Pattern {
    inlineCode, horizontalRule, heading, bold, asteriskItalics, underscoreItalics, boldItalics,
    bulletList, orderedList, link, codeBlock, buttonTag, blockquote, embedLine, patternCount
};

const QRegularExpression &regexOf(int pattern)
{
    using Getter = const QRegularExpression &(*)();
    static constexpr Getter getters[patternCount] = {
        inlineCodeRegex, horizontalRuleRegex, headingRegex, boldRegex, asteriskItalicsRegex,
        underscoreItalicsRegex, boldItalicsRegex, bulletListRegex, orderedListRegex, linkRegex,
        codeBlockRegex, buttonTagRegex, blockquoteRegex, embedLineRegex,
    };
    return getters[pattern]();
}

Matches findAll(int pattern, const QString &subject)
{
    Matches found;
    // The subject is valid UTF-16 by construction (matchableText); PCRE2's own
    // check would rescan the text for every match.
    QRegularExpressionMatchIterator it = regexOf(pattern).globalMatch(
        subject, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() > 0)
            found.emplace_back(match.capturedStart(), match.capturedEnd());
    }
    return found;
}

// Matching only reads the text and the shared compiled patterns, and only the
// application of the matches depends on the pass order; so on long texts the
// searches run side by side and the caller applies them in order. Short texts
// (most keystrokes) stay on the calling thread: starting threads would cost
// more than it saves.
constexpr qsizetype parallelFrom = 64 * 1024;

std::array<Matches, patternCount> findAllPatterns(const QString &subject)
{
    std::array<Matches, patternCount> found;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned helpers = cores > 1 ? std::min(3u, cores - 1) : 0;
    if (subject.size() < parallelFrom || helpers == 0) {
        for (int p = 0; p < patternCount; ++p)
            found[p] = findAll(p, subject);
        return found;
    }
    // Costliest first (by their share of a typical post): the helpers pull
    // the next pattern as they finish one.
    static constexpr int order[patternCount] = {inlineCode, codeBlock, orderedList, link, asteriskItalics, bold,
                                                underscoreItalics, blockquote, buttonTag, bulletList, boldItalics,
                                                horizontalRule, heading, embedLine};
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < patternCount; i = next++)
            found[order[i]] = findAll(order[i], subject);
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 0; i < helpers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error &) {
        // No thread to be had: this thread does all of the work below.
    }
    work();
    for (std::thread &thread : threads)
        thread.join();
    return found;
}

class StyleBuilder {
public:
    StyleBuilder(qsizetype length, const HighlightFont &baseFont)
        : attributes_(static_cast<std::size_t>(length), 0), fonts_{baseFont}
    {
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
            attributes_[i] = (attributes_[i] & ~fontMask) | index;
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
        std::vector<StyleRun> runs;
        const qsizetype n = qsizetype(attributes_.size());
        qsizetype start = 0;
        for (qsizetype i = 1; i <= n; ++i) {
            if (i < n && attributes_[i] == attributes_[start])
                continue;
            runs.push_back(StyleRun{start, i - start, styleOf(attributes_[start])});
            start = i;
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
        // handful, far below the 16 bits the index has.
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

    std::vector<Attributes> attributes_;
    std::vector<HighlightFont> fonts_;
};

} // namespace

HighlightedText MarkdownHighlighter::highlight(const QString &text, EditorFont editorFont)
{
    const Base base = baseFor(editorFont);
    HighlightedText result{text, base.lineSpacing, {}};
    if (text.isEmpty())
        return result;

    const std::array<Matches, patternCount> found = findAllPatterns(matchableText(text));
    StyleBuilder style(text.size(), base.font);

    const HighlightFont code{FontFamily::monospacedSystem, editorFont, base.codeSize, true};
    for (const auto &[start, end] : found[inlineCode])
        style.setFont(start, end, code);
    style.setFlag(found[horizontalRule], lightGrayBit);
    for (const auto &[start, end] : found[heading]) {
        style.deriveFont(start, end, boldTrait | expandedTrait, headingFontSize);
        style.setFlag(start, end, kerningBit);
    }
    style.derivePass(found[bold], boldTrait);
    style.derivePass(found[asteriskItalics], italicTrait);
    style.derivePass(found[underscoreItalics], italicTrait);
    style.derivePass(found[boldItalics], italicTrait | boldTrait);
    style.setFlag(found[bulletList], lightGrayBit);
    style.setFlag(found[orderedList], lightGrayBit);
    style.setFlag(found[link], underlineBit);
    style.setFlag(found[codeBlock], windowBackgroundBit);
    style.setFlag(found[buttonTag], lightGrayBit);
    style.setFlag(found[blockquote], windowBackgroundBit);
    style.setFlag(found[embedLine], underlineBit);

    result.runs = style.runs();
    return result;
}

} // namespace scrivo
