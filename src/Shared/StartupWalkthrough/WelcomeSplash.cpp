/*
 * Lays out the welcome page as a column: the picture, the bold title, the body text and a row with
 * the forward arrow pushed to the right. The picture takes three stretch units against the two
 * single stretches around the body, so it gets most of the spare height. The arrow runs the `next`
 * callback it is given, and its font is enlarged so that its size hint grows with it.
 */
#include "Shared/StartupWalkthrough/WelcomeSplash.h"

#include "Shared/StartupWalkthrough/NavigationArrow.h"
#include "Shared/Views/Symbols.h"
#include "Shared/Views/TitleFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace scrivo {

namespace {

// The "hello" picture, scaled to fit the space it is given with its aspect
// ratio kept; rendered again at each size so it stays sharp.
class HelloPicture : public QWidget {
public:
    explicit HelloPicture(QWidget *parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(tr("Welcome"));
    }

    QSize sizeHint() const override { return {300, 300}; }
    QSize minimumSizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The picture is asked for at the widget's size and pixel ratio; when none comes back,
        // nothing is drawn.
        const QPixmap image = picture("hello", size(), devicePixelRatioF());
        if (image.isNull())
            return;
        const QSize shown = image.deviceIndependentSize().toSize();
        QPainter painter(this);
        // The image may be smaller than the widget on one axis, so it is centred by halving the
        // leftover; for example, 300 wide in a 400 wide widget starts at x 50.
        painter.drawPixmap(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), image);
    }
};

QLabel *textLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so the strings are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

WelcomeSplash::WelcomeSplash(std::function<void()> next, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->addWidget(new HelloPicture(this), 3);
    auto *title = textLabel(QStringLiteral("Welcome to Scrivo for Plumeway."), this);
    title->setFont(boldTitleFont(title->font(), 2.0));
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    column->addStretch(1);
    auto *body = textLabel(QStringLiteral("Scrivo for Plumeway is a beautiful, native Markdown editor for "
                                          "Plumeway. If you've never used Markdown, you'll love it."),
                           this);
    QFont bodyFont = body->font();
    bodyFont.setPointSizeF(bodyFont.pointSizeF() * 1.15);
    body->setFont(bodyFont);
    body->setObjectName(QStringLiteral("body"));
    body->setContentsMargins(0, 12, 0, 12);
    column->addWidget(body);
    column->addStretch(1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    arrow_ = new NavigationArrow(std::move(next), true, this);
    QFont arrowFont = arrow_->font();
    // The arrow's size hint is twice its font's line height, so doubling the font doubles the
    // arrow as well.
    arrowFont.setPointSizeF(arrowFont.pointSizeF() * 2.0);
    arrow_->setFont(arrowFont);
    row->addWidget(arrow_, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

} // namespace scrivo
