/*
 * Creates the settings store as its own child, then the page over that store, and shows the page
 * edge to edge.
 */
#include "Shared/SettingsPage/SettingsPageView.h"

#include "Shared/SettingsPage/SettingsPage.h"
#include "Shared/SettingsPage/SettingsPageStore.h"

#include <QVBoxLayout>

namespace scrivo {

SettingsPageView::SettingsPageView(ManagedObjectContext &moc, QWidget *parent)
    : QWidget(parent)
    , store_(new SettingsPageStore(moc, this))
    , page_(new SettingsPage(*store_, this))
{
    setWindowTitle(page_->windowTitle());
    auto *layout = new QVBoxLayout(this);
    // No margins here; the page brings the style's padding.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
}

} // namespace scrivo
