/*
 * Holds UTF-16 text in one buffer with free units at the last edit. The text is the units before
 * gapAt_ followed by those from gapEnd_, and [gapAt_, gapEnd_) is unused. replace moves the gap to
 * the edit, takes the removed units into it, reallocates when the insert does not fit, and writes
 * the insert at the gap's start. utf8Length and text read the two halves as one.
 */
#include "Model/GapText.h"

#include "Model/JournalEdit.h"

#include <algorithm>
#include <cstring>

namespace scrivo {

// The gap starts empty at the end, so the first replace only relabels its place and then widens
// it.
GapText::GapText(const QString &text) : units_(text), gapAt_(text.size()), gapEnd_(text.size()) {}

void GapText::moveGapTo(qsizetype at)
{
    if (gapEnd_ == gapAt_) {
        // No gap yet: nothing to move.
        gapAt_ = gapEnd_ = at;
        return;
    }
    if (at == gapAt_)
        return;
    QChar *units = units_.data();
    const qsizetype gap = gapEnd_ - gapAt_;
    // Moving left shifts the units between at and the gap rightwards by the gap's width; e.g. gap
    // [10, 14) and at 6: units 6..9 go to 10..13, and the gap becomes [6, 10).
    if (at < gapAt_)
        std::memmove(units + at + gap, units + at, sizeof(QChar) * (gapAt_ - at));
    else
        std::memmove(units + gapAt_, units + gapEnd_, sizeof(QChar) * (at - gapAt_));
    gapAt_ = at;
    gapEnd_ = at + gap;
}

void GapText::replace(qsizetype at, qsizetype removed, QStringView inserted)
{
    moveGapTo(at);
    gapEnd_ += removed;
    if (gapEnd_ - gapAt_ < inserted.size()) {
        // A new gap of about an eighth of the text, so that it is widened
        // seldom as the text grows.
        const qsizetype after = units_.size() - gapEnd_;
        const qsizetype gap = inserted.size() + std::max<qsizetype>(4096, size() / 8);
        QString wider(gapAt_ + gap + after, Qt::Uninitialized);
        if (gapAt_ > 0)
            std::memcpy(wider.data(), units_.constData(), sizeof(QChar) * gapAt_);
        if (after > 0)
            std::memcpy(wider.data() + gapAt_ + gap, units_.constData() + gapEnd_, sizeof(QChar) * after);
        units_ = std::move(wider);
        gapEnd_ = gapAt_ + gap;
    }
    if (!inserted.isEmpty())
        std::memcpy(units_.data() + gapAt_, inserted.data(), sizeof(QChar) * inserted.size());
    // The inserted units now sit before the gap, so typing just after them needs no move.
    gapAt_ += inserted.size();
}

qsizetype GapText::utf8Length(qsizetype from, qsizetype count) const
{
    const qsizetype to = from + count;
    const QStringView units = units_;
    if (to <= gapAt_)
        return scrivo::utf8Length(units.sliced(from, count));
    const qsizetype gap = gapEnd_ - gapAt_;
    if (from >= gapAt_)
        return scrivo::utf8Length(units.sliced(from + gap, count));
    // Here from < gapAt_ < to, so both halves are non-empty and back() and front() are valid.
    const QStringView first = units.sliced(from, gapAt_ - from);
    const QStringView second = units.sliced(gapEnd_, to - gapAt_);
    qsizetype bytes = scrivo::utf8Length(first) + scrivo::utf8Length(second);
    // A pair of surrogates parted by the gap: four bytes, not two lone ones.
    if (first.back().isHighSurrogate() && second.front().isLowSurrogate())
        bytes += 4 - 2 * scrivo::utf8Length(QString(QChar(0xD800)));
    return bytes;
}

QString GapText::text() const
{
    if (size() == 0)
        return QString();
    QString whole(size(), Qt::Uninitialized);
    if (gapAt_ > 0)
        std::memcpy(whole.data(), units_.constData(), sizeof(QChar) * gapAt_);
    if (units_.size() > gapEnd_)
        std::memcpy(whole.data() + gapAt_, units_.constData() + gapEnd_, sizeof(QChar) * (units_.size() - gapEnd_));
    return whole;
}

} // namespace scrivo
