/*
 * Builds the translated failure sentences, all under the RequestFailureWords context, with
 * asSentence tidying the transport's detail.
 */
#include "Shared/State/RequestFailureWords.h"

#include <QCoreApplication>

namespace scrivo::RequestFailureWords {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("RequestFailureWords", text); }

} // namespace

QString serviceFailed(int status)
{
    // Gateway statuses read as unavailable; any other, for example 500, reads as a failure.
    if (status == 502 || status == 503 || status == 504)
        return tr("The service is not available (%1).").arg(status);
    return tr("The service failed (%1).").arg(status);
}

QString noConnection(const QString &detail)
{
    return tr("No connection to the service: %1").arg(asSentence(detail));
}

QString asSentence(QString reason)
{
    reason = reason.trimmed();
    if (reason.isEmpty())
        return reason;
    reason[0] = reason[0].toUpper();
    // Text already ending in '.', '!', '?' or an ellipsis keeps its ending; for example, "timed
    // out" becomes "Timed out."
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?'))
        && !reason.endsWith(QChar(0x2026)))
        reason.append(QLatin1Char('.'));
    return reason;
}

} // namespace scrivo::RequestFailureWords
