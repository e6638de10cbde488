#include "core/AtomicFile.h"

#include "core/PosixIo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

QString atomicFile_FinalName(const QString &path)
{
    // As the save file resolves its target: each link followed in turn, the last name kept even
    // when nothing is there yet; a loop of links leaves the path itself.
    QFileInfo existing(path);
    int mostLinks = 128;
    while (--mostLinks && existing.isSymLink())
        existing.setFile(existing.symLinkTarget());
    return mostLinks > 0 ? existing.filePath() : path;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error, HeldFile *written)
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
    HeldFile fresh = written ? HeldFile::of(file.handle()) : HeldFile();
    // The commit syncs the new file before it takes the name; the name itself is on the disk
    // once the folder it was given in is synced too.
    const QString finalName = atomicFile_FinalName(path);
    if (!file.commit())
        return fail(QStringLiteral("Cannot save"), file.errorString());
    if (const int reason = syncFolderOf(QFile::encodeName(finalName)); reason != 0)
        return fail(QStringLiteral("Cannot save"), systemText(reason));
    if (written)
        *written = std::move(fresh);
    return true;
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
