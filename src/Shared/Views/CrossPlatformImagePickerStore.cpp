#include "Shared/Views/CrossPlatformImagePickerStore.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"
#include "Reactive/MainScheduler.h"
#include "Reactive/Single.h"
#include "Uplinks/ImageUpload.h"
#include "Uplinks/PngDataUrl.h"
#include "Uplinks/Transport/ProcessScheduler.h"

#include <QImage>

#include <iostream>
#include <optional>
#include <string>

namespace scrivo {

CrossPlatformImagePickerStore::CrossPlatformImagePickerStore(ManagedObjectContext &context, QObject *parent,
                                                             rx::SchedulerPtr main)
    : QObject(parent), context_(&context), main_(main ? std::move(main) : rx::mainScheduler())
{
}

rx::SchedulerPtr CrossPlatformImagePickerStore::imageScheduler()
{
    static const rx::SchedulerPtr scheduler = makeProcessScheduler("image");
    return scheduler;
}

void CrossPlatformImagePickerStore::setPickerVisible(bool visible)
{
    if (pickerVisible_ == visible)
        return;
    pickerVisible_ = visible;
    emit pickerVisibleChanged(visible);
}

void CrossPlatformImagePickerStore::upload(const QString &path, Uploaded uploaded)
{
    // The account of this moment: the author may have logged in or out
    // since the editor opened.
    const auto account = context_ ? Account::fetchFirst(*context_) : nullptr;
    if (!account)
        return;
    using DataURL = std::optional<std::string>;
    const std::string sid = account->plumewaySid().value_or("");
    // A large picture takes a while to decode and encode: not on the main thread.
    rx::Single<DataURL>([path](rx::Emitter<DataURL> down) {
        const QImage image(path);
        if (image.isNull()) {
            down.success(std::nullopt);
            return;
        }
        std::cout << path.toStdString() << std::endl;
        down.success(pngDataURL(image));
    })
        .subscribeOn(imageScheduler())
        .flatMap([sid](DataURL dataURL) {
            if (!dataURL)
                return rx::Single<DataURL>::just(std::nullopt);
            return uploadImage(sid, std::move(*dataURL)).map([](std::string url) { return DataURL(std::move(url)); });
        })
        .observeOn(main_)
        .subscribe(
            [uploaded = std::move(uploaded)](DataURL url) {
                if (url && uploaded)
                    uploaded(QString::fromStdString(*url));
            },
            [](Error error) { std::cout << messageOf(error) << " image upload error" << std::endl; });
}

} // namespace scrivo
