#include "core/FallbackFile.h"

#include "core/FileAside.h"
#include "core/PosixIo.h"
#include "core/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString failureText(const char *what, const QString &path, int reason)
{
    return QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), path, systemText(reason));
}

QString noFreeNumberedName(const QString &path)
{
    return QStringLiteral("Cannot save \"%1\": no free numbered name beside it").arg(path);
}

// Writes data whole into the file open as fd and puts it on the disk: 0, or the errno of the
// step that failed.
int writeWholeAndSync(int fd, const QByteArray &data)
{
    if (const int reason = writeAllTo(fd, data); reason != 0)
        return reason;
    return syncFileData(fd);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Every writer holds its file with a shared lock of the file itself (flock) while it lives: a
// file at the name that another running writer holds is that writer's, even in another program.
// A writer that ended (or a program that was killed) holds none.
bool heldByARunningWriter(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Marks the writer's new file as held by a running writer. A look of another writer's may hold
// it for an instant: tried again a few times.
void holdAsRunningWriter(int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(1000);
    }
}

} // namespace

FallbackFile::FallbackFile(QString path) : path_(std::move(path)) {}

int FallbackFile::place(NewFile &fresh, const QString &target)
{
    const QByteArray targetName = QFile::encodeName(target);
    const int moved = placeFileNoReplace(fresh.name, targetName);
    if (moved == 0) {
        fresh.name = targetName;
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
    if (const int reason = writeWholeAndSync(fd, fresh.data); reason != 0) {
        ::close(fd);
        ::unlink(targetName.constData());
        return reason;
    }
    ::unlink(fresh.name.constData());
    ::close(fresh.fd);
    fresh.fd = fd;
    fresh.name = targetName;
    return 0;
}

std::optional<QString> FallbackFile::findOwn() const
{
    if (!ownFile_.held() || ownFile_.deleted())
        return std::nullopt;
    if (ownFile_.isAt(QFile::encodeName(own_)))
        return own_;
    // Set aside by another writer's first write: under a numbered name of the fall-back file, or
    // under the set-aside's own name where no numbered name took it.
    const QFileInfo info(path_);
    const NumberedNames numbered(info.fileName());
    // Spelled as the fall-back file's own name is (relative to the folder Tessel runs in, say).
    const QString folder = path_.left(path_.size() - info.fileName().size());
    const QStringList names =
        info.absoluteDir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!numbered.isNumberedOrAside(name))
            continue;
        const QString candidate = folder + name;
        if (ownFile_.isAt(QFile::encodeName(candidate)))
            return candidate;
    }
    return std::nullopt;   // moved out of the folder
}

void FallbackFile::settle(NewFile &fresh, const QString &target, Elsewhere why, Outcome &out)
{
    holdAsRunningWriter(fresh.fd);
    ownFile_ = HeldFile(std::exchange(fresh.fd, -1));
    own_ = target;
    elsewhere_ = why;
    out.path = target;
    out.elsewhere = why;
}

bool FallbackFile::placeNumbered(NewFile &fresh, Elsewhere why, Outcome &out)
{
    const NumberedPlacing placed =
        placeUnderFirstFreeNumberedName(path_, [&fresh](const QString &name) { return place(fresh, name); });
    if (placed.result == 0) {
        settle(fresh, placed.name, why, out);
        return true;
    }
    out.error = placed.result == EEXIST ? noFreeNumberedName(path_)
                                        : failureText("Cannot save", placed.name, placed.result);
    return false;
}

void FallbackFile::placeFirst(NewFile &fresh, Outcome &out)
{
    const QByteArray name = QFile::encodeName(path_);
    bool setAsideOnce = false;
    for (int attempt = 0; attempt < FALLBACKFILE_MOST_ATTEMPTS; ++attempt) {
        const int result = place(fresh, path_);
        if (result == 0)
            return settle(fresh, path_, Elsewhere::No, out);
        if (result != EEXIST) {
            out.error = failureText("Cannot save", path_, result);
            return;
        }
        struct stat there {};
        if (::lstat(name.constData(), &there) != 0)
            continue;   // gone meanwhile
        if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) {
            placeNumbered(fresh, Elsewhere::NotAFile, out);
            return;
        }
        // What this writer finds at its first write is set aside once; a file put there right
        // after that, or one another running writer holds, is that writer's, which keeps the name.
        if (setAsideOnce || heldByARunningWriter(name)) {
            placeNumbered(fresh, Elsewhere::TakenByAnother, out);
            return;
        }
        QString asideError;
        if (const std::optional<QString> aside = setFileAside(path_, &asideError)) {
            out.setAside << *aside;
            setAsideOnce = true;
            continue;
        }
        if (!asideError.isEmpty()) {
            placeNumbered(fresh, Elsewhere::NotSetAside, out);
            return;
        }
    }
    out.error = failureText("Cannot save", path_, EEXIST);
}

void FallbackFile::placeAgain(NewFile &fresh, QString at, Outcome &out)
{
    for (int attempt = 0; attempt < FALLBACKFILE_MOST_ATTEMPTS; ++attempt) {
        // The old file moves to a name of this writer's own, the new one takes its place, and the
        // old one goes once the new one is in: nothing but this writer's own file is ever
        // replaced, and a failed write leaves the last good file.
        const std::optional<QByteArray> old = newOwnFileBeside(path_, "old");
        if (!old) {
            out.error = failureText("Cannot save", at, errno);
            return;
        }
        const bool moved = ::rename(QFile::encodeName(at).constData(), old->constData()) == 0;
        const int reason = moved ? 0 : errno;
        if (moved && ownFile_.isAt(*old))
            return replaceOwn(fresh, at, *old, out);
        if (moved) {
            // Another writer's file came to that name between the look and the move: it is kept.
            out.setAside << keepUnderFirstFreeNumberedName(path_, *old);
        } else {
            ::unlink(old->constData());
            if (reason != ENOENT) {
                out.error = failureText("Cannot save", at, reason);
                return;
            }
        }
        // Moved or deleted meanwhile: looked for again.
        const std::optional<QString> found = findOwn();
        if (!found)
            return placeFirst(fresh, out);
        at = *found;
    }
    out.error = failureText("Cannot save", path_, EEXIST);
}

void FallbackFile::replaceOwn(NewFile &fresh, const QString &at, const QByteArray &old, Outcome &out)
{
    const int result = place(fresh, at);
    if (result == 0) {
        const Elsewhere why = at == path_                  ? Elsewhere::No
                              : elsewhere_ == Elsewhere::No ? Elsewhere::TakenByAnother
                                                            : elsewhere_;
        settle(fresh, at, why, out);
        ::unlink(old.constData());
        return;
    }
    if (result == EEXIST) {
        // Another writer's first write took the name the moment it was free: this writer keeps
        // to a numbered name from now on.
        elsewhere_ = Elsewhere::TakenByAnother;
        if (placeNumbered(fresh, Elsewhere::TakenByAnother, out)) {
            ::unlink(old.constData());
            return;
        }
        return keepOld(old, out);
    }
    out.error = failureText("Cannot save", at, result);
    // The old file goes back where it was (nothing took the name: placing there failed).
    if (placeFileNoReplace(old, QFile::encodeName(at)) != 0)
        keepOld(old, out);
}

void FallbackFile::keepOld(const QByteArray &old, Outcome &out)
{
    own_ = keepUnderFirstFreeNumberedName(path_, old);
    out.setAside << own_;
}

FallbackFile::Outcome FallbackFile::write(const QByteArray &data)
{
    Outcome out;
    // Every held file that was deleted, this writer's or another's, gives its room back first.
    letGoOfDeletedFiles();
    // This writer's earlier file, where it is now. A file deleted or moved away by hand is let go
    // before the new one needs room (a deleted file held open keeps its room taken), and written
    // again at the name, as a first write does.
    const std::optional<QString> at = own_.isEmpty() ? std::nullopt : findOwn();
    if (!at)
        ownFile_.letGo();
    // The new file is written whole, and put on the disk, under a name of its own first: a failed
    // write leaves every file as it was, and a file named holds all it should.
    const std::optional<QByteArray> temp = newOwnFileBeside(path_, "new");
    if (!temp) {
        out.error = failureText("Cannot open", path_, errno);
        letGoIfGone();
        return out;
    }
    NewFile fresh{*temp, ::open(temp->constData(), O_WRONLY | O_TRUNC | O_CLOEXEC), data};
    if (const int reason = fresh.fd < 0 ? errno : writeWholeAndSync(fresh.fd, data); reason != 0) {
        closeFd(fresh.fd);
        ::unlink(temp->constData());
        out.error = failureText("Cannot write", path_, reason);
        letGoIfGone();
        return out;
    }
    if (at)
        placeAgain(fresh, *at, out);
    else
        placeFirst(fresh, out);
    // Whatever became of the write, the new file's own name goes: a failed write on a full disk
    // leaves no part of it behind (once placed, the name is gone already).
    ::unlink(temp->constData());
    closeFd(fresh.fd);
    // The names given and removed reach the disk before the write counts as done.
    if (out.path) {
        if (const int reason = syncFolderOf(QFile::encodeName(*out.path)); reason != 0) {
            out.error = failureText("Cannot save", *out.path, reason);
            out.path.reset();
        }
    }
    if (!out.path)
        letGoIfGone();
    return out;
}

void FallbackFile::letGo()
{
    ownFile_.letGo();
    own_.clear();
    elsewhere_ = Elsewhere::No;
}

void FallbackFile::letGoIfGone()
{
    if (!own_.isEmpty() && !findOwn())
        ownFile_.letGo();
}
