#include "Uplinks/MarkdownText/IncrementalMarkdownHighlighter.h"

#include "Uplinks/MarkdownText/MarkdownPatternReach.h"

#include <algorithm>
#include <limits>
#include <span>

namespace scrivo {

namespace {

using Span = Pcre2Pattern::Span;
using Matches = std::vector<Span>;

bool isUnpaired(TextUnits text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

qsizetype unpairedIn(TextUnits text, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, text.size()); ++i)
        count += isUnpaired(text, i);
    return count;
}

using Runs = std::span<const StyleRun>;

std::size_t runIndexAt(Runs runs, qsizetype offset)
{
    auto it = std::upper_bound(runs.begin(), runs.end(), offset,
                               [](qsizetype value, const StyleRun &run) { return value < run.start; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - runs.begin()) - 1));
}

// The index of the run holding `offset`, or the first run's when none does.
std::size_t runIndexAt(const MovingRuns &runs, qsizetype offset)
{
    const std::size_t after = runs.firstStartingAt(offset + 1);
    return after == 0 ? 0 : after - 1;
}

// Widens [first, last) to every unit of new offsets [from, to) whose style in
// `after` differs from the style in `before` at new offset - `shift`.
void widenToDifferences(Runs before, Runs after, qsizetype from, qsizetype to, qsizetype shift, qsizetype &first,
                        qsizetype &last)
{
    if (from >= to || before.empty() || after.empty())
        return;
    std::size_t a = runIndexAt(after, from);
    std::size_t b = runIndexAt(before, from - shift);
    for (qsizetype p = from; p < to && a < after.size() && b < before.size();) {
        const StyleRun &now = after[a];
        const StyleRun &then = before[b];
        const qsizetype end = std::min({to, now.end(), then.end() + shift});
        if (!(now.style == then.style)) {
            first = std::min(first, p);
            last = std::max(last, end);
        }
        p = end;
        if (p == now.end())
            ++a;
        if (p == then.end() + shift)
            ++b;
    }
}

// The stretch of the new text whose style differs from before the edit that
// put `added` units at `position` and moved what followed by `delta`, judged
// over [from, to), where `after` holds the new runs.
TextSpan changedStretch(Runs before, Runs after, qsizetype from, qsizetype to, qsizetype position, qsizetype added,
                        qsizetype delta)
{
    qsizetype first = added > 0 ? position : std::numeric_limits<qsizetype>::max();
    qsizetype last = added > 0 ? position + added : -1;
    widenToDifferences(before, after, from, position, 0, first, last);
    widenToDifferences(before, after, position + added, to, delta, first, last);
    return last < 0 ? TextSpan{position, position} : TextSpan{first, last};
}

// Where a search from `from` may begin its subject: the first unit any try
// from there reads, or the start of the pair of surrogates that unit ends.
qsizetype searchBase(TextUnits text, qsizetype from)
{
    const qsizetype base = std::max<qsizetype>(0, from - patternLookbehind);
    return base > 0 && text[base].isLowSurrogate() && text[base - 1].isHighSurrogate() ? base - 1 : base;
}

// Searches `pattern` again over `text` after an edit that put `added`
// units at `position` where `removed` were, starting at `restart` (at rest in
// the earlier search: no match of `matches` around it, every try before it
// unaffected by the edit). `matches` are the earlier matches, moved to the
// new offsets where they lie after the edit, and become the new ones.
// Returns where the new matches fell in step with the earlier ones, or -1
// when a search gave up.
qsizetype searchAgain(MarkdownPattern pattern, GapText &text, const MarkPositions &marks, MovingSpans &matches,
                      qsizetype restart, qsizetype position, qsizetype removed, qsizetype added, Matches &found)
{
    const qsizetype delta = added - removed;
    const qsizetype size = text.size();
    // Tries from here on read only text after the edit, as they did before it.
    const qsizetype unaffected = position + added + patternLookbehind;
    // The first offset at or after `at` (at least `unaffected`) where the
    // earlier search was at rest, in new offsets.
    auto atRest = [&](qsizetype at) {
        if (at >= size)
            return size;
        const qsizetype old = at - delta;
        Span holder;
        const Span *inside = matches.straddling(old, holder);
        return std::min(size, (inside ? inside->second : old) + delta);
    };

    const Pcre2Pattern &search = pcre2PatternOf(pattern);
    found.clear();
    qsizetype from = restart;
    qsizetype inStep;
    for (;;) {
        // No new match begins in [from, inStep): both searches are at rest at
        // inStep and go on from there alike.
        inStep = atRest(std::max(from, unaffected));
        if (from >= inStep)
            break;
        // Cut where no try read on, so that a try that looks for a closing
        // character the text lacks stops there rather than at the text's end.
        const qsizetype cut = triesReadBefore(pattern, text.units(), marks, inStep - 1);
        // No try reads further back than patternLookbehind units from its
        // start: the text from there on answers as the whole text would, and
        // only that stretch need lie in one piece (the text's gap is near).
        const qsizetype base = searchBase(text.units(), from);
        Span match;
        const auto result = search.findFirst(text.stretch(base, std::max(base, cut)), from - base,
                                             inStep - 1 - base, match);
        if (result == Pcre2Pattern::Search::failed)
            return -1;
        if (result == Pcre2Pattern::Search::none)
            break;
        match.first += base;
        match.second += base;
        found.push_back(match);
        from = match.second;
    }

    matches.splice(matches.firstStartingAt(restart), matches.firstStartingAt(inStep - delta), found, delta);
    return inStep;
}

} // namespace

IncrementalMarkdownHighlighter::IncrementalMarkdownHighlighter(EditorFont font)
    : font_(font), lineSpacing_(lineSpacingFor(font))
{
}

void IncrementalMarkdownHighlighter::restyle(const QString &text)
{
    text_ = GapText(text);
    unpairedSurrogates_ = unpairedIn(QStringView(text), 0, text.size());
    marks_.reset(text);
    styleWholeText(text);
}

void IncrementalMarkdownHighlighter::releaseThreadScratch()
{
    releaseStyleScratch();
}

std::span<const StyleRun> IncrementalMarkdownHighlighter::runsOver(qsizetype from, qsizetype to)
{
    if (runs_.empty() || to <= from)
        return {};
    // A block holds a few runs: stepping over them costs less than a second search.
    const std::size_t first = runIndexAt(runs_, from);
    std::size_t last = first;
    while (last < runs_.size() && runs_.startAt(last) < to)
        ++last;
    return runs_.settled(first, last);
}

HighlightedText IncrementalMarkdownHighlighter::highlighted() const
{
    HighlightedText whole;
    whole.text = text_.text();
    whole.lineSpacing = lineSpacing_;
    whole.runs = runs_.items();
    return whole;
}

void IncrementalMarkdownHighlighter::styleWholeText(QStringView text)
{
    QString matchable;
    if (unpairedSurrogates_ > 0)
        matchable = matchableText(text.toString());
    PatternMatches found;
    searchesComplete_ = findPatternMatches(unpairedSurrogates_ > 0 ? QStringView(matchable) : text, found);
    PatternMatchView all;
    for (int p = 0; p < markdownPatternCount; ++p) {
        matches_[p] = MovingSpans(std::move(found[p]));
        all[p] = matches_[p].all();
    }
    runs_ = MovingRuns(styleRuns(0, text.size(), all, font_));
}

TextSpan IncrementalMarkdownHighlighter::edit(qsizetype position, qsizetype removed, QStringView inserted)
{
    const qsizetype size = text_.size();
    qsizetype p = std::clamp<qsizetype>(position, 0, size);
    qsizetype r = std::clamp<qsizetype>(removed, 0, size - p);
    // What an edit writes over with the same units is no change: the editor
    // reports widened ranges, and re-styling them would cost for nothing.
    const TextUnits old = text_.units();
    qsizetype same = 0;
    while (same < r && same < inserted.size() && old[p + same] == inserted[same])
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < r - same && sameAtEnd < inserted.size() - same
           && old[p + r - 1 - sameAtEnd] == inserted[inserted.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    p += same;
    r -= same + sameAtEnd;
    inserted = inserted.mid(same, inserted.size() - same - sameAtEnd);
    const qsizetype a = inserted.size();
    if (r == 0 && a == 0)
        return {p, p};
    const qsizetype delta = a - r;

    // Where each pattern's earlier tries stop being trustworthy: read from
    // the text as it was.
    std::array<qsizetype, markdownPatternCount> restart{};
    for (int k = 0; k < markdownPatternCount; ++k) {
        const qsizetype before = triesUnaffectedBefore(MarkdownPattern(k), old, marks_, p);
        // Not inside an earlier match: such a match began before `before`
        // and so is found again, up to its end, unless it reaches the edit.
        Span holder;
        const Span *inside = matches_[k].straddling(before, holder);
        restart[k] = !inside ? before : inside->second <= p ? inside->second : inside->first;
    }

    unpairedSurrogates_ -= unpairedIn(old, p - 1, p + r + 1);
    text_.replace(p, r, inserted);
    unpairedSurrogates_ += unpairedIn(text_.units(), p - 1, p + a + 1);
    marks_.edit(p, r, inserted);

    auto wholeText = [&] {
        const std::vector<StyleRun> before = runs_.takeAll();
        // A whole pass reads the whole text: the gap goes to its nearer end.
        styleWholeText(text_.stretch(0, text_.size()));
        return changedStretch(before, runs_.all(), 0, text_.size(), p, a, delta);
    };
    if (!searchesComplete_ || unpairedSurrogates_ > 0)
        return wholeText();

    // Each pattern searches again; together they mark the stretch to style.
    qsizetype from = p;
    qsizetype to = p + a;
    thread_local Matches found;
    for (int k = 0; k < markdownPatternCount; ++k) {
        const qsizetype inStep =
            searchAgain(MarkdownPattern(k), text_, marks_, matches_[k], restart[k], p, r, a, found);
        if (inStep < 0)
            return wholeText();
        from = std::min(from, restart[k]);
        to = std::max(to, inStep);
    }
    // Styling the stretch reads no match that runs out of it: a font pass
    // reads the font at its match's end.
    for (bool widened = true; widened;) {
        widened = false;
        for (const MovingSpans &matches : matches_) {
            Span holder;
            if (const Span *m = matches.straddling(from, holder)) {
                from = m->first;
                widened = true;
            }
            if (const Span *m = matches.straddling(to, holder)) {
                to = m->second;
                widened = true;
            }
        }
    }

    PatternMatchView inside;
    for (int k = 0; k < markdownPatternCount; ++k)
        inside[k] = matches_[k].settled(matches_[k].firstStartingAt(from), matches_[k].firstStartingAt(to));
    std::vector<StyleRun> runs = styleRuns(from, to, inside, font_);

    // The earlier runs over the stretch, in earlier offsets [from, oldTo):
    // the runs [first, last), which alone are settled here.
    const qsizetype oldTo = to - delta;
    std::size_t first = runs_.empty() ? 0 : runIndexAt(runs_, from);
    std::size_t last = std::max(first, runs_.firstStartingAt(oldTo));
    const Runs earlier = runs_.settled(first, last);
    const TextSpan changed = changedStretch(earlier, runs, from, to, p, a, delta);
    // Parts of the first and last earlier runs outside the stretch stay.
    if (!earlier.empty() && earlier.front().start < from)
        runs.insert(runs.begin(), StyleRun{earlier.front().start, from - earlier.front().start, earlier.front().style});
    if (!earlier.empty() && earlier.back().end() > oldTo)
        runs.push_back(StyleRun{to, earlier.back().end() - oldTo, earlier.back().style});
    // Neighbouring runs differ: join equal ones where the stretch meets the rest.
    if (first > 0 && !runs.empty() && runs.front().style == runs_.at(first - 1).style) {
        --first;
        const StyleRun joinedBefore = runs_.at(first);
        runs.front().length += runs.front().start - joinedBefore.start;
        runs.front().start = joinedBefore.start;
    }
    if (last < runs_.size() && !runs.empty() && runs.back().style == runs_.at(last).style) {
        runs.back().length += runs_.at(last).length;
        ++last;
    }
    std::vector<StyleRun> joined;
    joined.reserve(runs.size());
    for (const StyleRun &run : runs) {
        if (!joined.empty() && joined.back().style == run.style)
            joined.back().length += run.length;
        else
            joined.push_back(run);
    }
    runs_.splice(first, last, joined, delta);
    return changed;
}

} // namespace scrivo
