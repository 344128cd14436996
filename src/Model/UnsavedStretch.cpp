#include "Model/UnsavedStretch.h"

#include <algorithm>
#include <utility>

namespace scrivo {

namespace {

// How many units `a` and `b` hold alike at their starts, and then at their
// ends in what is left.
std::pair<qsizetype, qsizetype> alikeAtEnds(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {prefix, suffix};
}

} // namespace

void UnsavedStretch::reset(QStringView saved, QStringView current)
{
    const auto [prefix, suffix] = alikeAtEnds(current, saved);
    start_ = prefix;
    tail_ = suffix;
    // Only what differs is copied: nothing of either text is held whole.
    savedStretch_ = saved.sliced(prefix, saved.size() - prefix - suffix).toString();
    differs_ = !savedStretch_.isEmpty() || current.size() - prefix - suffix > 0;
}

void UnsavedStretch::replace(QStringView before, QStringView after)
{
    // The same units held by both (a push of the text it holds) change nothing.
    if (before.data() == after.data() && before.size() == after.size())
        return;
    if (!differs_)
        reset(before, after);
    else
        reset(saved(before), after);
}

void UnsavedStretch::apply(const TextChange &change, QString &text)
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
        savedStretch_.prepend(QStringView(text).sliced(from, start_ - from));
        start_ = from;
    }
    if (to > end) {
        savedStretch_.append(QStringView(text).sliced(end, to - end));
        tail_ = text.size() - to;
    }
    change.applyTo(text);
    narrow(text);
}

void UnsavedStretch::narrow(QStringView current)
{
    const QStringView now = current.sliced(start_, current.size() - start_ - tail_);
    const auto [prefix, suffix] = alikeAtEnds(now, savedStretch_);
    start_ += prefix;
    tail_ += suffix;
    savedStretch_.truncate(savedStretch_.size() - suffix);
    savedStretch_.remove(0, prefix);
    differs_ = !savedStretch_.isEmpty() || now.size() - prefix - suffix > 0;
}

QString UnsavedStretch::saved(QStringView current) const
{
    if (!differs_)
        return current.toString();
    QString whole;
    whole.reserve(start_ + savedStretch_.size() + tail_);
    whole.append(current.first(start_));
    whole.append(savedStretch_);
    whole.append(current.last(tail_));
    return whole;
}

} // namespace scrivo
