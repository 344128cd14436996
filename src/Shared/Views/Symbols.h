#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <string_view>
#include <vector>

namespace scrivo {

// The program's own small icons, looked up by the symbol names the pages use
// ("pencil.tip", "person.fill", ...). An unknown name gives a null icon.
// The drawings are monochrome; they are tinted with `tint`, or with the
// palette's text colour when none is given, so they follow the theme.
QIcon symbolIcon(std::string_view name, const QColor &tint = QColor());
bool hasSymbol(std::string_view name);
std::vector<std::string_view> symbolNames();

// The program's pictures ("login", "my_documents", "hello"), rendered to fit
// `size` with their aspect ratio kept. An unknown name gives a null pixmap.
QPixmap picture(std::string_view name, QSize size, qreal devicePixelRatio = 1.0);

// The program's own icon (the launcher entry's), in its colours, drawn at
// each size asked for.
QIcon programIcon();

} // namespace scrivo
