#pragma once

#include "Text/TextUnits.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace scrivo {

// A text kept with a gap at its last edit: edits near each other (where the
// author types) move the units between them, not the rest of the text, so a
// key costs the same in a long text as in a short one. Reading it whole costs
// a copy; measuring a stretch of it does not.
//
// Its buffer is its own from the start, with the gap at the end: a text
// handed over is copied once, where it is taken in, not again at its first
// edit (a long post's buffer is fresh memory, whose every page the system
// must fault in).
class GapText {
public:
    GapText() = default;
    explicit GapText(QStringView text);

    qsizetype size() const { return units_.size() - (gapEnd_ - gapAt_); }
    // The unit at `position`, which must be within the text.
    QChar at(qsizetype position) const
    {
        return units_.at(position < gapAt_ ? position : position + (gapEnd_ - gapAt_));
    }
    // Whether it holds the same units as `text`: compared a half at a time,
    // without making the whole text.
    bool equals(QStringView text) const;
    // Whether its buffer is its own (no copy of this text shares it), so that
    // an edit moves units within it instead of copying it first.
    bool isDetached() const { return units_.isNull() || units_.isDetached(); }
    // Replaces `removed` units from `at`, which must be within the text.
    void replace(qsizetype at, qsizetype removed, QStringView inserted);
    // The length in UTF-8 of [from, from + count), as QString::toUtf8 makes
    // it, across the gap as if it were not there.
    qsizetype utf8Length(qsizetype from, qsizetype count) const;
    // [from, from + count), which must be within the text, across the gap.
    QString mid(qsizetype from, qsizetype count) const;
    QString text() const;

    // Its units where they lie now, read one at a time across the gap; valid
    // until the next edit or stretch().
    TextUnits units() const;
    // The units [from, to) as one stretch of memory, valid until the next
    // edit or stretch(): the gap is moved out of them to their nearer end,
    // which costs the units between where it was and that end, not the text.
    QStringView stretch(qsizetype from, qsizetype to);
    // The text in UTF-8, as QString::toUtf8 makes it, without making the
    // whole text first.
    QByteArray toUtf8() const;

private:
    // A buffer for `size` units with a gap of about an eighth of it (and at
    // least `least` units) at `at`, of which the units before and after it
    // are filled by the caller.
    void makeRoom(qsizetype at, qsizetype size, qsizetype least);
    void moveGapTo(qsizetype at);

    QString units_;
    qsizetype gapAt_ = 0;
    qsizetype gapEnd_ = 0;
};

} // namespace scrivo
