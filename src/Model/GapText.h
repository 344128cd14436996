#pragma once

#include <QString>
#include <QStringView>

namespace scrivo {

// A text kept with a gap at its last edit: edits near each other (where the
// author types) move the units between them, not the rest of the text, so a
// key costs the same in a long text as in a short one. Reading it whole costs
// a copy; measuring a stretch of it does not.
class GapText {
public:
    GapText() = default;
    explicit GapText(const QString &text);

    qsizetype size() const { return units_.size() - (gapEnd_ - gapAt_); }
    // Replaces `removed` units from `at`, which must be within the text.
    void replace(qsizetype at, qsizetype removed, QStringView inserted);
    // The length in UTF-8 of [from, from + count), as QString::toUtf8 makes
    // it, across the gap as if it were not there.
    qsizetype utf8Length(qsizetype from, qsizetype count) const;
    QString text() const;

private:
    void moveGapTo(qsizetype at);

    QString units_;
    qsizetype gapAt_ = 0;
    qsizetype gapEnd_ = 0;
};

} // namespace scrivo
