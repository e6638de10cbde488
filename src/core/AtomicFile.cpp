#include "core/AtomicFile.h"

#include "core/FileAside.h"
#include "core/HeldFile.h"
#include "core/PosixIo.h"
#include "core/SameFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The owner and group of the file replaced go to its replacement where the program may give them
// (as root, say, rewriting another user's file, which that user's own programs then still write).
void keepOwner(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give that owner: the group alone, where it may.
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
}

QString notSyncedText(const QString &path, int reason)
{
    return QStringLiteral("\"%1\" was written, but the folder that names it could not be put on the disk: %2")
        .arg(path, systemText(reason));
}

// Why a save file could not be opened, in the system's words where it has them (a read-only file
// system, a folder or file the user may not write), as the other boxes say it.
QString whyNotWritable(const QString &name, bool replacing, const QString &saveFileSays)
{
    const QByteArray file = QFile::encodeName(name);
    if (replacing && ::access(file.constData(), W_OK) != 0)
        return systemText(errno);
    const QByteArray folder = QFile::encodeName(QFileInfo(name).absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return systemText(errno);
    return saveFileSays;
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error, bool *replaced)
{
    if (replaced)
        *replaced = false;
    auto fail = [&](const QString &what, const QString &reason) {
        if (error)
            *error = QStringLiteral("%1 \"%2\": %3").arg(what, path, reason);
        return false;
    };

    // The save file is handed the name the links lead to, resolved by the file system: it would
    // otherwise resolve them itself by their text, and ".." after a linked folder would lead it
    // to another file than the one the name shows.
    const std::optional<QString> finalName = placeNameLeadsTo(path);
    if (!finalName)
        return fail(QStringLiteral("Cannot open"), systemText(ELOOP));
    struct stat there {};
    const bool replacing = ::stat(QFile::encodeName(*finalName).constData(), &there) == 0;
    if (replacing && !S_ISREG(there.st_mode))
        return fail(QStringLiteral("Cannot open"), QStringLiteral("it is not a regular file"));
    // Room a deleted file still held would give back comes back before anything is written.
    letGoOfDeletedFiles();
    QSaveFile file(*finalName);
    // Never fall back to writing the target in place: that could leave it half-written.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered write that fails only when the buffer is flushed at commit (a
    // full disk, a file-size limit) is not reported, and the cut file would replace the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Cannot open"), whyNotWritable(*finalName, replacing, file.errorString()));
    if (replacing)
        keepOwner(file.handle(), there);
    if (file.write(data) != data.size()) {
        // A write cut short (a full disk) leaves no error on the file: the system says why.
        const int cause = errno;
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : systemText(cause);
        file.cancelWriting();
        return fail(QStringLiteral("Cannot write"), reason);
    }
    // The commit syncs the new file before it takes the name; the name itself is on the disk
    // once the folder it was given in is synced too.
    if (!file.commit())
        return fail(QStringLiteral("Cannot save"), file.errorString());
    if (replaced)
        *replaced = true;
    if (const int reason = syncFolderOf(QFile::encodeName(*finalName)); reason != 0) {
        if (error)
            *error = notSyncedText(path, reason);
        return false;
    }
    return true;
}

JudgedReplace replaceJudgedFile(const QString &path, const QByteArray &data, const FileId &judged)
{
    JudgedReplace out;
    auto fail = [&](const char *what, int reason) {
        out.error = QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), path, systemText(reason));
        return out;
    };
    const std::optional<QString> finalName = placeNameLeadsTo(path);
    if (!finalName)
        return fail("Cannot open", ELOOP);
    const QByteArray name = QFile::encodeName(*finalName);
    struct stat there {};
    if (::stat(name.constData(), &there) != 0 || fileIdOf(there) != judged) {
        out.judgedGone = true;
        return out;
    }
    letGoOfDeletedFiles();
    const std::optional<QByteArray> fresh = newOwnFileBeside(*finalName, "new");
    if (!fresh)
        return fail("Cannot open", errno);
    const int fd = ::open(fresh->constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int reason = fd < 0 ? errno : 0;
    if (fd >= 0) {
        (void)::fchmod(fd, there.st_mode & 07777);
        keepOwner(fd, there);
        reason = writeAllTo(fd, data);
        if (reason == 0)
            reason = syncFileData(fd);
        ::close(fd);
    }
    if (reason != 0) {
        ::unlink(fresh->constData());
        return fail("Cannot write", reason);
    }
    // The new file and the name exchange places; the file now beside the name is the one that
    // stood there, which must be the one judged.
    if (::renameat2(AT_FDCWD, fresh->constData(), AT_FDCWD, name.constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS) {
            ::unlink(fresh->constData());
            if (error == ENOENT) {
                out.judgedGone = true;
                return out;
            }
            return fail("Cannot save", error);
        }
        // A file system without the exchange: looked at once more right before the rename.
        if (::stat(name.constData(), &there) != 0 || fileIdOf(there) != judged) {
            ::unlink(fresh->constData());
            out.judgedGone = true;
            return out;
        }
        if (::rename(fresh->constData(), name.constData()) != 0) {
            const int renameError = errno;
            ::unlink(fresh->constData());
            return fail("Cannot save", renameError);
        }
    } else {
        struct stat left {};
        if (::lstat(fresh->constData(), &left) != 0 || fileIdOf(left) != judged) {
            // Another file came to the name meanwhile: it goes back, untouched.
            (void)::renameat2(AT_FDCWD, fresh->constData(), AT_FDCWD, name.constData(), RENAME_EXCHANGE);
            ::unlink(fresh->constData());
            out.judgedGone = true;
            return out;
        }
        ::unlink(fresh->constData());
    }
    out.replaced = true;
    if (const int syncReason = syncFolderOf(name); syncReason != 0)
        out.error = notSyncedText(path, syncReason);
    return out;
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
