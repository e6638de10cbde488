#include "core/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <vector>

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
    // Each part of the name in order, as the system takes it: a link is followed where it stands
    // (its target's parts taken next, from the link's own folder), and ".." goes up from where
    // the folder before it really is. Nothing is cut out of the text beforehand.
    QByteArray name = QFile::encodeName(path);
    if (!name.startsWith('/')) {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return std::nullopt;
        name = QByteArray(cwd) + '/' + name;
        std::free(cwd);
    }
    std::vector<QByteArray> parts;   // still to take, the next one last
    const auto pushParts = [&parts](const QByteArray &text) {
        const QList<QByteArray> split = text.split('/');
        for (auto it = split.rbegin(); it != split.rend(); ++it)
            parts.push_back(*it);
    };
    pushParts(name);
    QByteArray resolved;   // no link in it; "" is the root
    int hops = 0;
    while (!parts.empty()) {
        const QByteArray part = parts.back();
        parts.pop_back();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray candidate = resolved + '/' + part;
        char target[4096];
        const ssize_t n = ::readlink(candidate.constData(), target, sizeof target - 1);
        if (n <= 0) {
            resolved = candidate;
            continue;
        }
        if (++hops > 40)
            return std::nullopt;   // links that go round in a loop
        const QByteArray to(target, static_cast<qsizetype>(n));
        if (to.startsWith('/'))
            resolved.clear();
        pushParts(to);
    }
    return QFile::decodeName(resolved.isEmpty() ? QByteArray("/") : resolved);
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
