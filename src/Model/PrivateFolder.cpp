#include "Model/PrivateFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scrivo {

namespace {

PlatformError folderError(const char *what, const QString &path, int code)
{
    return PlatformError{"posix", code, std::string(what) + " " + path.toStdString() + ": " + std::strerror(code)};
}

} // namespace

std::optional<PlatformError> makePrivateFolder(const QString &path)
{
    // mkdir itself, for its reason when it fails (QDir only says that it did).
    const QByteArray native = QFile::encodeName(path);
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return folderError("Cannot create the data folder", path, errno);
        if (slash < 0)
            break;
    }
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return folderError("Cannot create the data folder", path, errno);
    if (!S_ISDIR(info.st_mode))
        return folderError("Cannot create the data folder", path, ENOTDIR);
    // Only the folder itself: parents such as ~/.local/share are the user's.
    // Left alone when already private, which a read-only file system allows.
    // Others lose their access; the owner's is left as it is, so a folder
    // its owner made read-only stays read-only.
    // On a read-only file system that change cannot be made either, and what
    // stands in the way is that nothing can be written there at all.
    const mode_t ownerOnly = info.st_mode & 0700;
    if ((info.st_mode & 07777) != ownerOnly && ::chmod(native.constData(), ownerOnly) != 0)
        return folderError(errno == EROFS ? "Cannot write in the data folder" : "Cannot protect the data folder", path,
                           errno);
    // A folder that exists but takes no new file (read-only, or a read-only
    // file system) would let the store open and then fail at its first write.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return folderError("Cannot write in the data folder", path, errno);
    return std::nullopt;
}

std::optional<PlatformError> makePrivateFile(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return PlatformError{"posix", errno, "Cannot open the file " + fileName.toStdString() + ": " + std::strerror(errno)};
    const int chmodResult = ::fchmod(fd, 0600);
    const int savedErrno = errno;
    ::close(fd);
    if (chmodResult != 0)
        return PlatformError{"posix", savedErrno,
                             "Cannot protect the file " + fileName.toStdString() + ": " + std::strerror(savedErrno)};
    return std::nullopt;
}

} // namespace scrivo
