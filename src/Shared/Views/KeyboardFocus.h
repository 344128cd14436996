#pragma once

class QWidget;

namespace scrivo {

// When the part of a window that holds the keyboard focus goes away, Qt hands
// the focus to the next widget of the window's tab chain, which is seldom
// where the user goes on. These let the window choose instead.

// The window's focus widget is `area` or inside it; also while the window is
// not active (a question over it), when it is the widget that gets the focus
// back.
bool holdsFocus(const QWidget &area);

// Focuses `area`'s focus proxy when it names one (a page's main control),
// else its first widget that Tab reaches.
void focusInto(QWidget &area);

} // namespace scrivo
