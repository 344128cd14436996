#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace scrivo {

inline constexpr const char *pngDataURLPrefix = "data:image/png;base64,";

// The picked image redrawn at its size in points (device-independent size,
// truncated to whole pixels, one pixel per point) into an RGBA bitmap with
// source-over compositing, encoded as PNG and then as Base64 without line
// breaks. None, after one line on standard output, when the bitmap cannot be
// made (empty, non-finite or oversized dimensions) or the PNG cannot be written.
std::optional<std::string> base64PNG(const QImage &image);

// "data:image/png;base64," followed by base64PNG(image), or the prefix alone
// when the conversion gave none.
std::string pngDataURL(const QImage &image);

} // namespace scrivo
