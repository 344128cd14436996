/*
 * Builds the detail column's placeholder: a picture, a bold title and a subtitle, held between two
 * equal stretches so the group sits centred. The constructor lays the labels out once and render()
 * fills them from loggedIn_, so every change of state goes through render(). Logged in shows the
 * "my_documents" picture, a greeting and a visible subtitle; logged out shows "login", another
 * title and hides the subtitle.
 */
#include "Shared/App/NoPostSelected.h"

#include "Shared/Views/Symbols.h"
#include "Shared/Views/TitleFont.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

NoPostSelected::NoPostSelected(bool loggedIn, int maxGreetingImageSize, QWidget *parent)
    : QWidget(parent), loggedIn_(loggedIn), maxGreetingImageSize_(maxGreetingImageSize),
      picture_(new QLabel(this)), title_(new QLabel(this)), subtitle_(new QLabel(this))
{
    setToolTip(tr("Select a post to begin writing"));
    auto *layout = new QVBoxLayout(this);
    // The layout's top margin is used as the space above and below the title.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    layout->addStretch(1);
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("placeholderTitle"));
    title_->setFont(boldTitleFont(title_->font(), 1.8));
    title_->setContentsMargins(0, margin, 0, margin);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setObjectName(QStringLiteral("placeholderSubtitle"));
    layout->addWidget(subtitle_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    render();
}

void NoPostSelected::setLoggedIn(bool loggedIn)
{
    // An unchanged value returns early, so the picture is not loaded again.
    if (loggedIn_ == loggedIn)
        return;
    loggedIn_ = loggedIn;
    render();
}

QString NoPostSelected::titleText() const { return title_->text(); }
// While hidden (logged out) the subtitle reads as empty, whatever the label holds.
QString NoPostSelected::subtitleText() const { return subtitle_->isHidden() ? QString() : subtitle_->text(); }

void NoPostSelected::render()
{
    pictureName_ = loggedIn_ ? QStringLiteral("my_documents") : QStringLiteral("login");
    // The picture is asked for as a square of maxGreetingImageSize_ on each side, at the widget's
    // device pixel ratio.
    picture_->setPixmap(picture(pictureName_.toStdString(), QSize(maxGreetingImageSize_, maxGreetingImageSize_),
                                devicePixelRatioF()));
    title_->setText(loggedIn_ ? tr("Ready when you are.") : tr("Log in to continue"));
    subtitle_->setText(loggedIn_ ? tr("Select a post to begin writing.") : QString());
    subtitle_->setHidden(!loggedIn_);
    // The logged-in stack carries a margin at its bottom; the other does not.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
    layout()->setContentsMargins(0, 0, 0, loggedIn_ ? margin : 0);
}

} // namespace scrivo
