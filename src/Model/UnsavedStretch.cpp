#include "Model/UnsavedStretch.h"

#include <algorithm>
#include <utility>

namespace scrivo {

namespace {

// A stretch of a text kept with a gap, read in place.
struct Stretch {
    const GapText &text;
    qsizetype from;
    qsizetype length;

    qsizetype size() const { return length; }
    QChar at(qsizetype i) const { return text.at(from + i); }
};

// How many units `a` and `b` hold alike at their starts, and then at their
// ends in what is left.
template <typename A, typename B>
std::pair<qsizetype, qsizetype> alikeAtEnds(const A &a, const B &b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a.at(prefix) == b.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && a.at(a.size() - 1 - suffix) == b.at(b.size() - 1 - suffix))
        ++suffix;
    return {prefix, suffix};
}

QString stretchOf(QStringView text, qsizetype from, qsizetype count) { return text.sliced(from, count).toString(); }
QString stretchOf(const GapText &text, qsizetype from, qsizetype count) { return text.mid(from, count); }

} // namespace

template <typename Saved, typename Current>
void UnsavedStretch::compare(const Saved &saved, const Current &current)
{
    const auto [prefix, suffix] = alikeAtEnds(current, saved);
    start_ = prefix;
    tail_ = suffix;
    // Only what differs is copied: nothing of either text is held whole.
    savedStretch_ = stretchOf(saved, prefix, saved.size() - prefix - suffix);
    differs_ = !savedStretch_.isEmpty() || current.size() - prefix - suffix > 0;
}

void UnsavedStretch::reset(QStringView saved, const GapText &current) { compare(saved, current); }

void UnsavedStretch::replace(const GapText &before, QStringView after)
{
    if (!differs_)
        compare(before, after);
    else
        compare(QStringView(saved(before)), after);
}

void UnsavedStretch::apply(const TextChange &change, GapText &text)
{
    const qsizetype from = change.position;
    const qsizetype to = change.position + change.removed;
    if (!differs_) {
        // No stretch yet: it starts, empty, where the change does.
        start_ = from;
        tail_ = text.size() - from;
    }
    // The stretch grows to take in the change. Outside it the texts hold the
    // same units, so what the saved text holds where it grows is read from
    // the text before the change.
    const qsizetype end = text.size() - tail_;
    if (from < start_) {
        savedStretch_.prepend(text.mid(from, start_ - from));
        start_ = from;
    }
    if (to > end) {
        savedStretch_.append(text.mid(end, to - end));
        tail_ = text.size() - to;
    }
    change.applyTo(text);
    narrow(text);
}

void UnsavedStretch::narrow(const GapText &current)
{
    const Stretch now{current, start_, current.size() - start_ - tail_};
    const auto [prefix, suffix] = alikeAtEnds(now, QStringView(savedStretch_));
    start_ += prefix;
    tail_ += suffix;
    savedStretch_.truncate(savedStretch_.size() - suffix);
    savedStretch_.remove(0, prefix);
    differs_ = !savedStretch_.isEmpty() || now.size() - prefix - suffix > 0;
}

QString UnsavedStretch::saved(const GapText &current) const
{
    QString whole = current.text();
    if (differs_)
        whole.replace(start_, current.size() - start_ - tail_, savedStretch_);
    return whole;
}

} // namespace scrivo
