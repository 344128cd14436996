#pragma once

#include <QStringView>

namespace scrivo {

// The length in UTF-8 of a stretch of text, as QString::toUtf8 makes it
// (which replaces a lone surrogate).
qsizetype utf8Length(QStringView text);

} // namespace scrivo
