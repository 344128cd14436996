#pragma once

#include <QSize>

class QWidget;

namespace scrivo {

// `wanted`, made small enough that `window`, with the frame the window
// manager puts around it, fits the free part of the screen it is on (the
// screen less its panels).
QSize fitOnScreen(QSize wanted, const QWidget &window);

} // namespace scrivo
