#pragma once

#include "Reactive/Scheduler.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace scrivo {

class RemoteImageLoader;

// Shows the picture at an address through a RemoteImageLoader, fitted into
// the view with its aspect ratio kept. Nothing is drawn while it loads or
// when it cannot be loaded. Only a small copy is held: the picture is asked
// for at 100 by 100 points at the main screen's scale.
class RemoteImageView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
public:
    static constexpr int side = 100;

    explicit RemoteImageView(std::shared_ptr<RemoteImageLoader> loader, rx::SchedulerPtr mainScheduler = nullptr,
                             QWidget *parent = nullptr);

    // Starts loading `url`; a result for an earlier address is dropped.
    void setUrl(const QString &url);
    const QString &url() const { return url_; }
    const QImage &image() const { return image_; }

    QSize sizeHint() const override;

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setImage(QImage image);

    std::shared_ptr<RemoteImageLoader> loader_;
    rx::SchedulerPtr main_;
    QString url_;
    QImage image_;
    quint64 generation_ = 0;
};

} // namespace scrivo
