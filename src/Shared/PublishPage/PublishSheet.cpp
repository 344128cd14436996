#include "Shared/PublishPage/PublishSheet.h"

#include "Shared/PublishPage/PostEditor.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"

#include "Shared/Views/DoneButtonSheet.h"
#include "Shared/Views/ScreenFit.h"
#include "Uplinks/RemoteImageLoader.h"

#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace scrivo {

PublishSheet::PublishSheet(const SharedState &shared, const PlumewayDraftDetails &draftDetails, QWidget *parent,
                           Options options)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Publish"));
    const DoneButtonSheet parts = doneButtonSheet(*this);
    auto *column = parts.column;
    doneButton_ = parts.doneButton;
    page_ = new PublishSettingsPageView(
        shared, draftDetails, options.imageLoader ? options.imageLoader : RemoteImageLoader::shared(),
        options.mainScheduler, this);
    column->addWidget(page_, 1);

    connect(doneButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto *content = page_->content();
    connect(content, &PublishSettingsPageViewContent::closeRequested, this, &QDialog::accept);
    PublishSettingsPageStore *store = content->store().get();
    connect(store, &PublishSettingsPageStore::postChanged, this, &PublishSheet::postChanged);
    // A publish under way goes out as chosen at the click; the sheet stays
    // until it has, so the author sees how it ended.
    connect(store, &PublishSettingsPageStore::publishingDraftChanged, doneButton_,
            [done = doneButton_](bool publishing) { done->setEnabled(!publishing); });
    content->installEventFilter(this);
}

void PublishSheet::reject()
{
    if (page_->content()->store()->publishingDraft())
        return;
    QDialog::reject();
}

PublishSheet::PublishSheet(const SharedState &shared, const std::shared_ptr<PostEditor> &editor,
                           QWidget *parent, Options options)
    : PublishSheet(shared, editor->draftDetails(), parent, std::move(options))
{
    page_->content()->store()->setEditor(editor);
}

QSize PublishSheet::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    const QSize form = page_->content()->sizeHint().expandedTo(page_->content()->minimumSize());
    return {form.width() + margins.left() + margins.right(),
            margins.top() + doneButton_->sizeHint().height() + layout()->spacing() + form.height() + margins.bottom()};
}

void PublishSheet::showEvent(QShowEvent *event)
{
    fitToForm();
    QDialog::showEvent(event);
}

bool PublishSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The form changes its size after the sheet is shown (the lead image
    // arrives, the schedule's rows come and go): the sheet follows it, or the
    // form would be cut off, and a scroll bar would appear that it has no
    // room for.
    if (watched == page_->content() && event->type() == QEvent::LayoutRequest && isVisible())
        fitToForm();
    return QDialog::eventFilter(watched, event);
}

void PublishSheet::fitToForm()
{
    // On a screen too small for the whole form the sheet gets shorter and
    // the form scrolls up and down; it is widened by the scroll bar so that
    // the form keeps its width and needs no sideways scrolling.
    QSize wanted = sizeHint();
    QSize fitted = fitOnScreen(wanted, *this);
    if (fitted.height() < wanted.height()) {
        wanted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        fitted = fitOnScreen(wanted, *this);
    }
    resize(fitted);
}

} // namespace scrivo
