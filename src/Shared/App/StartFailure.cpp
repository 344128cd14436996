/*
 * Tells the user why the program cannot start: the reason always goes to standard error, and a
 * modal box follows only on platforms whose windows a person sees.
 */
#include "Shared/App/StartFailure.h"

#include "Shared/Views/PlainMessageBox.h"

#include <QGuiApplication>

#include <iostream>

namespace scrivo {

bool windowsReachTheUser()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void reportStartFailure(const QString &reason, bool showWindow)
{
    std::cerr << reason.toStdString() << std::endl;
    if (!showWindow)
        return;
    QMessageBox *box = plainMessageBox(nullptr, QMessageBox::Critical, reason);
    box->setWindowModality(Qt::ApplicationModal);
    box->setStandardButtons(QMessageBox::Ok);
    // exec() runs its own event loop and returns only once the box is closed.
    box->exec();
}

} // namespace scrivo
