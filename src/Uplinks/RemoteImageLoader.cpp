/*
 * Loads remote pictures through an on-disk cache. load refuses any address that is not plain
 * https, then on the image scheduler tries the cache file named after the address; on a miss it
 * sends one size-capped, time-limited request and decodes the body back on that scheduler. decode
 * is the one gate for both cache files and downloads, so both pass the same limits before anything
 * is cached or emitted.
 */
#include "Uplinks/RemoteImageLoader.h"

#include "Reactive/ProcessScheduler.h"
#include "Uplinks/Transport/HttpTransport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace scrivo {

namespace {

PlatformError imageError(const std::string &description)
{
    return PlatformError{"image", 0, description};
}

rx::SchedulerPtr imageScheduler()
{
    // A single scheduler for every loader, made on first use; cache reads, decoding and cache
    // writes all run on it.
    static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("remote-images");
    return scheduler;
}

bool isFetchable(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

std::optional<QImage> readCache(const QString &path, QSize pixelSize, const RemoteImageLoader::Limits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only our own small copies belong here; anything large is not one.
    if (file.size() > qint64(limits.maxDownloadBytes))
        return std::nullopt;
    return RemoteImageLoader::decode(file.readAll(), pixelSize, limits);
}

void writeCache(const QString &directory, const QString &path, const QImage &image)
{
    if (!QDir().mkpath(directory))
        return;
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the cache file only on commit, so a failed
    // save never leaves a half-written PNG under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A cache that cannot be written only costs a download next time.
    if (image.save(&file, "PNG"))
        file.commit();
    else
        file.cancelWriting();
}

} // namespace

RemoteImageLoader::RemoteImageLoader(QString cacheDirectory, Limits limits)
    : directory_(std::move(cacheDirectory)), limits_(limits)
{
}

QString RemoteImageLoader::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/lead-images");
}

std::shared_ptr<RemoteImageLoader> RemoteImageLoader::shared()
{
    static const auto loader = std::make_shared<RemoteImageLoader>();
    return loader;
}

QString RemoteImageLoader::cacheFilePath(const QString &url) const
{
    // Hashes the text as given, not the parsed address, so two spellings of one address use two
    // files; each name is 64 hex digits plus ".png".
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return directory_ + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".png");
}

std::optional<QImage> RemoteImageLoader::decode(const QByteArray &bytes, QSize pixelSize, const Limits &limits)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read from the header before any pixel is decoded; a
    // picture that does not say how large it is is not decoded at all.
    const QSize size = reader.size();
    // The pixel count is taken in 64 bits; 8000 × 6000 = 48,000,000 is refused by maxPixels even
    // though each side is under maxSide.
    if (!size.isValid() || size.isEmpty() || size.width() > limits.maxSide || size.height() > limits.maxSide
        || qint64(size.width()) * size.height() > limits.maxPixels)
        return std::nullopt;
    // A 4000 × 3000 picture fitted into 400 × 400 becomes 400 × 300; a 300 × 200 one keeps its
    // size, since shrink is false and nothing is enlarged.
    const QSize fitted = size.scaled(pixelSize, Qt::KeepAspectRatio);
    const bool shrink = pixelSize.isValid() && !pixelSize.isEmpty()
        && (size.width() > pixelSize.width() || size.height() > pixelSize.height());
    if (shrink)
        reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The reader may not honour the scaled size, so the result is scaled again whenever it did not
    // come out at the fitted size.
    if (shrink && image.size() != fitted)
        image = image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

rx::Single<QImage> RemoteImageLoader::load(const QString &url, QSize pixelSize) const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!isFetchable(parsed))
        return rx::Single<QImage>::failure(imageError("Only https pictures are loaded."));
    // Copies of the members, so the work scheduled below uses nothing of the loader once load has
    // returned.
    const QString directory = directory_;
    const QString path = cacheFilePath(url);
    const Limits limits = limits_;

    HttpRequest request;
    request.url = parsed.toString(QUrl::FullyEncoded).toStdString();
    request.setHeader("Accept", "image/*");
    request.followRedirects = true;
    request.maxBodyBytes = limits.maxDownloadBytes;
    request.totalTimeLimit = limits.timeLimit;

    return rx::Single<QImage>::create([=](rx::Emitter<QImage> emitter) {
               // The cache name holds no size, so a later call with a larger pixelSize gets the
               // smaller copy saved by the first download.
               if (auto cached = readCache(path, pixelSize, limits)) {
                   emitter.success(std::move(*cached));
                   return;
               }
               QFile::remove(path); // unreadable: fetched again and replaced
               HttpTransport::send(request).subscribe(
                   [=](HttpResponse response) {
                       // Decoding stays off the network thread.
                       const long status = response.status;
                       imageScheduler()->schedule([=, body = std::move(response.body)] {
                           // Any status outside 200–299 fails, e.g. "The picture could not be
                           // loaded (404).", with redirects left to the transport through
                           // followRedirects.
                           if (status < 200 || status > 299) {
                               emitter.error(imageError("The picture could not be loaded ("
                                                        + std::to_string(status) + ")."));
                               return;
                           }
                           auto image = decode(QByteArray::fromStdString(body), pixelSize, limits);
                           if (!image) {
                               emitter.error(imageError("The answer is not a picture that can be shown."));
                               return;
                           }
                           writeCache(directory, path, *image);
                           emitter.success(std::move(*image));
                       });
                   },
                   [emitter](Error error) { emitter.error(std::move(error)); });
           })
        .subscribeOn(imageScheduler());
}

} // namespace scrivo
