#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace scrivo {

// The publish button's text and symbol for the sheet's current choices:
// "Send to everyone" or "Publish on website", then "now" or "on " and the
// scheduled time ("MMM d, h:mm a" in the user's locale and time zone).
struct PublishButtonLabel {
    QString text;
    const char *symbol;

    static PublishButtonLabel make(bool shouldSendEmail, bool scheduled, const QDateTime &scheduleTime,
                                   const QLocale &locale = QLocale());
};

} // namespace scrivo
