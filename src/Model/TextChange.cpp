#include "Model/TextChange.h"

#include <algorithm>

namespace scrivo {

namespace {

// `change` without what `text` (a QStringView or a GapText) held at the ends
// of the stretch it replaces.
template <typename Text>
TextChange narrowed(const TextChange &change, const Text &text)
{
    const auto before = [&](qsizetype i) { return text.at(change.position + i); };
    const QStringView after = change.inserted;
    const qsizetype shorter = std::min(change.removed, after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before(prefix) == after[prefix])
        ++prefix;
    // A pair of surrogates stays whole on both sides of the cut.
    if (prefix > 0 && after[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before(change.removed - 1 - suffix) == after[after.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && after[after.size() - suffix].isLowSurrogate())
        --suffix;
    if (prefix == 0 && suffix == 0)
        return change;
    return {change.position + prefix, change.removed - prefix - suffix,
            change.inserted.sliced(prefix, change.inserted.size() - prefix - suffix)};
}

// In place: a QString that is not shared moves the units after the stretch,
// a GapText those between its gap and the stretch; the rest stays.
template <class Text>
bool applied(const TextChange &change, Text &text)
{
    if (!change.fits(text))
        return false;
    if (change.removed == 0 && change.inserted.isEmpty())
        return true;
    text.replace(change.position, change.removed, change.inserted);
    return true;
}

} // namespace

TextChange TextChange::narrowedTo(QStringView text) const { return narrowed(*this, text); }

TextChange TextChange::narrowedTo(const GapText &text) const { return narrowed(*this, text); }

bool TextChange::applyTo(QString &text) const { return applied(*this, text); }

bool TextChange::applyTo(GapText &text) const { return applied(*this, text); }

} // namespace scrivo
