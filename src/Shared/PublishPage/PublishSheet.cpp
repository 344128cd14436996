#include "Shared/PublishPage/PublishSheet.h"

#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/RemoteImageLoader.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

PublishSheet::PublishSheet(ManagedObjectContext &context, const PlumewayDraftDetails &draftDetails, QWidget *parent,
                           Options options)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Publish"));

    auto *column = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    doneButton_ = new QPushButton(QStringLiteral("Done"), this);
    doneButton_->setAutoDefault(false);
    row->addWidget(doneButton_);
    column->addLayout(row);
    page_ = new PublishSettingsPageView(
        context, draftDetails, options.imageLoader ? options.imageLoader : RemoteImageLoader::shared(),
        options.mainScheduler, this);
    column->addWidget(page_, 1);

    // The whole form when the screen has room for it; a shorter window that
    // scrolls when it has not.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    QSize wanted = PublishSettingsPageView::minimumContentSize + QSize(4 * margin, doneButton_->sizeHint().height() + 4 * margin);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        wanted = wanted.boundedTo(screen->availableSize() - QSize(0, 2 * margin));
    resize(wanted);

    connect(doneButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto *content = page_->content();
    connect(content, &PublishSettingsPageViewContent::closeRequested, this, &QDialog::accept);
    connect(content, &PublishSettingsPageViewContent::published, this,
            [this](const PlumewayDraftDetails &details, bool) { emit postChanged(details); });
    connect(content, &PublishSettingsPageViewContent::unscheduled, this, &PublishSheet::postChanged);
}

} // namespace scrivo
