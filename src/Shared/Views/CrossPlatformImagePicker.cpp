/*
 * A tool button that opens a PNG file chooser and has its store upload the chosen file, emitting
 * imageURLChanged with the address. pickAndUpload keeps the chooser's open state in the store, so
 * a click while it is open does nothing. Upload failures show as a warning box over the window.
 */
#include "Shared/Views/CrossPlatformImagePicker.h"

#include "Platform/FileChooser.h"
#include "Shared/Views/PlainMessageBox.h"
#include "Shared/Views/Symbols.h"

namespace scrivo {

CrossPlatformImagePicker::CrossPlatformImagePicker(CurrentAccount &currentAccount, const char *symbol,
                                                   const QString &label, QWidget *parent)
    : QToolButton(parent), store_(new CrossPlatformImagePickerStore(currentAccount, this))
{
    setIcon(symbolIcon(symbol));
    if (label.isEmpty()) {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        setText(label);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    connect(this, &QToolButton::clicked, this, &CrossPlatformImagePicker::pick);
    // The author has just picked the file and waits for it: say why nothing came.
    connect(store_, &CrossPlatformImagePickerStore::uploadFailed, this,
            [this](const QString &message) { plainMessageBox(window(), QMessageBox::Warning, message)->open(); });
}

void CrossPlatformImagePicker::pick()
{
    // The button may be destroyed before the upload answers; the guard drops the signal then.
    QPointer<CrossPlatformImagePicker> self = this;
    pickAndUpload(this, store_, [self](const QString &url) {
        if (self)
            emit self->imageURLChanged(url);
    });
}

void CrossPlatformImagePicker::pickAndUpload(QWidget *parent, CrossPlatformImagePickerStore *store,
                                             CrossPlatformImagePickerStore::Uploaded uploaded)
{
    if (!store || store->pickerVisible())
        return;
    store->setPickerVisible(true);
    QPointer<CrossPlatformImagePickerStore> guarded = store;
    platform::choosePngFile(parent, [guarded, uploaded = std::move(uploaded)](std::optional<QString> path) {
        // A store destroyed while the chooser was open drops the answer; a cancelled chooser, with
        // no path, only clears the flag.
        if (!guarded)
            return;
        guarded->setPickerVisible(false);
        if (path)
            guarded->upload(*path, uploaded);
    });
}

} // namespace scrivo
