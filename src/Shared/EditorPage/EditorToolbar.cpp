/*
 * Builds the editor's toolbar and wires it up. The publish and settings buttons only re-emit their
 * clicks as signals, and the image picker's uploaded URL comes out as imageSet. The save indicator
 * is refreshed from the store whenever its draft details or save status change.
 */
#include "Shared/EditorPage/EditorToolbar.h"

#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/SaveIndicatorView.h"
#include "Shared/Views/CrossPlatformImagePicker.h"
#include "Shared/Views/Symbols.h"

#include <QToolButton>

namespace scrivo {

namespace {

// The text is also the accessible name, so a button shown as an icon only still has a name for
// assistive tools.
QToolButton *toolButton(const char *symbol, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setText(text);
    button->setAccessibleName(text);
    return button;
}

} // namespace

EditorToolbar::EditorToolbar(std::shared_ptr<EditorPageStore> store, CurrentAccount &currentAccount, QWidget *parent)
    : QToolBar(parent), store_(std::move(store)), publish_(toolButton("envelope", tr("Publish"), this)),
      settings_(toolButton("gear", tr("Post Settings"), this)),
      inserter_(new CrossPlatformImagePicker(currentAccount, "camera.on.rectangle", QString(), this)),
      indicator_(new SaveIndicatorView(this))
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The expanding spacer takes all free width before the items, which keeps them at the trailing
    // end of the row.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    publish_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addWidget(publish_);
    settings_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settings_->setToolTip(tr("Post Settings"));
    addWidget(settings_);
    inserter_->setAccessibleName(tr("Insert Image"));
    inserter_->setToolTip(tr("Insert Image"));
    addWidget(inserter_);
    addWidget(indicator_);

    connect(publish_, &QToolButton::clicked, this, &EditorToolbar::publishClicked);
    connect(settings_, &QToolButton::clicked, this, &EditorToolbar::settingsClicked);
    connect(inserter_, &CrossPlatformImagePicker::imageURLChanged, this, &EditorToolbar::imageSet);
    connect(store_.get(), &EditorPageStore::draftDetailsChanged, this, &EditorToolbar::showSaveState);
    connect(store_.get(), &EditorPageStore::saveStatusChanged, this, &EditorToolbar::showSaveState);
    // The indicator is filled once here, so it shows the store's state before either signal fires.
    showSaveState();
}

void EditorToolbar::showSaveState()
{
    // Both values are read fresh from the store on each call, so either signal updates the whole
    // indicator.
    indicator_->setDraftUpdatedAt(QString::fromStdString(store_->draftDetails().draftUpdatedAt));
    indicator_->setSaveStatus(store_->saveStatus());
}

} // namespace scrivo
