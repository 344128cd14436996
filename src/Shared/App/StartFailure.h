#pragma once

#include <QString>

namespace scrivo {

// Whether a person sees the windows this program opens: false on the
// offscreen and minimal platforms that tests and scripts run on.
bool windowsReachTheUser();

// Says why the program cannot go on: always on standard error and, when
// `showWindow` holds, also in a plain message box that the user closes
// before the program stops. Started from a desktop menu, the program has no
// terminal, and the box is all the user would see.
void reportStartFailure(const QString &reason, bool showWindow);

} // namespace scrivo
