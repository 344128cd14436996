#pragma once

#include <QFont>

namespace scrivo {

// A title's font: `base`, bold, its size times `scale`.
QFont boldTitleFont(QFont base, qreal scale = 1.0);

} // namespace scrivo
