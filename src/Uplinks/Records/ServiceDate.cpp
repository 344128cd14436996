/*
 * Converts between the service's timestamp text and QDateTime. Parsing checks the shape with one
 * regular expression, builds a UTC time from the captured fields and subtracts the zone offset;
 * formatting goes the other way, in whole UTC seconds.
 */
#include "Uplinks/Records/ServiceDate.h"

#include <QRegularExpression>

namespace scrivo {

std::optional<QDateTime> parseServiceDate(std::string_view text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d+)(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const auto match = pattern.match(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Milliseconds from the first three digits of the fraction; finer digits are dropped.
    const QString fraction = match.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    const QTime time(number(4), number(5), number(6), fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!match.capturedView(9).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // For "…T10:00:00.5+01:00": the fraction "5" pads to 500 ms, 1 hour 0 minutes gives 3600
        // seconds, so UTC 10:00:00.500 moves back to 09:00:00.500; a "Z" leaves group 9 empty and
        // the offset at 0.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::string scheduleDateText(const QDateTime &instant)
{
    QDateTime utc = instant.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate).toStdString();
}

} // namespace scrivo
