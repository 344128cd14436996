/*
 * Implements a gap buffer over a QString: units_ holds the text before gapAt_ and after gapEnd_,
 * with unused units between them. Every read maps a text position at or past gapAt_ by adding the
 * gap's width. Every edit first moves the gap to the edit with moveGapTo, and a gap too narrow for
 * an insertion is replaced by a fresh buffer from makeRoom. utf8Length and toUtf8 join the two
 * halves, treating a surrogate pair split by the gap as one character.
 */
#include "Text/GapText.h"

#include "Text/Utf8Length.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace scrivo {

GapText::GapText(QStringView text)
{
    if (text.isEmpty())
        return;
    // The gap goes after the whole text: a 10-unit text gets a 4106-unit buffer, with gapAt_ 10
    // and gapEnd_ 4106.
    makeRoom(text.size(), text.size(), 0);
    std::memcpy(units_.data(), text.data(), sizeof(QChar) * text.size());
}

void GapText::makeRoom(qsizetype at, qsizetype size, qsizetype least)
{
    // About an eighth of the text, so that it is widened seldom as the text grows.
    const qsizetype gap = least + std::max<qsizetype>(4096, size / 8);
    units_ = QString(size + gap, Qt::Uninitialized);
    gapAt_ = at;
    gapEnd_ = at + gap;
    // The gap's pages are written here, where the text is taken in, so that
    // the system faults them in now and not at the first edit, which moves
    // units into them: a key's cost would otherwise hold that of the pages.
    std::fill(units_.data() + gapAt_, units_.data() + gapEnd_, QChar());
}

void GapText::moveGapTo(qsizetype at)
{
    // A zero-wide gap, such as one left after an insertion fills it exactly, can sit anywhere
    // without moving a unit.
    if (gapEnd_ == gapAt_) {
        // No gap yet: nothing to move.
        gapAt_ = gapEnd_ = at;
        return;
    }
    if (at == gapAt_)
        return;
    QChar *units = units_.data();
    const qsizetype gap = gapEnd_ - gapAt_;
    // Moving left slides the units [at, gapAt_) to end just before gapEnd_; moving right slides
    // [gapEnd_, gapEnd_ + (at - gapAt_)) down to gapAt_. memmove is used because the ranges may
    // overlap.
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
    // The removed units sit right after the gap, so widening the gap over them drops them without
    // copying.
    gapEnd_ += removed;
    if (gapEnd_ - gapAt_ < inserted.size()) {
        const QString narrower = std::exchange(units_, QString());
        const qsizetype before = gapAt_;
        const qsizetype after = narrower.size() - gapEnd_;
        // The new gap is at least inserted.size() plus the usual slack, so the insertion fits; the
        // old halves are then copied to either side of it.
        makeRoom(before, before + after, inserted.size());
        if (before > 0)
            std::memcpy(units_.data(), narrower.constData(), sizeof(QChar) * before);
        if (after > 0)
            std::memcpy(units_.data() + gapEnd_, narrower.constData() + narrower.size() - after, sizeof(QChar) * after);
    }
    if (!inserted.isEmpty())
        std::memcpy(units_.data() + gapAt_, inserted.data(), sizeof(QChar) * inserted.size());
    // Traced on that 10-unit text, replace(3, 2, "xyz") moves the gap to 3 (gapEnd_ 4099) and
    // widens it to 4101. It then writes xyz at 3 and leaves gapAt_ at 6 and the size at 11.
    gapAt_ += inserted.size();
}

TextUnits GapText::units() const
{
    const QStringView buffer = units_;
    return TextUnits(buffer.first(gapAt_), buffer.sliced(gapEnd_));
}

QStringView GapText::stretch(qsizetype from, qsizetype to)
{
    // Only a gap strictly inside the stretch is moved, to whichever end is nearer: for [2, 10)
    // with the gap at 4 it goes to 2.
    if (from < gapAt_ && gapAt_ < to)
        moveGapTo(gapAt_ - from <= to - gapAt_ ? from : to);
    // A stretch at or past the gap lies the gap's width further on in the buffer.
    const qsizetype shift = from >= gapAt_ ? gapEnd_ - gapAt_ : 0;
    return QStringView(units_).sliced(from + shift, to - from);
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
    const QStringView first = units.sliced(from, gapAt_ - from);
    const QStringView second = units.sliced(gapEnd_, to - gapAt_);
    qsizetype bytes = scrivo::utf8Length(first) + scrivo::utf8Length(second);
    // A pair of surrogates parted by the gap: four bytes, not two lone ones.
    if (first.back().isHighSurrogate() && second.front().isLowSurrogate())
        bytes += 4 - 2 * scrivo::utf8Length(QString(QChar(0xD800)));
    return bytes;
}

namespace {

// Appends `text` in UTF-8 as QString::toUtf8 makes it (a lone surrogate as
// it makes one) at `out`; gives the end.
char *appendUtf8(char *out, QStringView text)
{
    // What toUtf8 writes for one lone surrogate; it is copied for every lone one below, so the
    // output matches toUtf8 byte for byte.
    static const QByteArray lone = QString(QChar(0xD800)).toUtf8();
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        // Standard UTF-8: one byte below 0x80, two below 0x800, three for other non-surrogates and
        // four for a valid pair.
        if (unit < 0x80) {
            *out++ = char(unit);
        } else if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (!QChar::isSurrogate(unit)) {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t point = QChar::surrogateToUcs4(unit, units[++i]);
            *out++ = char(0xF0 | (point >> 18));
            *out++ = char(0x80 | ((point >> 12) & 0x3F));
            *out++ = char(0x80 | ((point >> 6) & 0x3F));
            *out++ = char(0x80 | (point & 0x3F));
        } else {
            out = std::copy(lone.begin(), lone.end(), out);
        }
    }
    return out;
}

} // namespace

QByteArray GapText::toUtf8() const
{
    const QStringView before(units_.constData(), gapAt_);
    const QStringView after(units_.constData() + gapEnd_, units_.size() - gapEnd_);
    QByteArray utf8(utf8Length(0, size()), Qt::Uninitialized);
    char *end = utf8.data();
    // Written apart, the halves would end and start with lone surrogates and give two lone
    // encodings.
    if (!before.isEmpty() && !after.isEmpty() && before.back().isHighSurrogate() && after.front().isLowSurrogate()) {
        // A pair of surrogates parted by the gap is one character.
        const QChar pair[] = {before.back(), after.front()};
        end = appendUtf8(end, before.chopped(1));
        end = appendUtf8(end, QStringView(pair, 2));
        end = appendUtf8(end, after.sliced(1));
    } else {
        end = appendUtf8(end, before);
        end = appendUtf8(end, after);
    }
    return utf8;
}

bool GapText::equals(QStringView text) const
{
    if (text.size() != size())
        return false;
    const QStringView before(units_.constData(), gapAt_);
    const QStringView after(units_.constData() + gapEnd_, units_.size() - gapEnd_);
    // Equal sizes make text.first(gapAt_) and text.sliced(gapAt_) valid, and they split text at
    // the same place as the buffer.
    return text.first(gapAt_) == before && text.sliced(gapAt_) == after;
}

QString GapText::mid(qsizetype from, qsizetype count) const
{
    if (count == 0)
        return QString();
    QString stretch(count, Qt::Uninitialized);
    // How many of the asked units lie before the gap: 0 when from is at or past it, and count when
    // the stretch ends before it.
    const qsizetype before = std::clamp<qsizetype>(gapAt_ - from, 0, count);
    if (before > 0)
        std::memcpy(stretch.data(), units_.constData() + from, sizeof(QChar) * before);
    if (count > before)
        std::memcpy(stretch.data() + before, units_.constData() + from + before + (gapEnd_ - gapAt_),
                    sizeof(QChar) * (count - before));
    return stretch;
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
