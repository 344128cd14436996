#pragma once

#include "Reactive/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace scrivo {

class ManagedObjectContext;

// Uploads the PNG files the author picks: the file is read and encoded as a
// PNG data URL away from the main thread, sent to the service with the
// logged-in account's session, and the address the service stores the image
// under is handed back on the main thread.
//
// Nothing is sent without a stored account. Failures are not shown: a file
// that is no image is dropped silently; a failed upload prints its error and
// "image upload error" and changes nothing. An upload under way runs to its
// end whatever happens to the store.
class CrossPlatformImagePickerStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pickerVisible READ pickerVisible WRITE setPickerVisible NOTIFY pickerVisibleChanged)
public:
    using Uploaded = std::function<void(const QString &url)>;

    explicit CrossPlatformImagePickerStore(ManagedObjectContext &context, QObject *parent = nullptr,
                                           rx::SchedulerPtr main = nullptr);

    // True while the file chooser is open.
    bool pickerVisible() const { return pickerVisible_; }
    void setPickerVisible(bool visible);

    void upload(const QString &path, Uploaded uploaded);

    // The queue image files are read and encoded on; made on first use.
    static rx::SchedulerPtr imageScheduler();

signals:
    void pickerVisibleChanged(bool visible);

private:
    QPointer<ManagedObjectContext> context_;
    rx::SchedulerPtr main_;
    bool pickerVisible_ = false;
};

} // namespace scrivo
