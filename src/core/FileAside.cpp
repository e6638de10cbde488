/*
 * Moves a file out of the way to a free numbered name, and gives files names without overwriting
 * what is there. NumberedNames splits a path once into stem and suffix;
 * placeUnderFirstFreeNumberedName walks the names built from it and leaves the actual move to a
 * callback that answers 0 or an errno. setFileAside tries a direct no-replace rename first, and
 * where the system lacks that, it goes through a reserved name from newOwnFileBeside and then
 * keepUnderFirstFreeNumberedName. System calls that tests replace are loaded from atomic pointers
 * at each use.
 */
#include "core/FileAside.h"

#include "core/FileAsideSeams.h"
#include "core/PosixIo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int fileAside_renameNoReplaceBySystem(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

std::atomic<int (*)(const char *, const char *)> fileAside_renameNoReplace{fileAside_renameNoReplaceBySystem};
std::atomic<int (*)(const char *, const char *)> fileAside_link{::link};
// ::open is variadic, so it needs this fixed three-argument form to fit the pointer below.
int fileAside_openNewBySystem(const char *name, int flags, mode_t mode)
{
    return ::open(name, flags, mode);
}

std::atomic<int (*)(const char *, int, mode_t)> fileAside_openNew{fileAside_openNewBySystem};

NumberedNames::NumberedNames(const QString &path)
{
    const QFileInfo info(path);
    // The suffix runs from the first dot of the file name: "/tmp/run.tar.gz" gives ".tar.gz" and
    // the stem "/tmp/run", so number 1 is "/tmp/run-1.tar.gz". Without a suffix the stem is the
    // whole path.
    suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    stem = path.left(path.size() - suffix.size());
}

QString NumberedNames::operator()(int n) const
{
    return QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
}

namespace {

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Errors that mean the no-replace rename is not supported here, rather than refused for this file.
// EEXIST must stay out of this list, or a taken name would start the fallback instead of moving on
// to the next number.
bool renameNoReplaceMissing(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

} // namespace

bool NumberedNames::isNumberedOrAside(const QString &fileName) const
{
    const QString stemName = QFileInfo(stem).fileName() + QLatin1Char('-');
    // The size test demands at least one character between the two ends: for "run.csv", "run-.csv"
    // is turned down, while "run-12.csv" leaves "12" as the middle.
    if (!fileName.startsWith(stemName) || !fileName.endsWith(suffix)
        || fileName.size() <= stemName.size() + suffix.size())
        return false;
    const QStringView middle = QStringView(fileName).mid(stemName.size(), fileName.size() - stemName.size() - suffix.size());
    if (allDigits(middle))
        return true;
    // "aside-<pid>-<n>"
    if (!middle.startsWith(QLatin1String("aside-")))
        return false;
    // Six is the length of "aside-". From "aside-4242-0" this leaves "4242-0", whose dash at 4
    // parts the two numbers.
    const QStringView numbers = middle.mid(6);
    const qsizetype dash = numbers.indexOf(QLatin1Char('-'));
    return dash > 0 && allDigits(numbers.left(dash)) && allDigits(numbers.mid(dash + 1));
}

NumberedPlacing placeUnderFirstFreeNumberedName(const QString &path, const std::function<int(const QString &)> &place)
{
    const NumberedNames numbered(path);
    for (int n = 1; n < FILEASIDE_MOST_NUMBERED_NAMES; ++n) {
        const QString name = numbered(n);
        if (const int result = place(name); result != EEXIST)
            return {result, name};
    }
    // With every name taken, the name handed back is path itself, so a caller has to look at
    // result before using it.
    return {EEXIST, path};
}

bool noPlacingWithoutReplace(int error)
{
    // A file system without hard links refuses them with EPERM (FAT, say).
    return error == EPERM || error == ENOTSUP || error == ENOSYS;
}

int placeFileNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (fileAside_renameNoReplace.load()(from.constData(), to.constData()) == 0)
        return 0;
    if (!renameNoReplaceMissing(errno))
        return errno;
    // A link to a taken name fails with EEXIST just as the rename does, so callers walking the
    // numbers need not know which way was used.
    if (fileAside_link.load()(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

QString keepUnderFirstFreeNumberedName(const QString &path, const QByteArray &movedTo)
{
    const NumberedPlacing kept = placeUnderFirstFreeNumberedName(
        path, [&movedTo](const QString &name) { return placeFileNoReplace(movedTo, QFile::encodeName(name)); });
    return kept.result == 0 ? kept.name : QFile::decodeName(movedTo);
}

std::optional<QByteArray> newOwnFileBeside(const QString &path, const char *what)
{
    // Shared by all calls in this process, so two threads get different numbers; the pid keeps
    // running processes apart.
    static std::atomic<unsigned> made{0};
    const NumberedNames names(path);
    for (int attempt = 0; attempt < FILEASIDE_MOST_OWN_NAMES; ++attempt) {
        const QByteArray name = QFile::encodeName(names.stem) + '-' + what + '-' + QByteArray::number(::getpid())
                                + '-' + QByteArray::number(made++) + QFile::encodeName(names.suffix);
        // O_EXCL makes success mean that this call created the file, so a caller may later replace
        // or unlink it without touching another's.
        const int fd = fileAside_openNew.load()(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// An empty result has two meanings: nothing was there to move, with *error left untouched, or a
// failure, with *error set. A caller telling them apart must pass in an empty string.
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
    // Never over a file already there: each one set aside keeps what it holds.
    const NumberedPlacing moved = placeUnderFirstFreeNumberedName(path, [&name](const QString &numbered) {
        // The rename is called directly because the link fallback in placeFileNoReplace unlinks
        // the old name afterwards, and by then another program may have put a new file at path.
        return fileAside_renameNoReplace.load()(name.constData(), QFile::encodeName(numbered).constData()) == 0 ? 0
                                                                                                           : errno;
    });
    if (moved.result == 0)
        return moved.name;
    if (moved.result == ENOENT)
        return std::nullopt;   // gone meanwhile: nothing to set aside
    if (moved.result == EEXIST) {
        if (error)
            *error = QStringLiteral("Cannot set \"%1\" aside: no free numbered name beside it").arg(path);
        return std::nullopt;
    }
    if (!renameNoReplaceMissing(moved.result))
        return fail(moved.result);
    // No rename that keeps what is there: whatever is at the path now moves to a name of this
    // program's own first (it replaces only that empty file), so that nothing but what was moved
    // is ever touched, then takes the first free numbered name.
    const std::optional<QByteArray> own = newOwnFileBeside(path, "aside");
    if (!own)
        return fail(errno);
    if (::rename(name.constData(), own->constData()) != 0) {
        // Saved first, as the unlink may change errno.
        const int reason = errno;
        ::unlink(own->constData());
        return reason == ENOENT ? std::nullopt : fail(reason);
    }
    // If no numbered name can be given, the file stays under its reserved name, and that name is
    // returned as a success.
    return keepUnderFirstFreeNumberedName(path, *own);
}
