/*
 * Loads a picture for an address and draws it fitted into the view. setUrl clears the shown
 * picture and numbers each request, and only the reply with the latest number reaches setImage,
 * which relays out, repaints and emits imageChanged. sizeHint follows the loaded picture's size in
 * points, so the view takes no room until a picture arrives.
 */
#include "Shared/PublishPage/RemoteImageView.h"

#include "Reactive/MainScheduler.h"
#include "Uplinks/RemoteImageLoader.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace scrivo {

RemoteImageView::RemoteImageView(std::shared_ptr<RemoteImageLoader> loader, rx::SchedulerPtr mainScheduler,
                                 QWidget *parent)
    : QWidget(parent), loader_(std::move(loader)),
      main_(mainScheduler ? std::move(mainScheduler) : rx::mainScheduler())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RemoteImageView::setUrl(const QString &url)
{
    // The same address with a picture already shown needs no reload; the same address with no
    // picture yet is asked for again.
    if (url == url_ && !image_.isNull())
        return;
    url_ = url;
    const quint64 generation = ++generation_;
    setImage(QImage());

    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
    QPointer<RemoteImageView> self(this);
    // Example: at a screen ratio of 2 the request is for 200 by 200 pixels, and the ratio set on
    // the reply makes it measure 100 by 100 points.
    loader_->load(url, QSize(side, side) * scale)
        .observeOn(main_)
        .subscribe(
            [self, generation, scale](QImage image) {
                // A destroyed view, or a later setUrl, makes this reply stale.
                if (!self || self->generation_ != generation)
                    return;
                image.setDevicePixelRatio(scale);
                self->setImage(std::move(image));
            },
            [](Error) {
                // The row stays empty; the author can still remove the address.
            });
}

void RemoteImageView::setImage(QImage image)
{
    if (image_.isNull() && image.isNull())
        return;
    image_ = std::move(image);
    updateGeometry();
    update();
    emit imageChanged();
}

QSize RemoteImageView::sizeHint() const
{
    if (image_.isNull())
        return QSize(0, 0);
    return image_.deviceIndependentSize().toSize();
}

void RemoteImageView::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    const QSize fitted = image_.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
    // The picture keeps x at 0 and is centred vertically.
    const QRect target(QPoint(0, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, image_);
}

} // namespace scrivo
