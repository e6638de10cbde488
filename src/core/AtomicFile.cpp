#include "core/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    auto fail = [&](const QString &what, const QString &reason) {
        if (error)
            *error = QStringLiteral("%1 \"%2\": %3").arg(what, path, reason);
        return false;
    };

    QSaveFile file(path);
    // Never fall back to writing the target in place: that could leave it half-written.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered write that fails only when the buffer is flushed at commit (a
    // full disk, a file-size limit) is not reported, and the cut file would replace the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Cannot open"), file.errorString());
    if (file.write(data) != data.size()) {
        // A write cut short (a full disk) leaves no error on the file: the system says why.
        const int cause = errno;
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : systemText(cause);
        file.cancelWriting();
        return fail(QStringLiteral("Cannot write"), reason);
    }
    if (!file.commit())
        return fail(QStringLiteral("Cannot save"), file.errorString());
    return true;
}

QString FileAppendFailure::boxNote() const
{
    return notPutBack.isEmpty() ? QString() : QLatin1Char('\n') + notPutBack;
}

QString FileAppendFailure::text() const
{
    return reason + boxNote();
}


int (*atomicFile_closeForAppend)(int) = ::close;

namespace {

// The program's appends take turns: two autosaves set to one file (a slip in a chooser) would
// otherwise interleave, and a failed append cutting the file back would take out what the other
// had added meanwhile.
std::mutex appendTurn;

bool namesFile(const QByteArray &name, const struct stat &file)
{
    struct stat named {};
    return ::stat(name.constData(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// Puts the file written through fd back as it was before the append: empty and gone again when
// the append made it, else cut back to its length before. Only ever through fd, never by name
// (the name may lead to another file by now), and only ever shorter. Returns the errno of a step
// that failed, 0 otherwise.
int putBack(int fd, const QByteArray &name, const struct stat &before, bool created)
{
    if (fd < 0)
        return EBADF;
    if (!S_ISREG(before.st_mode))
        return 0;   // a device or a pipe keeps nothing to cut back
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    const off_t length = created ? 0 : before.st_size;
    if (now.st_size > length && ::ftruncate(fd, length) != 0)
        return errno;
    // A file the append made goes again, unless its name has been given to another file since.
    if (created && namesFile(name, before) && ::unlink(name.constData()) != 0)
        return errno;
    return 0;
}

} // namespace

std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data)
{
    const std::lock_guard turn(appendTurn);
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL first: only a file this append made may be removed again.
    bool created = true;
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // A link to a file that is not there yet: the file it names is made.
        if (fd < 0 && errno == ENOENT)
            fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return FileAppendFailure{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemText(errno)), {}};

    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        if (created)
            ::unlink(name.constData());
        ::close(fd);
        return FileAppendFailure{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemText(error)), {}};
    }

    const char *next = data.constData();
    qsizetype left = data.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, next, static_cast<std::size_t>(left));
        if (n > 0) {
            next += n;
            left -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : EIO;
            break;
        }
    }
    if (error == 0) {
        // A close may still fail once the bytes went in (a network file system writes them out
        // then): a second descriptor keeps the file that was written, to cut it back through.
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (atomicFile_closeForAppend(fd) == 0) {
            if (kept >= 0)
                ::close(kept);
            return std::nullopt;
        }
        error = errno;
        fd = kept;
    }

    // Put the file back as it was: what went in of these bytes would stay as a torn record,
    // and whatever is appended next would follow it.
    FileAppendFailure failure{QStringLiteral("Cannot write \"%1\": %2").arg(path, systemText(error)), {}};
    const int restoreError = putBack(fd, name, before, created);
    if (fd >= 0)
        ::close(fd);
    if (restoreError != 0)
        failure.notPutBack = QStringLiteral("\"%1\" could not be put back as it was (%2): its end may hold part of "
                                            "what was being added.")
                                 .arg(path, systemText(restoreError));
    return failure;
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
