#include "core/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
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


std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data)
{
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
        ::close(fd);
        if (created)
            ::unlink(name.constData());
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
        if (::close(fd) == 0)
            return std::nullopt;
        error = errno;
        fd = -1;
    }

    // Put the file back as it was: what went in of these bytes would stay as a torn record,
    // and whatever is appended next would follow it.
    FileAppendFailure failure{QStringLiteral("Cannot write \"%1\": %2").arg(path, systemText(error)), {}};
    int restoreError = 0;
    if (created) {
        if (fd >= 0)
            ::close(fd);
        if (::unlink(name.constData()) != 0)
            restoreError = errno;
    } else if (S_ISREG(before.st_mode)) {
        if (fd < 0)
            fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        struct stat after {};
        if (fd < 0)
            restoreError = errno;
        else if (::fstat(fd, &after) != 0 || after.st_size != before.st_size)
            restoreError = ::ftruncate(fd, before.st_size) == 0 ? 0 : errno;
        if (fd >= 0)
            ::close(fd);
    } else if (fd >= 0) {
        ::close(fd);   // a device or a pipe keeps nothing to cut back
    }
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
