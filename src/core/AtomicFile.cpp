#include "core/AtomicFile.h"

#include "core/PosixIo.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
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
    // The commit syncs the new file before it takes the name; the name itself is on the disk
    // once the folder is synced too.
    if (!file.commit())
        return fail(QStringLiteral("Cannot save"), file.errorString());
    if (const int reason = syncFolderOf(QFile::encodeName(path)); reason != 0)
        return fail(QStringLiteral("Cannot save"), systemText(reason));
    return true;
}

void atomicFile_IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
