#include "core/AtomicFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <fcntl.h>
#include <stdio.h>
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
int (*atomicFile_truncateForPutBack)(int, off_t) = ::ftruncate;

namespace {

// Appends to one file (one device and inode, whatever name leads to it) take turns: two
// autosaves set to one file (a slip in a chooser) would otherwise interleave, and a failed
// append cutting the file back would take out what the other had added meanwhile. Appends to
// different files never wait for each other, so a slow file system holds up only its own file.
class FileTurns {
public:
    class Turn {
    public:
        Turn(FileTurns &turns, const struct stat &file) : turns_(turns), key_{file.st_dev, file.st_ino}
        {
            std::shared_ptr<std::mutex> mutex;
            {
                const std::lock_guard lock(turns_.mutex_);
                Entry &entry = turns_.files_[key_];
                if (!entry.mutex)
                    entry.mutex = std::make_shared<std::mutex>();
                ++entry.users;
                mutex = entry.mutex;
            }
            mutex_ = std::move(mutex);
            mutex_->lock();
        }
        ~Turn()
        {
            mutex_->unlock();
            const std::lock_guard lock(turns_.mutex_);
            const auto it = turns_.files_.find(key_);
            if (it != turns_.files_.end() && --it->second.users == 0)
                turns_.files_.erase(it);
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        FileTurns &turns_;
        std::pair<dev_t, ino_t> key_;
        std::shared_ptr<std::mutex> mutex_;
    };

private:
    struct Entry {
        std::shared_ptr<std::mutex> mutex;
        int users = 0;
    };
    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, Entry> files_;
};

FileTurns &fileTurns()
{
    static FileTurns turns;
    return turns;
}

bool namesFile(const QByteArray &name, const struct stat &file)
{
    struct stat named {};
    return ::stat(name.constData(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// Puts the file written through fd back as it was before the append: empty and gone again when
// the append made it (madeAt: the name it was made under), else cut back to its length before.
// Only ever through fd, never by name (the name may lead to another file by now), and only ever
// shorter: a file another program shortened meanwhile is left as short as it is. Returns the
// errno of a step that failed, 0 otherwise.
int putBack(int fd, const QByteArray &madeAt, const struct stat &before, off_t lengthBefore)
{
    if (!S_ISREG(before.st_mode))
        return 0;   // a device or a pipe keeps nothing to cut back
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    const bool created = !madeAt.isEmpty();
    const off_t length = created ? 0 : lengthBefore;
    if (now.st_size > length && atomicFile_truncateForPutBack(fd, length) != 0)
        return errno;
    // A file the append made goes again, unless its name has been given to another file since.
    if (created && namesFile(madeAt, before) && ::unlink(madeAt.constData()) != 0)
        return errno;
    return 0;
}

// The file a name leads to, through any links, made absolute; empty when it cannot be told.
QByteArray resolvedName(const QByteArray &name)
{
    char *resolved = ::realpath(name.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

} // namespace

std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL first: only a file this append made may be removed again. madeAt is the name the
    // file was made under (the link's target for a link to a file not there yet).
    QByteArray madeAt = name;
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        madeAt.clear();
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // A link to a file that is not there yet: the file it names is made, and goes again
        // should the append fail.
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0)
                madeAt = resolvedName(name);
        }
    }
    if (fd < 0)
        return FileAppendFailure{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemText(errno)), {}};

    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        if (!madeAt.isEmpty())
            ::unlink(madeAt.constData());
        ::close(fd);
        return FileAppendFailure{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemText(error)), {}};
    }
    const FileTurns::Turn turn(fileTurns(), before);
    // The length before this append, read once it is this append's turn.
    struct stat atTurn {};
    const off_t lengthBefore = ::fstat(fd, &atTurn) == 0 ? atTurn.st_size : before.st_size;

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
    // Why the file could not be put back, when it could not.
    int restoreError = 0;
    if (error == 0) {
        // A close may still fail once the bytes went in (a network file system writes them out
        // then): a second descriptor keeps the file that was written, to cut it back through.
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int keptError = kept < 0 ? errno : 0;
        if (atomicFile_closeForAppend(fd) == 0) {
            if (kept >= 0)
                ::close(kept);
            return std::nullopt;
        }
        error = errno;
        fd = kept;
        // Without the second descriptor the file cannot be reached to cut it back: the reason
        // is why it could not be kept.
        if (kept < 0)
            restoreError = keptError;
    }

    // Put the file back as it was: what went in of these bytes would stay as a torn record,
    // and whatever is appended next would follow it.
    FileAppendFailure failure{QStringLiteral("Cannot write \"%1\": %2").arg(path, systemText(error)), {}};
    if (fd >= 0) {
        restoreError = putBack(fd, madeAt, before, lengthBefore);
        ::close(fd);
    }
    if (restoreError != 0)
        failure.notPutBack = QStringLiteral("\"%1\" could not be put back as it was (%2): its end may hold part of "
                                            "what was being added.")
                                 .arg(path, systemText(restoreError));
    return failure;
}

std::optional<QString> setFileAside(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there {};
    if (::lstat(name.constData(), &there) != 0) {
        if (errno != ENOENT && error)
            *error = QStringLiteral("Cannot set \"%1\" aside: %2").arg(path, systemText(errno));
        return std::nullopt;
    }
    // Only a file holds something to keep; anything else at the path stays where it is.
    if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        return std::nullopt;
    const QFileInfo info(path);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    const QString stem = path.left(path.size() - suffix.size());
    for (int n = 1; n < 100000; ++n) {
        const QString aside = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
        // Never over a file already there: each one set aside keeps what it holds.
        const QByteArray asideName = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, asideName.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        // A file system without that rename: a second name, then the first one goes.
        if ((errno == EINVAL || errno == ENOSYS) && ::link(name.constData(), asideName.constData()) == 0) {
            ::unlink(name.constData());
            return aside;
        }
        if (errno != EEXIST) {
            if (error)
                *error = QStringLiteral("Cannot set \"%1\" aside: %2").arg(path, systemText(errno));
            return std::nullopt;
        }
    }
    if (error)
        *error = QStringLiteral("Cannot set \"%1\" aside: %2").arg(path, systemText(EEXIST));
    return std::nullopt;
}

bool namesSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat fileA {}, fileB {};
    if (::stat(QFile::encodeName(a).constData(), &fileA) == 0 && ::stat(QFile::encodeName(b).constData(), &fileB) == 0)
        return fileA.st_dev == fileB.st_dev && fileA.st_ino == fileB.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
