#include "Shared/Views/CrossPlatformLink.h"

#include "Platform/UrlOpener.h"

#include <QEvent>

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
    followLinkColor();
    setEnabled(platform::isBrowserUrl(url_));
    connect(this, &QToolButton::clicked, this, [this] {
        if (platform::openInBrowser(url_))
            emit opened(url_);
    });
}

void CrossPlatformLink::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The link colour comes from the parents; the label's colour is this
    // button's own, so it is set again whenever the inherited one changes.
    if (event->type() == QEvent::PaletteChange)
        followLinkColor();
}

void CrossPlatformLink::followLinkColor()
{
    const QColor link = palette().color(QPalette::Link);
    if (palette().color(QPalette::ButtonText) == link)
        return;
    // Only the label's role is set here: a copy of palette() would also fix
    // the inherited link colour on this button and stop it following.
    QPalette own;
    own.setColor(QPalette::ButtonText, link);
    setPalette(own);
}

} // namespace scrivo
