#pragma once

#include "Text/GapText.h"

#include <QMetaType>
#include <QString>
#include <QStringView>

namespace scrivo {

// One change of a text in its own UTF-16 units: `removed` units from
// `position` gave way to `inserted`. What the text area reports at each edit,
// so that those who keep a copy of the text (the draft, the journal) apply
// the edit instead of taking the whole text again.
struct TextChange {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;

    bool operator==(const TextChange &) const = default;

    // Whether it fits a text `length` units long: a stretch within it.
    bool fitsLength(qsizetype length) const
    {
        return position >= 0 && removed >= 0 && position <= length && removed <= length - position;
    }
    bool fits(QStringView text) const { return fitsLength(text.size()); }
    bool fits(const GapText &text) const { return fitsLength(text.size()); }
    // The same change without what the stretch it replaces in `text` already
    // held at its ends (a text area reports a restyled stretch as replaced by
    // itself); never a half of a surrogate pair. It must fit `text`. Reads
    // only that stretch.
    TextChange narrowedTo(QStringView text) const;
    TextChange narrowedTo(const GapText &text) const;
    // Applies it to `text` in place (no copy when the text is not shared):
    // false, and the text unchanged, when it does not fit.
    bool applyTo(QString &text) const;
    bool applyTo(GapText &text) const;
};

} // namespace scrivo

Q_DECLARE_METATYPE(scrivo::TextChange)
