/*
 * Builds the publish button's text from an audience part and a time part joined by a space; for
 * example, e-mail on and not scheduled gives "Send to everyone now".
 */
#include "Shared/PublishPage/PublishButtonLabel.h"

namespace scrivo {

PublishButtonLabel PublishButtonLabel::make(bool shouldSendEmail, bool scheduled, const QDateTime &scheduleTime,
                                            const QLocale &locale)
{
    const QString audience = shouldSendEmail ? QStringLiteral("Send to everyone") : QStringLiteral("Publish on website");
    const QString time = scheduled
        ? QStringLiteral("on ") + locale.toString(scheduleTime.toLocalTime(), QStringLiteral("MMM d, h:mm Ap"))
        : QStringLiteral("now");
    // A scheduled post always shows "stopwatch", whatever the e-mail choice.
    const char *symbol = scheduled ? "stopwatch" : shouldSendEmail ? "envelope" : "globe";
    return PublishButtonLabel{audience + QLatin1Char(' ') + time, symbol};
}

} // namespace scrivo
