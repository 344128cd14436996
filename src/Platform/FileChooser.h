#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace scrivo::platform {

// What the user chose: a file's path, or nothing when the chooser was cancelled.
using FileChosen = std::function<void(std::optional<QString> path)>;

// Asks for one existing PNG file in a chooser window titled "Select File"
// that leaves the rest of the program usable; `chosen` is called once, on
// the main thread, when it closes.
void choosePngFile(QWidget *parent, FileChosen chosen);

// Tests answer in place of the user.
using PngFileChooser = std::function<void(QWidget *parent, FileChosen chosen)>;
void setPngFileChooserForTesting(PngFileChooser chooser);

} // namespace scrivo::platform
