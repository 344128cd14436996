/*
 * Turns a picked file into an uploaded image address. upload runs prepare on the image scheduler,
 * which gives a PNG data URL or a reason the file cannot be used. It then sends the data URL with
 * the current account's session and checks the returned address on main_ with usableAddress before
 * calling uploaded. A failure from the file, the answer or the request reaches uploadFailed after
 * uploadFailedPrefix.
 */
#include "Shared/Views/CrossPlatformImagePickerStore.h"

#include "Model/Account.h"
#include "Reactive/MainScheduler.h"
#include "Reactive/ProcessScheduler.h"
#include "Reactive/Single.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/RequestFailureWords.h"
#include "Uplinks/ImageUpload.h"
#include "Uplinks/PngDataUrl.h"
#include "Uplinks/Transport/ServiceCall.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

#include <iostream>
#include <optional>
#include <string>

namespace scrivo {

CrossPlatformImagePickerStore::CrossPlatformImagePickerStore(CurrentAccount &currentAccount, QObject *parent,
                                                             rx::SchedulerPtr main)
    : QObject(parent), currentAccount_(&currentAccount), main_(main ? std::move(main) : rx::mainScheduler())
{
}

rx::SchedulerPtr CrossPlatformImagePickerStore::imageScheduler()
{
    // A function-local static: the queue is made on the first call and then shared by all stores.
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("image");
    return scheduler;
}

void CrossPlatformImagePickerStore::setPickerVisible(bool visible)
{
    if (pickerVisible_ == visible)
        return;
    pickerVisible_ = visible;
    emit pickerVisibleChanged(visible);
}

namespace {

const QString uploadFailedPrefix = QStringLiteral("Could not upload image. ");

// The picked file as a PNG data URL, or why it cannot be used.
struct Prepared {
    std::string dataURL;
    QString problem;
};

Prepared prepare(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return {{}, QStringLiteral("The file could not be read.")};
    QImageReader reader(path);
    // Qt's own bound on the pictures it reads, told apart from a broken file.
    const QSize size = reader.size();
    // allocationLimit is in megabytes, so it is shifted by 20 into bytes and set against 4 bytes
    // per pixel: with a 256 MB limit, 10000 by 8000 needs 320,000,000 bytes, above 268,435,456,
    // and is refused. An invalid size falls through to the decode.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(QImageReader::allocationLimit()) << 20)
        return {{}, QStringLiteral("The picture is too large to upload.")};
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // Not found and device errors mean the file itself could not be read; any other read error
        // means its content is not a usable picture.
        if (reader.error() == QImageReader::FileNotFoundError || reader.error() == QImageReader::DeviceError)
            return {{}, QStringLiteral("The file could not be read.")};
        return {{}, QStringLiteral("The file is not a whole picture that can be used.")};
    }
    std::cout << path.toStdString() << std::endl;
    auto base64 = base64PNG(image);
    if (!base64)
        return {{}, QStringLiteral("The picture is too large to upload.")};
    return {pngDataURLPrefix + *base64, {}};
}

} // namespace

QString CrossPlatformImagePickerStore::failedRequestReason(const Error &error)
{
    const QString detail = QString::fromStdString(messageOf(error));
    // A platform error means no answer came, worded as no connection; status 500 and above is a
    // service failure; any other status, such as 413, a refusal naming the code; anything else
    // keeps its own message.
    if (std::holds_alternative<PlatformError>(error))
        return RequestFailureWords::noConnection(detail);
    if (const auto status = httpStatusOf(error)) {
        if (*status >= 500)
            return RequestFailureWords::serviceFailed(*status);
        return QStringLiteral("The service refused the picture (%1).").arg(*status);
    }
    return detail;
}

std::variant<QString, QString> CrossPlatformImagePickerStore::usableAddress(const std::string &answer)
{
    // The length is checked on the raw bytes before parsing, so an answer over 2048 bytes is never
    // parsed.
    if (answer.size() > std::size_t(maxAddressLength))
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("The service answered with an address that is too long."));
    const QUrl url(QString::fromStdString(answer), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::variant<QString, QString>(
            std::in_place_index<1>, QStringLiteral("The service answered with an address that is not a secure web address."));
    return std::variant<QString, QString>(std::in_place_index<0>, url.toString(QUrl::FullyEncoded));
}

void CrossPlatformImagePickerStore::upload(const QString &path, Uploaded uploaded)
{
    // The account of this moment: the author may have logged in or out
    // since the editor opened.
    const auto account = currentAccount_ ? currentAccount_->account() : nullptr;
    // With no stored account nothing is sent and no failure is reported.
    if (!account)
        return;
    using Answer = std::variant<std::string, QString>; // the address, or why the file cannot be used
    const std::string sid = account->plumewaySid().value_or("");
    // The subscription holds only this guarded pointer, so the upload runs on after the store is
    // destroyed and its signals are dropped then.
    QPointer<CrossPlatformImagePickerStore> self = this;
    // A large picture takes a while to decode and encode: not on the main thread.
    rx::Single<Prepared>([path](rx::Emitter<Prepared> down) { down.success(prepare(path)); })
        .subscribeOn(imageScheduler())
        .flatMap([sid](Prepared prepared) {
            if (!prepared.problem.isEmpty())
                return rx::Single<Answer>::just(Answer(std::in_place_index<1>, prepared.problem));
            return uploadImage(sid, std::move(prepared.dataURL)).map([](std::string url) {
                return Answer(std::in_place_index<0>, std::move(url));
            });
        })
        .observeOn(main_)
        .subscribe(
            [self, uploaded = std::move(uploaded)](Answer answer) {
                QString problem;
                if (auto *address = std::get_if<0>(&answer)) {
                    auto usable = usableAddress(*address);
                    if (auto *url = std::get_if<0>(&usable)) {
                        // Called without checking the store guard, so it runs even when the store
                        // is gone.
                        if (uploaded)
                            uploaded(*url);
                        return;
                    }
                    problem = std::get<1>(usable);
                } else {
                    problem = std::get<1>(answer);
                }
                if (self)
                    emit self->uploadFailed(uploadFailedPrefix + problem);
            },
            [self](Error error) {
                std::cout << messageOf(error) << " image upload error" << std::endl;
                if (self)
                    emit self->uploadFailed(uploadFailedPrefix + failedRequestReason(error));
            });
}

} // namespace scrivo
