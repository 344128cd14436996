/*
 * A one-line bold title label that keeps its full text and shows it elided at the right to the
 * width it gets; the full text also goes to the tool tip and the accessible name. It asks for the
 * full text's width but accepts zero, and elides again on each resize and font change.
 */
#include "Shared/Views/PageTitle.h"

#include "Shared/Views/PlainText.h"
#include "Shared/Views/TitleFont.h"

#include <QEvent>

namespace scrivo {

PageTitle::PageTitle(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(boldTitleFont(font(), 1.6));
    // Ignored horizontally, so the label takes whatever width the layout gives and elide fits the
    // text to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void PageTitle::setFullText(const QString &text)
{
    if (text == fullText_)
        return;
    fullText_ = text;
    setToolTip(plainToolTip(text));
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize PageTitle::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(fullText_) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

QSize PageTitle::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void PageTitle::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PageTitle::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void PageTitle::elide()
{
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideRight, contentsRect().width());
    if (shown != text())
        setText(shown);
}

} // namespace scrivo
