/*
 * Wraps the write and sync calls so that a signal means another try and a failure comes back as an
 * errno value. Both public sync functions reach the system through one atomic pointer, loaded
 * afresh on each try.
 */
#include "core/PosixIo.h"

#include "core/PosixIoSeams.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

int posixIo_syncBySystem(int fd, bool folder)
{
    return folder ? ::fsync(fd) : ::fdatasync(fd);
}

std::atomic<int (*)(int, bool)> posixIo_sync{posixIo_syncBySystem};

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int writeAllTo(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n > 0) {
            // With 10 bytes asked and 4 taken, the next round writes 6 from data + 4.
            data += n;
            size -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that returns 0 sets no errno, and trying again could loop forever.
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

namespace {

int syncThrough(int fd, bool folder)
{
    int result = 0;
    while ((result = posixIo_sync.load()(fd, folder)) != 0 && errno == EINTR) {
    }
    return result == 0 ? 0 : errno;
}

} // namespace

int syncFileData(int fd)
{
    return syncThrough(fd, false);
}

int syncFolderOf(const QByteArray &name)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(name)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Held in a variable because close may overwrite errno.
    int reason = syncThrough(fd, true);
    ::close(fd);
    if (reason == EINVAL)
        reason = 0;
    return reason;
}
