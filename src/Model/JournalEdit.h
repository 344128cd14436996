#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "Model/TextChange.h"
#include "Text/GapText.h"
#include "Text/Utf8Length.h"

#include <optional>

namespace scrivo {

// One change of a post's text as the journal keeps it: in the text's UTF-8,
// `removed` bytes from `at` gave way to `inserted`. Pure values and
// functions, without the file: the journal's thread finds edits with them and
// the journal's reading applies them.
struct JournalEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray inserted;

    bool operator==(const JournalEdit &) const = default;

    // A place in a text known in both forms: a UTF-16 position and its
    // UTF-8 offset. Edits cluster where the author types, so measuring from
    // the last one's end costs a few characters, not the text.
    struct Anchor {
        qsizetype position = 0;
        qsizetype offset = 0;
    };
    // What turned `before` into `after` (one stretch, taken where the texts
    // stop agreeing from either end; never a split pair of surrogates), and
    // where it ends in `after` as the next change's anchor. `anchor` is a
    // place in `before`. None when the texts are the same.
    struct Found;
    static std::optional<Found> between(QStringView before, QStringView after, Anchor anchor);
    // The same for a change the editor reports in UTF-16 units, which must
    // fit `before` and split no pair of surrogates: only the stretch from the
    // anchor to it and what it removes are measured.
    static Found of(QStringView before, const TextChange &change, Anchor anchor);
    static Found of(const GapText &before, const TextChange &change, Anchor anchor);
};

struct JournalEdit::Found {
    JournalEdit edit;
    Anchor end;
};

// Whether `bytes` is well-formed UTF-8 (no stray or missing continuation
// byte, overlong form, surrogate or code point past U+10FFFF), as this
// program writes every text.
bool isWellFormedUtf8(QByteArrayView bytes);

// A text rebuilt from its copy and its edits, applied in order. Edits
// cluster where the author types, so the text keeps a gap at the last edit:
// the next one nearby moves a few bytes, not the rest of the text.
class JournalText {
public:
    // What keeps an edit from fitting the text (only a damaged file holds
    // one: this program measures every edit on the text it applies to).
    enum class Misfit {
        none,
        outOfRange,       // a negative offset or length, or past the text's end
        splitsACharacter, // its start or end falls inside a character
        notUtf8,          // what it inserts is not UTF-8
    };
    static const char *describe(Misfit misfit);

    explicit JournalText(QByteArray copy);

    qsizetype size() const { return bytes_.size() - (gapEnd_ - gapAt_); }

    // Applies the edit when it fits the text; otherwise the text is
    // unchanged and the answer says why.
    Misfit apply(qsizetype at, qsizetype removed, QByteArrayView inserted);
    Misfit apply(const JournalEdit &edit) { return apply(edit.at, edit.removed, edit.inserted); }

    QByteArray text() const;

private:
    bool isBoundary(qsizetype at) const;
    void moveGapTo(qsizetype at);
    void widenGap(qsizetype needed);

    QByteArray bytes_;
    qsizetype gapAt_;
    qsizetype gapEnd_;
};

} // namespace scrivo
