#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace scrivo {

// The date a row of the drafts list shows after "Updated ": its `postDate`,
// else its `draftUpdatedAt`, as "MMM d, h:mm a" in `locale` and `zone`, or
// "unknown date" when that text is not a date as the service writes them.
QString draftDateText(const PlumewayDraft &draft, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace scrivo
