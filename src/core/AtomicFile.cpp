#include "core/AtomicFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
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

// Puts the file written through fd back as it was when this append's turn came: cut back to
// its length then, and gone again when the append made it (madeAt: the name it was made under)
// and nothing else went into it. What another append added before this one's turn stays.
// Only ever through fd, never by name (the name may lead to another file by now), and only ever
// shorter: a file another program shortened meanwhile is left as short as it is. Returns the
// errno of a step that failed, 0 otherwise.
int putBack(int fd, bool made, const QByteArray &madeAt, const struct stat &before, off_t lengthAtTurn)
{
    if (!S_ISREG(before.st_mode))
        return 0;   // a device or a pipe keeps nothing to cut back
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_size > lengthAtTurn && atomicFile_truncateForPutBack(fd, lengthAtTurn) != 0)
        return errno;
    // A file the append made goes again while it holds nothing, unless its name has been given
    // to another file since.
    if (!made || lengthAtTurn != 0 || ::fstat(fd, &now) != 0 || now.st_size != 0)
        return 0;
    if (namesFile(madeAt, before) && ::unlink(madeAt.constData()) != 0)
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

namespace {

struct OpenedForAppend {
    int fd = -1;
    bool made = false;   // this append made the file
    QByteArray madeAt;   // the name it was made under (the link's target for a link)
    struct stat file {};
};

// Opens the file a name leads to for appending, making it when it is not there. The error is
// the reason when it cannot be opened.
std::optional<OpenedForAppend> openForAppend(const QByteArray &name, int &error)
{
    OpenedForAppend out;
    // O_EXCL first: only a file this append made may be removed again. madeAt is the name the
    // file was made under (the link's target for a link to a file not there yet).
    out.fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd >= 0) {
        out.made = true;
        out.madeAt = name;
    } else if (errno == EEXIST) {
        out.fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // A link to a file that is not there yet: the file it names is made, and goes again
        // should the append fail.
        if (out.fd < 0 && errno == ENOENT) {
            out.fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (out.fd >= 0) {
                out.made = true;
                out.madeAt = resolvedName(name);
            }
        }
    }
    if (out.fd < 0) {
        error = errno;
        return std::nullopt;
    }
    if (::fstat(out.fd, &out.file) != 0) {
        error = errno;
        if (out.made && !out.madeAt.isEmpty())
            ::unlink(out.madeAt.constData());
        ::close(out.fd);
        return std::nullopt;
    }
    return out;
}

std::optional<FileAppendFailure> appendInTurn(const QString &path, OpenedForAppend &opened, const QByteArray &data)
{
    int fd = opened.fd;
    const struct stat &before = opened.file;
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
        restoreError = putBack(fd, opened.made, opened.madeAt, before, lengthBefore);
        ::close(fd);
    }
    if (restoreError != 0)
        failure.notPutBack = QStringLiteral("\"%1\" could not be put back as it was (%2): its end may hold part of "
                                            "what was being added.")
                                 .arg(path, systemText(restoreError));
    return failure;
}

} // namespace

void (*atomicFile_appendStep)(AtomicFileAppendStep step, const QString &path) = nullptr;

std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(path);
    // An append that waited for its turn may find its file gone from the name meanwhile (the
    // append before it made it, failed and removed it again): it opens the name anew, so that a
    // row reported appended is in the file the name leads to.
    for (int attempt = 0;; ++attempt) {
        int openError = 0;
        std::optional<OpenedForAppend> opened = openForAppend(name, openError);
        if (!opened)
            return FileAppendFailure{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemText(openError)), {}};
        if (atomicFile_appendStep)
            atomicFile_appendStep(AtomicFileAppendStep::Opened, path);
        std::optional<FileAppendFailure> result;
        {
            const FileTurns::Turn turn(fileTurns(), opened->file);
            if (S_ISREG(opened->file.st_mode) && !namesFile(name, opened->file) && attempt < 100) {
                ::close(opened->fd);
                continue;
            }
            if (atomicFile_appendStep)
                atomicFile_appendStep(AtomicFileAppendStep::InTurn, path);
            result = appendInTurn(path, *opened, data);
        }
        return result;
    }
}

int (*atomicFile_renameNoReplace)(const char *from, const char *to) = [](const char *from, const char *to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
};
int (*atomicFile_linkName)(const char *existing, const char *newName) = ::link;

namespace {

// "<stem>-N<suffix>" for "<stem><suffix>": the numbered names files are kept under.
struct NumberedNames {
    QString stem;
    QString suffix;
    explicit NumberedNames(const QString &path)
    {
        const QFileInfo info(path);
        suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
        stem = path.left(path.size() - suffix.size());
    }
    QString operator()(int n) const { return QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix); }
};

constexpr int kMostNumberedNames = 100000;

bool renameNoReplaceMissing(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Gives the file at `from` the name `to` without replacing anything there: 0, or the errno
// (EEXIST: `to` is taken). Where the system has no such rename, a link makes the second name
// (a link never replaces) and `from`, a name of the caller's own, goes.
int placeNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (atomicFile_renameNoReplace(from.constData(), to.constData()) == 0)
        return 0;
    if (!renameNoReplaceMissing(errno))
        return errno;
    if (atomicFile_linkName(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// A new empty file of the caller's own beside `path` ("<stem>-<what>-<pid>-<n><suffix>"), made
// with the permissions any new file gets here; its name, or nothing (errno says why).
std::optional<QByteArray> ownFileBeside(const QString &path, const char *what)
{
    static std::atomic<unsigned> made{0};
    const NumberedNames names(path);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray name = QFile::encodeName(names.stem) + '-' + what + '-' + QByteArray::number(::getpid())
                                + '-' + QByteArray::number(made++) + QFile::encodeName(names.suffix);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

} // namespace

std::optional<QString> setFileAside(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&](int reason) -> std::optional<QString> {
        if (error)
            *error = QStringLiteral("Cannot set \"%1\" aside: %2").arg(path, systemText(reason));
        return std::nullopt;
    };
    struct stat there {};
    if (::lstat(name.constData(), &there) != 0)
        return errno == ENOENT ? std::nullopt : fail(errno);
    // Only a file holds something to keep; anything else at the path stays where it is.
    if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        return std::nullopt;
    const NumberedNames numbered(path);
    int n = 1;
    for (; n < kMostNumberedNames; ++n) {
        // Never over a file already there: each one set aside keeps what it holds.
        if (atomicFile_renameNoReplace(name.constData(), QFile::encodeName(numbered(n)).constData()) == 0)
            return numbered(n);
        if (errno == ENOENT)
            return std::nullopt;   // gone meanwhile: nothing to set aside
        if (renameNoReplaceMissing(errno))
            break;
        if (errno != EEXIST)
            return fail(errno);
    }
    if (n == kMostNumberedNames)
        return fail(EEXIST);
    // No rename that keeps what is there: whatever is at the path now moves to a name of this
    // program's own first (it replaces only that empty file), so that nothing but what was moved
    // is ever touched, then takes the first free numbered name by a link.
    const std::optional<QByteArray> own = ownFileBeside(path, "aside");
    if (!own)
        return fail(errno);
    if (::rename(name.constData(), own->constData()) != 0) {
        const int reason = errno;
        ::unlink(own->constData());
        return reason == ENOENT ? std::nullopt : fail(reason);
    }
    for (n = 1; n < kMostNumberedNames; ++n) {
        if (atomicFile_linkName(own->constData(), QFile::encodeName(numbered(n)).constData()) == 0) {
            ::unlink(own->constData());
            return numbered(n);
        }
        if (errno != EEXIST)
            break;
    }
    // Kept under the name it was moved to.
    return QFile::decodeName(*own);
}

FallbackFile::FallbackFile(QString path) : path_(std::move(path)) {}

std::optional<FallbackFile::Written> FallbackFile::write(const QByteArray &data, QString *error)
{
    const auto fail = [&](const QString &what, int reason) -> std::optional<Written> {
        if (error)
            *error = QStringLiteral("%1 \"%2\": %3").arg(what, path_, systemText(reason));
        return std::nullopt;
    };
    // The new file is written whole under a name of its own first: a failed write leaves every
    // file as it was.
    const std::optional<QByteArray> temp = ownFileBeside(path_, "new");
    if (!temp)
        return fail(QStringLiteral("Cannot open"), errno);
    struct stat newFile {};
    {
        const int fd = ::open(temp->constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        int reason = fd < 0 ? errno : 0;
        const char *next = data.constData();
        qsizetype left = data.size();
        while (reason == 0 && left > 0) {
            const ssize_t n = ::write(fd, next, static_cast<std::size_t>(left));
            if (n > 0) {
                next += n;
                left -= n;
            } else if (!(n < 0 && errno == EINTR)) {
                reason = n < 0 ? errno : EIO;
            }
        }
        if (reason == 0 && ::fstat(fd, &newFile) != 0)
            reason = errno;
        if (fd >= 0 && ::close(fd) != 0 && reason == 0)
            reason = errno;
        if (reason != 0) {
            ::unlink(temp->constData());
            return fail(QStringLiteral("Cannot write"), reason);
        }
    }

    Written written;
    QString target = own_.isEmpty() ? path_ : own_;
    std::optional<QByteArray> ownBefore;   // this writer's last file, set aside to go once the new one is in
    const NumberedNames numbered(path_);
    int nextNumbered = 1;
    for (int attempt = 0; attempt < kMostNumberedNames; ++attempt) {
        const QByteArray targetName = QFile::encodeName(target);
        const int placed = placeNoReplace(*temp, targetName);
        if (placed == 0) {
            if (ownBefore) {
                struct stat old {};
                if (::lstat(ownBefore->constData(), &old) == 0 && old.st_dev == ownFile_.first && old.st_ino == ownFile_.second)
                    ::unlink(ownBefore->constData());
            }
            own_ = target;
            ownFile_ = {newFile.st_dev, newFile.st_ino};
            written.path = target;
            return written;
        }
        if (placed != EEXIST) {
            ::unlink(temp->constData());
            return fail(QStringLiteral("Cannot save"), placed);
        }
        struct stat there {};
        const bool mine = !own_.isEmpty() && ::lstat(targetName.constData(), &there) == 0
                          && there.st_dev == ownFile_.first && there.st_ino == ownFile_.second;
        if (!mine && target != path_) {
            // A numbered name another file has taken: the next one.
            target = numbered(nextNumbered++);
            continue;
        }
        QString asideError;
        const std::optional<QString> aside = setFileAside(target, &asideError);
        if (aside) {
            struct stat moved {};
            // What was moved is whatever was at the name by then: this writer's own file goes
            // once the new one is in; any other file is kept, and the box names where.
            if (mine && ::lstat(QFile::encodeName(*aside).constData(), &moved) == 0 && moved.st_dev == ownFile_.first
                && moved.st_ino == ownFile_.second)
                ownBefore = QFile::encodeName(*aside);
            else
                written.setAside << *aside;
            continue;
        }
        if (asideError.isEmpty()) {
            struct stat still {};
            if (::lstat(targetName.constData(), &still) != 0)
                continue;   // gone meanwhile
            // No file but a folder, say, holds the name: nothing can be written there.
            ::unlink(temp->constData());
            return fail(QStringLiteral("Cannot save"), S_ISDIR(still.st_mode) ? EISDIR : EEXIST);
        }
        // The file at the name cannot be set aside: it stays, and this writer's file takes the
        // next free numbered name instead.
        if (mine)
            ownBefore.reset();
        target = numbered(nextNumbered++);
    }
    ::unlink(temp->constData());
    return fail(QStringLiteral("Cannot save"), EEXIST);
}

namespace {

// Where a name leads, for a file that may not be there: its folder resolved (links and ".."
// as the system follows them), then the name, and a link at the name followed to where it
// points, however many there are in a row.
QString resolvedPath(const QString &path)
{
    QString name = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(name);
        const QByteArray folder = QFile::encodeName(info.absolutePath());
        const QByteArray realFolder = resolvedName(folder);
        const QString dir = realFolder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : QFile::decodeName(realFolder);
        const QString full = dir == QLatin1String("/") ? dir + info.fileName() : dir + QLatin1Char('/') + info.fileName();
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(full).constData(), target, sizeof target - 1);
        if (n <= 0)
            return full;
        const QString to = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(n)));
        name = QDir::isAbsolutePath(to) ? to : dir + QLatin1Char('/') + to;
    }
    return QDir::cleanPath(name);
}

} // namespace

bool namesSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat fileA {}, fileB {};
    if (::stat(QFile::encodeName(a).constData(), &fileA) == 0 && ::stat(QFile::encodeName(b).constData(), &fileB) == 0)
        return fileA.st_dev == fileB.st_dev && fileA.st_ino == fileB.st_ino;
    return resolvedPath(a) == resolvedPath(b);
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
