#include "core/FallbackFile.h"

#include "core/FileAside.h"
#include "core/PosixIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FallbackFile::FallbackFile(QString path) : path_(std::move(path)) {}

namespace {

QString failureText(const char *what, const QString &path, int reason)
{
    return QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), path, systemText(reason));
}

// Writes data whole into the file open as fd, learns which file it is, and closes it. 0, or the
// errno of the step that failed (the close's too: a full disk may tell only there).
int writeWholeAndClose(int fd, const QByteArray &data, FileId &written)
{
    int reason = writeAllTo(fd, data);
    struct stat file {};
    if (reason == 0 && ::fstat(fd, &file) != 0)
        reason = errno;
    if (::close(fd) != 0 && reason == 0)
        reason = errno;
    if (reason == 0)
        written = fileIdOf(file);
    return reason;
}

} // namespace

int FallbackFile::place(const QByteArray &temp, const QString &target, const QByteArray &data, FileId &placed) const
{
    const QByteArray targetName = QFile::encodeName(target);
    const int moved = placeFileNoReplace(temp, targetName);
    if (moved == 0) {
        if (const std::optional<FileId> there = fileAtName(targetName))
            placed = *there;
        return 0;
    }
    if (!noPlacingWithoutReplace(moved))
        return moved;
    // A file system that can give no file a second name without replacing (neither the rename
    // that keeps what is there nor hard links): the new file is written at its name itself, made
    // there by this write alone (O_EXCL), and goes again should the write fail.
    const int fd = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;   // nothing made, nothing to remove
    if (const int reason = writeWholeAndClose(fd, data, placed); reason != 0) {
        ::unlink(targetName.constData());
        return reason;
    }
    ::unlink(temp.constData());
    return 0;
}

std::optional<QString> FallbackFile::findOwn() const
{
    if (fileAtName(QFile::encodeName(own_)) == ownFile_)
        return own_;
    // Set aside by another writer's first write: under a numbered name of the fall-back file.
    const QFileInfo info(path_);
    const NumberedNames numbered(info.fileName());
    // Spelled as the fall-back file's own name is (relative to the folder Tessel runs in, say).
    const QString folder = path_.left(path_.size() - info.fileName().size());
    const QStringList names =
        info.absoluteDir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!name.startsWith(numbered.stem + QLatin1Char('-')) || !name.endsWith(numbered.suffix))
            continue;
        const QString candidate = folder + name;
        if (fileAtName(QFile::encodeName(candidate)) == ownFile_)
            return candidate;
    }
    return std::nullopt;
}

void FallbackFile::settle(const QString &target, FileId placed, Elsewhere why, Outcome &out)
{
    own_ = target;
    ownFile_ = placed;
    elsewhere_ = why;
    out.path = target;
    out.elsewhere = why;
}

void FallbackFile::placeNumbered(const QByteArray &temp, FileId newFile, const QByteArray &data, Elsewhere why,
                                 Outcome &out)
{
    const NumberedNames numbered(path_);
    for (int n = 1; n < FILEASIDE_MOST_NUMBERED_NAMES; ++n) {
        FileId placed = newFile;
        const int result = place(temp, numbered(n), data, placed);
        if (result == 0) {
            settle(numbered(n), placed, why, out);
            return;
        }
        if (result != EEXIST) {
            out.error = failureText("Cannot save", numbered(n), result);
            return;
        }
    }
    out.error = failureText("Cannot save", path_, EEXIST);
}

void FallbackFile::placeFirst(const QByteArray &temp, FileId newFile, const QByteArray &data, Outcome &out)
{
    const QByteArray name = QFile::encodeName(path_);
    bool setAsideOnce = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileId placed = newFile;
        const int result = place(temp, path_, data, placed);
        if (result == 0) {
            settle(path_, placed, Elsewhere::No, out);
            return;
        }
        if (result != EEXIST) {
            out.error = failureText("Cannot save", path_, result);
            return;
        }
        struct stat there {};
        if (::lstat(name.constData(), &there) != 0)
            continue;   // gone meanwhile
        if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
            return placeNumbered(temp, newFile, data, Elsewhere::NotAFile, out);
        // What this writer finds at its first write is set aside once; a file put there right
        // after that is another writer's, which keeps the name.
        if (setAsideOnce)
            return placeNumbered(temp, newFile, data, Elsewhere::TakenByAnother, out);
        QString asideError;
        if (const std::optional<QString> aside = setFileAside(path_, &asideError)) {
            out.setAside << *aside;
            setAsideOnce = true;
            continue;
        }
        if (!asideError.isEmpty())
            return placeNumbered(temp, newFile, data, Elsewhere::NotSetAside, out);
    }
    out.error = failureText("Cannot save", path_, EEXIST);
}

void FallbackFile::placeAgain(const QByteArray &temp, FileId newFile, const QByteArray &data, Outcome &out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::optional<QString> at = findOwn();
        if (!at) {
            // This writer's file is gone (deleted by hand): the new one takes its name again while
            // nothing else holds it.
            FileId placed = newFile;
            const int result = place(temp, own_, data, placed);
            if (result == 0)
                return settle(own_, placed, elsewhere_, out);
            if (result != EEXIST) {
                out.error = failureText("Cannot save", own_, result);
                return;
            }
            return placeNumbered(temp, newFile, data,
                                 own_ == path_ ? Elsewhere::TakenByAnother : elsewhere_, out);
        }
        // The old file moves to a name of this writer's own, the new one takes its place, and the
        // old one goes: nothing but this writer's own file is ever replaced.
        const std::optional<QByteArray> old = newOwnFileBeside(path_, "old");
        if (!old) {
            out.error = failureText("Cannot save", *at, errno);
            return;
        }
        if (::rename(QFile::encodeName(*at).constData(), old->constData()) != 0) {
            const int reason = errno;
            ::unlink(old->constData());
            if (reason == ENOENT)
                continue;   // moved meanwhile: found again
            out.error = failureText("Cannot save", *at, reason);
            return;
        }
        if (fileAtName(*old) != ownFile_) {
            // Another writer's file came to that name between the look and the move: it is kept.
            out.setAside << keepUnderFirstFreeNumberedName(path_, *old);
            continue;
        }
        const Elsewhere why = *at == path_ ? Elsewhere::No : elsewhere_ == Elsewhere::No ? Elsewhere::TakenByAnother
                                                                                          : elsewhere_;
        FileId placed = newFile;
        const int result = place(temp, *at, data, placed);
        if (result == 0) {
            ::unlink(old->constData());
            return settle(*at, placed, why, out);
        }
        if (result == EEXIST) {
            // Another writer's first write took the name the moment it was free.
            ::unlink(old->constData());
            placeNumbered(temp, newFile, data, Elsewhere::TakenByAnother, out);
            return;
        }
        // The old file goes back where it was (nothing took the name: placing there failed).
        if (placeFileNoReplace(*old, QFile::encodeName(*at)) != 0)
            out.setAside << keepUnderFirstFreeNumberedName(path_, *old);
        out.error = failureText("Cannot save", *at, result);
        return;
    }
    out.error = failureText("Cannot save", path_, EEXIST);
}

FallbackFile::Outcome FallbackFile::write(const QByteArray &data)
{
    Outcome out;
    // The new file is written whole under a name of its own first: a failed write leaves every
    // file as it was.
    const std::optional<QByteArray> temp = newOwnFileBeside(path_, "new");
    if (!temp) {
        out.error = failureText("Cannot open", path_, errno);
        return out;
    }
    FileId newFile;
    const int fd = ::open(temp->constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (const int reason = fd < 0 ? errno : writeWholeAndClose(fd, data, newFile); reason != 0) {
        ::unlink(temp->constData());
        out.error = failureText("Cannot write", path_, reason);
        return out;
    }
    if (own_.isEmpty())
        placeFirst(*temp, newFile, data, out);
    else
        placeAgain(*temp, newFile, data, out);
    // Whatever became of the write, the new file's own name goes: a failed write on a full disk
    // leaves no part of it behind (once placed, the name is gone already).
    ::unlink(temp->constData());
    return out;
}
