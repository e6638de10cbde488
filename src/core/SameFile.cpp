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

namespace {

// Where a name leads, for a file that may not be there: its folder resolved (links and ".."
// as the system follows them), then the name, and a link at the name followed to where it
// points, however many there are in a row.
QString placeNameLeadsTo(const QString &path)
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
        name = QDir::isAbsolutePath(to) ? to : dir + QLatin1Char('/') + to;
    }
    return QDir::cleanPath(name);
}

} // namespace

bool namesSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const std::optional<FileId> fileA = fileNamed(QFile::encodeName(a));
    const std::optional<FileId> fileB = fileNamed(QFile::encodeName(b));
    if (fileA && fileB)
        return *fileA == *fileB;
    return placeNameLeadsTo(a) == placeNameLeadsTo(b);
}
