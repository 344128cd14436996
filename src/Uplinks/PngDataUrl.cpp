#include "Uplinks/PngDataUrl.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <iostream>

namespace scrivo {

namespace {

// The same bound Qt puts on images it reads: a bitmap past it would only
// exhaust memory.
constexpr double maxBitmapBytes = 256.0 * 1024 * 1024;

std::optional<QSize> pixelSize(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QSizeF points = image.deviceIndependentSize();
    const double width = std::trunc(points.width());
    const double height = std::trunc(points.height());
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        return std::nullopt;
    if (width * height * 4 > maxBitmapBytes)
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace

std::optional<std::string> base64PNG(const QImage &image)
{
    const auto size = pixelSize(image);
    QImage bitmap;
    if (size)
        bitmap = QImage(*size, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull()) {
        std::cout << "Couldn't create bitmap representation" << std::endl;
        return std::nullopt;
    }
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        // The whole image at its size in points from the origin, whatever its
        // pixel density; a fraction of a point past the bitmap is cut off.
        painter.drawImage(QRectF(QPointF(0, 0), image.deviceIndependentSize()), image, QRectF(image.rect()));
    }

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, "PNG") || png.isEmpty()) {
        std::cout << "Couldn't create PNG" << std::endl;
        return std::nullopt;
    }
    return png.toBase64().toStdString();
}

std::string pngDataURL(const QImage &image)
{
    return pngDataURLPrefix + base64PNG(image).value_or(std::string());
}

} // namespace scrivo
