#pragma once

#include <QIcon>
#include <QToolButton>
#include <QUrl>

namespace scrivo {

// A link that opens `url` in the user's browser. Only http and https links
// are ever handed over (see platform::openInBrowser); the label is plain text
// beside an icon, in the palette's link colour, which it follows when the
// window's tint changes.
class CrossPlatformLink final : public QToolButton {
    Q_OBJECT
public:
    CrossPlatformLink(QUrl url, const QString &text, const QIcon &icon, QWidget *parent = nullptr);

    const QUrl &url() const { return url_; }

signals:
    // Emitted with the URL after the browser was asked to open it.
    void opened(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;

private:
    void followLinkColor();

    QUrl url_;
};

} // namespace scrivo
