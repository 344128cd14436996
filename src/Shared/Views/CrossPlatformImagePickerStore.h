#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <variant>

namespace scrivo {

class CurrentAccount;

// Uploads the PNG files the author picks: the file is read and encoded as a
// PNG data URL away from the main thread, sent to the service with the
// logged-in account's session, and the address the service stores the image
// under is handed back on the main thread.
//
// Nothing is sent without a stored account. A file that cannot be used (gone,
// unreadable, not a whole picture, too large) and an answer whose address
// must not go into a post are reported in words through uploadFailed, and so
// is a request that failed (it also prints its error and "image upload
// error"); nothing is inserted then. An upload under way runs to its end
// whatever happens to the store.
class CrossPlatformImagePickerStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pickerVisible READ pickerVisible WRITE setPickerVisible NOTIFY pickerVisibleChanged)
public:
    using Uploaded = std::function<void(const QString &url)>;

    explicit CrossPlatformImagePickerStore(CurrentAccount &currentAccount, QObject *parent = nullptr,
                                           rx::SchedulerPtr main = nullptr);

    // True while the file chooser is open.
    bool pickerVisible() const { return pickerVisible_; }
    void setPickerVisible(bool visible);

    void upload(const QString &path, Uploaded uploaded);

    // The queue image files are read and encoded on; made on first use.
    static rx::SchedulerPtr imageScheduler();

    // The longest image address taken from the service.
    static constexpr int maxAddressLength = 2048;
    // The address an upload was answered with, as it may go into a post: an
    // https address of sane length, fully encoded; else why not, in words.
    static std::variant<QString, QString> usableAddress(const std::string &answer);
    // Why an upload request failed, in the author's words.
    static QString failedRequestReason(const Error &error);

signals:
    void pickerVisibleChanged(bool visible);
    // "Could not upload image. " and the reason.
    void uploadFailed(const QString &message);

private:
    QPointer<CurrentAccount> currentAccount_;
    rx::SchedulerPtr main_;
    bool pickerVisible_ = false;
};

} // namespace scrivo
