#include "core/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <unistd.h>

std::optional<FileId> fileAtName(const QByteArray &name)
{
    struct stat there {};
    if (::lstat(name.constData(), &there) != 0)
        return std::nullopt;
    return fileIdOf(there);
}

std::optional<FileId> fileNamed(const QByteArray &name)
{
    struct stat there {};
    if (::stat(name.constData(), &there) != 0)
        return std::nullopt;
    return fileIdOf(there);
}

QByteArray realPathOf(const QByteArray &name)
{
    char *resolved = ::realpath(name.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

std::optional<QString> placeNameLeadsTo(const QString &path)
{
    QString name = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(name);
        const QByteArray realFolder = realPathOf(QFile::encodeName(info.absolutePath()));
        const QString dir = realFolder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : QFile::decodeName(realFolder);
        const QString full = dir == QLatin1String("/") ? dir + info.fileName() : dir + QLatin1Char('/') + info.fileName();
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(full).constData(), target, sizeof target - 1);
        if (n <= 0)
            return full;
        const QString to = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(n)));
        // A relative target is taken from the link's own folder as the system has it, never by
        // cutting ".." out of the text.
        name = QDir::isAbsolutePath(to) ? to : dir + QLatin1Char('/') + to;
    }
    return std::nullopt;
}

bool namesSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const std::optional<FileId> fileA = fileNamed(QFile::encodeName(a));
    const std::optional<FileId> fileB = fileNamed(QFile::encodeName(b));
    if (fileA && fileB)
        return *fileA == *fileB;
    const std::optional<QString> placeA = placeNameLeadsTo(a);
    return placeA && placeA == placeNameLeadsTo(b);
}
