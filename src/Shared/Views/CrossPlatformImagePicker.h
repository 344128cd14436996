#pragma once

#include "Shared/Views/CrossPlatformImagePickerStore.h"

#include <QToolButton>

namespace scrivo {

class CurrentAccount;

// A button that picks one PNG file and uploads it; `imageURLChanged` brings
// the uploaded image's address, once per upload. Shown as a symbol alone, or
// as a text with the symbol beside it.
class CrossPlatformImagePicker final : public QToolButton {
    Q_OBJECT
public:
    CrossPlatformImagePicker(CurrentAccount &currentAccount, const char *symbol, const QString &label = QString(),
                             QWidget *parent = nullptr);

    CrossPlatformImagePickerStore *store() const { return store_; }

    // What a click does: the file chooser, then the upload of the chosen file.
    void pick();
    // The same for any caller that shows its own button.
    static void pickAndUpload(QWidget *parent, CrossPlatformImagePickerStore *store,
                              CrossPlatformImagePickerStore::Uploaded uploaded);

signals:
    void imageURLChanged(const QString &url);

private:
    CrossPlatformImagePickerStore *store_;
};

} // namespace scrivo
