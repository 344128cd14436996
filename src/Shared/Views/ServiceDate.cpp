/*
 * Parses the service's timestamps into UTC date-times and writes them in a chosen zone and locale.
 */
#include "Shared/Views/ServiceDate.h"

#include <QRegularExpression>

namespace scrivo {

std::optional<QDateTime> parseServiceDate(std::string_view text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{1,9})(Z|([+-])(\d{2}):(\d{2}))$)"));
    const auto match = form.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    // Milliseconds from the first three digits of the fraction, padded.
    const QString fraction = match.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    // Extra fraction digits past milliseconds are dropped, not rounded: ".5" gives 500 ms and
    // ".123456" gives 123.
    const QTime time(number(4), number(5), number(6), fraction.toInt());
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (match.capturedView(8) != QLatin1String("Z")) {
        const int hours = number(10);
        const int minutes = number(11);
        // The pattern admits any two digits, so an offset such as +24:00 or +05:60 is turned away
        // here.
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60;
        if (match.capturedView(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    // Built at the written fixed offset, then turned to UTC: "12:20:30.5+02:00" comes back as
    // 10:20:30.500 UTC.
    return QDateTime(day, time, QTimeZone(offsetSeconds)).toUTC();
}

QString formatServiceDate(const QDateTime &date, const QString &pattern, const QLocale &locale, const QTimeZone &zone)
{
    // Converted to the zone before formatting, so the pattern's hours are that zone's.
    return locale.toString(date.toTimeZone(zone), pattern);
}

} // namespace scrivo
