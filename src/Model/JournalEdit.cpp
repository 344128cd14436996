/*
 * Finds a post's edits as UTF-8 byte ranges and replays them. Edits come either from comparing two
 * whole UTF-16 texts at both ends, or from a change the editor reports. Each measures only the
 * stretch from an anchor (a UTF-16 position paired with its UTF-8 offset) and returns the edit's
 * end as the next anchor. JournalText keeps the UTF-8 text with a gap, checks each edit before
 * applying it, and rebuilds the whole text on request.
 */
#include "Model/JournalEdit.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace scrivo {

namespace {

// How many bytes two texts share at their start / before their ends, within
// `most`; compared a block at a time.
constexpr qsizetype compareBlock = 4096;

// Whole blocks are compared first, then single bytes up to `most`; e.g. most 10000 with a first
// difference at byte 9000: two blocks match (8192), then bytes 8192..8999 one by one, giving 9000.
qsizetype commonPrefix(const char *a, const char *b, qsizetype most)
{
    qsizetype n = 0;
    while (n + compareBlock <= most && std::memcmp(a + n, b + n, compareBlock) == 0)
        n += compareBlock;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// The same backwards: aEnd and bEnd point one past the last byte, and n counts the bytes shared
// before them.
qsizetype commonSuffix(const char *aEnd, const char *bEnd, qsizetype most)
{
    qsizetype n = 0;
    while (n + compareBlock <= most && std::memcmp(aEnd - n - compareBlock, bEnd - n - compareBlock, compareBlock) == 0)
        n += compareBlock;
    while (n < most && aEnd[-n - 1] == bEnd[-n - 1])
        ++n;
    return n;
}

} // namespace

std::optional<JournalEdit::Found> JournalEdit::between(QStringView before, QStringView after, Anchor anchor)
{
    // Compared as UTF-16, the text's own form: only the edit is converted,
    // and only the stretch from the anchor is measured.
    const qsizetype shorter = std::min(before.size(), after.size());
    const auto *beforeUnits = reinterpret_cast<const char *>(before.utf16());
    const auto *afterUnits = reinterpret_cast<const char *>(after.utf16());
    // Byte counts halve to whole units, so a match of 7 bytes gives 3 units, since the fourth unit
    // agrees in only one of its bytes.
    qsizetype prefix = commonPrefix(beforeUnits, afterUnits, 2 * shorter) / 2;
    // A prefix ending on a high surrogate might keep half of a pair whose low half changed, so it
    // steps back one unit.
    if (prefix > 0 && after[prefix - 1].isHighSurrogate())
        --prefix;
    // Limited to what the prefix left of the shorter text, so prefix and suffix never overlap;
    // e.g. before "aa", after "aaa": prefix 2, suffix 0, inserting "a" at 2.
    qsizetype suffix =
        commonSuffix(beforeUnits + 2 * before.size(), afterUnits + 2 * after.size(), 2 * (shorter - prefix)) / 2;
    if (suffix > 0 && after[after.size() - suffix].isLowSurrogate())
        --suffix;
    if (prefix == after.size() && prefix == before.size())
        return std::nullopt;
    // anchor.position must lie within before; e.g. anchor {10, 12} with "abcd" between it and
    // prefix 14 gives at 16.
    const qsizetype at = prefix >= anchor.position
                             ? anchor.offset + utf8Length(before.sliced(anchor.position, prefix - anchor.position))
                             : anchor.offset - utf8Length(before.sliced(prefix, anchor.position - prefix));
    Found found;
    found.edit.at = at;
    found.edit.removed = utf8Length(before.sliced(prefix, before.size() - prefix - suffix));
    found.edit.inserted = after.sliced(prefix, after.size() - prefix - suffix).toUtf8();
    // The next anchor: just past the insert, in after's units and in UTF-8 bytes.
    found.end = Anchor{after.size() - suffix, at + found.edit.inserted.size()};
    return found;
}

JournalEdit::Found JournalEdit::of(QStringView before, const TextChange &change, Anchor anchor)
{
    const qsizetype at = change.position >= anchor.position
                             ? anchor.offset + utf8Length(before.sliced(anchor.position, change.position - anchor.position))
                             : anchor.offset - utf8Length(before.sliced(change.position, anchor.position - change.position));
    Found found;
    found.edit.at = at;
    found.edit.removed = utf8Length(before.sliced(change.position, change.removed));
    found.edit.inserted = change.inserted.toUtf8();
    found.end = Anchor{change.position + change.inserted.size(), at + found.edit.inserted.size()};
    return found;
}

// Measures across the gap without copying the text.
JournalEdit::Found JournalEdit::of(const GapText &before, const TextChange &change, Anchor anchor)
{
    const qsizetype at = change.position >= anchor.position
                             ? anchor.offset + before.utf8Length(anchor.position, change.position - anchor.position)
                             : anchor.offset - before.utf8Length(change.position, anchor.position - change.position);
    Found found;
    found.edit.at = at;
    found.edit.removed = before.utf8Length(change.position, change.removed);
    found.edit.inserted = change.inserted.toUtf8();
    found.end = Anchor{change.position + change.inserted.size(), at + found.edit.inserted.size()};
    return found;
}

bool isWellFormedUtf8(QByteArrayView bytes)
{
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = at + bytes.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The first continuation byte's range rules out overlong forms,
        // surrogates and code points past U+10FFFF.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Leads C0 and C1 and bytes from F5 are refused, as are continuation bytes standing as
        // leads.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E.g. E0 needs A0..BF next (no overlong form), ED allows only 80..9F (no surrogate),
            // and F4 allows only 80..8F (nothing past U+10FFFF).
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        if (end - at < length || at[1] < low || at[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if ((at[i] & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

const char *JournalText::describe(Misfit misfit)
{
    switch (misfit) {
    case Misfit::none:
        break;
    case Misfit::outOfRange:
        return "an edit does not fit its text";
    case Misfit::splitsACharacter:
        return "an edit falls inside a character of its text";
    case Misfit::notUtf8:
        return "an edit inserts what is not UTF-8 text";
    }
    return "";
}

JournalText::JournalText(QByteArray copy) : bytes_(std::move(copy)), gapAt_(bytes_.size()), gapEnd_(bytes_.size()) {}

JournalText::Misfit JournalText::apply(qsizetype at, qsizetype removed, QByteArrayView inserted)
{
    // Written as removed > size() - at so that at + removed is never formed before it is checked.
    if (at < 0 || removed < 0 || at > size() || removed > size() - at)
        return Misfit::outOfRange;
    // All three checks come before the gap moves, so a misfit leaves the text as it was.
    if (!isBoundary(at) || !isBoundary(at + removed))
        return Misfit::splitsACharacter;
    if (!isWellFormedUtf8(inserted))
        return Misfit::notUtf8;
    moveGapTo(at);
    gapEnd_ += removed;
    if (gapEnd_ - gapAt_ < inserted.size())
        widenGap(inserted.size());
    if (!inserted.isEmpty())
        std::memcpy(bytes_.data() + gapAt_, inserted.data(), std::size_t(inserted.size()));
    gapAt_ += inserted.size();
    return Misfit::none;
}

// Requires 0 <= at <= size(), which apply checks first; positions from the gap on are shifted past
// it.
bool JournalText::isBoundary(qsizetype at) const
{
    if (at == size())
        return true;
    const char byte = at < gapAt_ ? bytes_[at] : bytes_[at + (gapEnd_ - gapAt_)];
    // A continuation byte is 10xxxxxx.
    return (byte & 0xC0) != 0x80;
}

QByteArray JournalText::text() const
{
    QByteArray text;
    text.reserve(size());
    text.append(bytes_.constData(), gapAt_);
    text.append(bytes_.constData() + gapEnd_, bytes_.size() - gapEnd_);
    return text;
}

// E.g. gap [10, 20) and at 4: bytes 4..9 move to 14..19, and the gap becomes [4, 14).
void JournalText::moveGapTo(qsizetype at)
{
    char *data = bytes_.data();
    if (at < gapAt_) {
        const qsizetype moved = gapAt_ - at;
        std::memmove(data + gapEnd_ - moved, data + at, std::size_t(moved));
        gapAt_ = at;
        gapEnd_ -= moved;
    } else if (at > gapAt_) {
        const qsizetype moved = at - gapAt_;
        std::memmove(data + gapAt_, data + gapEnd_, std::size_t(moved));
        gapAt_ = at;
        gapEnd_ += moved;
    }
}

// Called after the removed bytes joined the gap, so size() no longer counts them; e.g. size 80000,
// needed 10: gap 10 + 10000 + 4096 = 14106.
void JournalText::widenGap(qsizetype needed)
{
    const qsizetype gap = needed + size() / 8 + 4096;
    QByteArray wider(size() + gap, Qt::Uninitialized);
    std::memcpy(wider.data(), bytes_.constData(), std::size_t(gapAt_));
    const qsizetype tail = bytes_.size() - gapEnd_;
    std::memcpy(wider.data() + gapAt_ + gap, bytes_.constData() + gapEnd_, std::size_t(tail));
    bytes_ = std::move(wider);
    gapEnd_ = gapAt_ + gap;
}

} // namespace scrivo
