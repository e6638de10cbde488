#include "core/FileAside.h"

#include "core/PosixIo.h"

#include <QFile>
#include <QFileInfo>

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
std::atomic<int (*)(const char *, int, mode_t)> fileAside_openNew{[](const char *name, int flags, mode_t mode) {
    return ::open(name, flags, mode);
}};

NumberedNames::NumberedNames(const QString &path)
{
    const QFileInfo info(path);
    suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    stem = path.left(path.size() - suffix.size());
}

QString NumberedNames::operator()(int n) const
{
    return QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
}

namespace {

bool renameNoReplaceMissing(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

} // namespace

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
    if (fileAside_link.load()(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

QString keepUnderFirstFreeNumberedName(const QString &path, const QByteArray &movedTo)
{
    const NumberedNames numbered(path);
    for (int n = 1; n < FILEASIDE_MOST_NUMBERED_NAMES; ++n) {
        const int placed = placeFileNoReplace(movedTo, QFile::encodeName(numbered(n)));
        if (placed == 0)
            return numbered(n);
        if (placed != EEXIST)
            break;
    }
    return QFile::decodeName(movedTo);
}

std::optional<QByteArray> newOwnFileBeside(const QString &path, const char *what)
{
    static std::atomic<unsigned> made{0};
    const NumberedNames names(path);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray name = QFile::encodeName(names.stem) + '-' + what + '-' + QByteArray::number(::getpid())
                                + '-' + QByteArray::number(made++) + QFile::encodeName(names.suffix);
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
    for (; n < FILEASIDE_MOST_NUMBERED_NAMES; ++n) {
        // Never over a file already there: each one set aside keeps what it holds.
        if (fileAside_renameNoReplace.load()(name.constData(), QFile::encodeName(numbered(n)).constData()) == 0)
            return numbered(n);
        if (errno == ENOENT)
            return std::nullopt;   // gone meanwhile: nothing to set aside
        if (renameNoReplaceMissing(errno))
            break;
        if (errno != EEXIST)
            return fail(errno);
    }
    if (n == FILEASIDE_MOST_NUMBERED_NAMES)
        return fail(EEXIST);
    // No rename that keeps what is there: whatever is at the path now moves to a name of this
    // program's own first (it replaces only that empty file), so that nothing but what was moved
    // is ever touched, then takes the first free numbered name.
    const std::optional<QByteArray> own = newOwnFileBeside(path, "aside");
    if (!own)
        return fail(errno);
    if (::rename(name.constData(), own->constData()) != 0) {
        const int reason = errno;
        ::unlink(own->constData());
        return reason == ENOENT ? std::nullopt : fail(reason);
    }
    return keepUnderFirstFreeNumberedName(path, *own);
}
