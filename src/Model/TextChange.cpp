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

} // namespace

TextChange TextChange::narrowedTo(QStringView text) const { return narrowed(*this, text); }

TextChange TextChange::narrowedTo(const GapText &text) const { return narrowed(*this, text); }

bool TextChange::applyTo(QString &text) const
{
    if (!fits(text))
        return false;
    if (removed == 0 && inserted.isEmpty())
        return true;
    // QString::replace works in place while the text is not shared: the
    // units after the stretch move, the rest stays.
    text.replace(position, removed, inserted);
    return true;
}

bool TextChange::applyTo(GapText &text) const
{
    if (!fits(text))
        return false;
    if (removed == 0 && inserted.isEmpty())
        return true;
    // The units between the text's gap and the stretch move, the rest stays.
    text.replace(position, removed, inserted);
    return true;
}

} // namespace scrivo
