#pragma once

#include "Reactive/Scheduler.h"
#include "Reactive/Single.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace scrivo {

// How much of a remote picture is taken at the most.
struct RemoteImageLimits {
    std::size_t maxDownloadBytes = 20 * 1024 * 1024;
    int maxSide = 16384;
    qint64 maxPixels = 40'000'000;
    // For the whole download: a host that trickles a byte now and then would
    // otherwise hold the request for days.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
};

// Fetches a picture whose address came from the service (a post's lead image)
// and keeps a small copy in a disk cache, so that it is shown again without a
// request. The address is outside input, so: https only, no cookie or other
// credential, a cap on the bytes downloaded and on the size of the decoded
// picture, and cache files named by the SHA-256 of the address (never by the
// address itself). A cache file that does not decode counts as absent.
//
// Decoding, resizing and the cache's file work run on a background thread of
// their own; the result arrives there too (the caller moves it).
class RemoteImageLoader {
public:
    using Limits = RemoteImageLimits;

    explicit RemoteImageLoader(QString cacheDirectory = defaultCacheDirectory(), Limits limits = {});

    // "<XDG cache folder>/lead-images".
    static QString defaultCacheDirectory();
    // The loader the program's views share.
    static std::shared_ptr<RemoteImageLoader> shared();

    // The picture at `url`, fitted into `pixelSize` (aspect ratio kept, never
    // enlarged): from the cache when it holds it, else downloaded and cached.
    // Fails for an address that is not https, a failing answer, too many
    // bytes, and data that is not a picture of acceptable size.
    rx::Single<QImage> load(const QString &url, QSize pixelSize) const;

    QString cacheFilePath(const QString &url) const;

    // Reads a picture from `bytes` within `limits`, fitted into `pixelSize`.
    static std::optional<QImage> decode(const QByteArray &bytes, QSize pixelSize, const Limits &limits);

private:
    QString directory_;
    Limits limits_;
};

} // namespace scrivo
