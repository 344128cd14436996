#include "Model/TextChange.h"

#include <algorithm>

namespace scrivo {

TextChange TextChange::narrowedTo(QStringView text) const
{
    const QStringView before = text.sliced(position, removed);
    const QStringView after = inserted;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    // A pair of surrogates stays whole on both sides of the cut.
    if (prefix > 0 && after[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && after[after.size() - suffix].isLowSurrogate())
        --suffix;
    if (prefix == 0 && suffix == 0)
        return *this;
    return {position + prefix, removed - prefix - suffix, inserted.sliced(prefix, inserted.size() - prefix - suffix)};
}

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

} // namespace scrivo
