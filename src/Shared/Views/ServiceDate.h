#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <string_view>

namespace scrivo {

// A date as the service writes it: ISO 8601 internet date and time with a
// fraction of a second and a zone, "2024-04-02T10:20:30.123Z" or
// "2024-04-02T12:20:30.5+02:00". Anything else (no fraction, no zone, an
// offset without its colon, an impossible day) gives none.
std::optional<QDateTime> parseServiceDate(std::string_view text);

// `date` in `zone`, written with a Qt date pattern in `locale`; by default the
// user's locale and time zone. "MMM d, h:mm AP" gives "Apr 2, 10:20 AM".
QString formatServiceDate(const QDateTime &date, const QString &pattern, const QLocale &locale = QLocale(),
                          const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace scrivo
