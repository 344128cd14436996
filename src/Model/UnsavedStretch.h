#pragma once

#include "Model/TextChange.h"
#include "Text/GapText.h"

#include <QString>
#include <QStringView>

namespace scrivo {

// Where a text differs from the text it was last saved as, kept from the
// text's changes so that a change costs what it weighs: the stretch the
// changes since the save touched, with what the saved text held there. Before
// and after the stretch both texts hold the same units, so the saved text is
// the text with the stretch put back, and neither text is held or compared
// whole at a change. The stretch is kept as narrow as the two texts allow
// (it starts and ends where they differ), so it is empty exactly when they
// are the same. It follows one text, kept with a gap where it is edited,
// which is changed through apply() only; a change reads only the stretch and
// its neighbourhood.
class UnsavedStretch {
public:
    // The text now, `current`, was saved as `saved`: compares them once.
    void reset(QStringView saved, const GapText &current);
    // The text this follows, `before`, gives way to `after` as a whole; the
    // saved text stays what it was. Compares them once, copying nothing of
    // the saved text where it was not changed.
    void replace(const GapText &before, QStringView after);
    // Applies `change`, which must fit `text` (the text this follows), to it
    // in place. Costs the change and the stretch, not the text.
    void apply(const TextChange &change, GapText &text);

    // The text differs from the saved one.
    bool differs() const { return differs_; }
    // The saved text, whole, given the text this follows (`current`).
    QString saved(const GapText &current) const;

private:
    template <typename Saved, typename Current>
    void compare(const Saved &saved, const Current &current);
    // Drops from the stretch's ends what both texts hold alike.
    void narrow(const GapText &current);

    qsizetype start_ = 0; // units before the stretch, the same in both texts
    qsizetype tail_ = 0;  // units after it, the same in both texts
    QString savedStretch_; // what the saved text holds between them
    bool differs_ = false;
};

} // namespace scrivo
