#include "Shared/Views/CrossPlatformLink.h"

#include "Platform/UrlOpener.h"

namespace scrivo {

CrossPlatformLink::CrossPlatformLink(QUrl url, const QString &text, const QIcon &icon, QWidget *parent)
    : QToolButton(parent), url_(std::move(url))
{
    setText(text);
    setIcon(icon);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Looks like a link: the palette's link colour, underlined.
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    setPalette(linkPalette);
    setEnabled(platform::isBrowserUrl(url_));
    connect(this, &QToolButton::clicked, this, [this] {
        if (platform::openInBrowser(url_))
            emit opened(url_);
    });
}

} // namespace scrivo
