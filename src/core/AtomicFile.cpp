#include "core/AtomicFile.h"

#include "core/HeldFile.h"
#include "core/PosixIo.h"
#include "core/SameFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>

std::optional<QString> atomicFile_FinalName(const QString &path)
{
    return placeNameLeadsTo(path);
}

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
    const std::optional<QString> finalName = atomicFile_FinalName(path);
    if (!finalName)
        return fail(QStringLiteral("Cannot open"), systemText(ELOOP));
    struct stat there {};
    if (::stat(QFile::encodeName(*finalName).constData(), &there) == 0 && !S_ISREG(there.st_mode))
        return fail(QStringLiteral("Cannot open"), QStringLiteral("it is not a regular file"));
    // Room a deleted file still held would give back comes back before anything is written.
    letGoOfDeletedFiles();
    QSaveFile file(*finalName);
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
    // The commit syncs the new file before it takes the name; the name itself is on the disk
    // once the folder it was given in is synced too.
    if (!file.commit())
        return fail(QStringLiteral("Cannot save"), file.errorString());
    if (replaced)
        *replaced = true;
    if (const int reason = syncFolderOf(QFile::encodeName(*finalName)); reason != 0) {
        if (error)
            *error = QStringLiteral("\"%1\" was written, but the folder that names it could not be put on the disk: %2")
                         .arg(path, systemText(reason));
        return false;
    }
    return true;
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
