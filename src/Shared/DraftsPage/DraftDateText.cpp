/*
 * Formats a drafts row's date from its post date, or from its update time when there is none; an
 * unparseable post date gives "unknown date" without trying the update time.
 */
#include "Shared/DraftsPage/DraftDateText.h"

#include "Shared/Views/ServiceDate.h"

namespace scrivo {

QString draftDateText(const PlumewayDraft &draft, const QLocale &locale, const QTimeZone &zone)
{
    const auto date = parseServiceDate(draft.postDate ? *draft.postDate : draft.draftUpdatedAt);
    if (!date)
        return QStringLiteral("unknown date");
    return formatServiceDate(*date, QStringLiteral("MMM d, h:mm AP"), locale, zone);
}

} // namespace scrivo
