#include "core/FileAppend.h"

#include "core/AtomicFile.h"
#include "core/FileAppendSeams.h"
#include "core/FileTurn.h"
#include "core/FileAside.h"
#include "core/PosixIo.h"
#include "core/SameFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString FileAppendFailure::boxNote() const
{
    QString note;
    if (notARegularFile)
        note += QLatin1Char('\n') + reason;
    if (!notPutBack.isEmpty())
        note += QLatin1Char('\n') + notPutBack;
    return note;
}

QString FileAppendFailure::text() const
{
    return notPutBack.isEmpty() ? reason : reason + QLatin1Char('\n') + notPutBack;
}

std::atomic<void (*)(FileAppendStep, const QString &)> fileAppend_step{nullptr};
std::atomic<int (*)(int)> fileAppend_close{::close};
std::atomic<int (*)(int, off_t)> fileAppend_truncate{::ftruncate};
std::atomic<int> fileAppend_mostWaitForTurnMs{FILEAPPEND_MOST_WAIT_FOR_TURN_MS};

namespace {

using fileturn::OpenedForAppend;

bool nameLeadsTo(const QByteArray &name, const struct stat &file)
{
    const std::optional<FileId> named = fileNamed(name);
    return named && *named == fileIdOf(file);
}

// The reason given for a name that holds no regular file.
QString notARegularFile(const QString &path)
{
    return QStringLiteral("Cannot open \"%1\": it is not a regular file").arg(path);
}

// Opens the file a name leads to for appending (and reading, withReading), making it when it is
// not there. Never waits: a pipe with no reader at the name is refused at once, as is anything
// that is no regular file (notRegular is set then). The error is the reason when it cannot be
// opened.
std::optional<OpenedForAppend> openForAppend(const QByteArray &name, bool withReading, int &error, bool &notRegular)
{
    OpenedForAppend out;
    const int access = (withReading ? O_RDWR : O_WRONLY) | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    // O_EXCL first: only a file this append made may be removed again. madeAt is the name the
    // file was made under (the link's target for a link to a file not there yet).
    out.fd = ::open(name.constData(), access | O_CREAT | O_EXCL, 0666);
    if (out.fd >= 0) {
        out.made = true;
        out.madeAt = name;
    } else if (errno == EEXIST) {
        out.fd = ::open(name.constData(), access);
        // A link to a file that is not there yet: the file it names is made, and goes again
        // should the append fail.
        if (out.fd < 0 && errno == ENOENT) {
            out.fd = ::open(name.constData(), access | O_CREAT, 0666);
            if (out.fd >= 0) {
                out.made = true;
                out.madeAt = realPathOf(name);
            }
        }
    }
    if (out.fd < 0) {
        error = errno;
        // A pipe with no reader, a device with nothing behind it, a folder.
        notRegular = error == ENXIO || error == EISDIR;
        return std::nullopt;
    }
    if (::fstat(out.fd, &out.file) != 0 || !S_ISREG(out.file.st_mode)) {
        error = errno;
        notRegular = !S_ISREG(out.file.st_mode);
        if (out.made && !out.madeAt.isEmpty())
            ::unlink(out.madeAt.constData());
        ::close(out.fd);
        return std::nullopt;
    }
    return out;
}

// Waits for this append's turn at a file until `deadline`: an exclusive lock on the opened file
// (an open file description lock, which another opening conflicts with in this process as in any
// other, also on a network file system, and so does another program's record lock), held until
// the last descriptor of this opening (the one that writes and the one kept for a cut-back) is
// closed. Where the system has no such locks, flock does the same on a local file system; a file
// system that keeps neither has appends that do not wait. False when another holds the file
// until the deadline.
bool takeTurn(int fd, std::chrono::steady_clock::time_point deadline)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    bool byFlock = false;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int result = byFlock ? ::flock(fd, LOCK_EX | LOCK_NB) : ::fcntl(fd, F_OFD_SETLK, &whole);
        if (result == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (!byFlock && errno == EINVAL) {
            byFlock = true;
            continue;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK)
            return true;   // no locks here
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Puts the file written through fd back as it was when this append's turn came: cut back to
// its length then, and gone again when the append made it (madeAt: the name it was made under)
// and nothing else went into it. What another append added before this one's turn stays.
// Only ever through fd, never by name (the name may lead to another file by now), and only ever
// shorter: a file another program shortened meanwhile is left as short as it is. Returns the
// errno of a step that failed, 0 otherwise.
int putBack(int fd, const OpenedForAppend &opened, off_t lengthAtTurn)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_size > lengthAtTurn && fileAppend_truncate.load()(fd, lengthAtTurn) != 0)
        return errno;
    // A file the append made goes again while it holds nothing, unless its name has been given
    // to another file since.
    if (!opened.made || lengthAtTurn != 0 || ::fstat(fd, &now) != 0 || now.st_size != 0)
        return 0;
    if (nameLeadsTo(opened.madeAt, opened.file) && ::unlink(opened.madeAt.constData()) != 0)
        return errno;
    return 0;
}



// The file a name leads to, open and in this writer's turn: what `inTurn` is handed. Opens the
// name anew when the file it opened was removed or replaced once its turn came.
} // namespace

namespace fileturn {

std::optional<FileAppendFailure> appendInTurn(const QString &path, const OpenedForAppend &opened, const QByteArray &data)
{
    int fd = opened.fd;
    // The length before this append, read once it is this append's turn.
    struct stat atTurn {};
    const off_t lengthBefore = ::fstat(fd, &atTurn) == 0 ? atTurn.st_size : opened.file.st_size;

    // On the disk before it counts as appended: the bytes, and the name of a file the append made.
    int error = writeAllTo(fd, data);
    if (error == 0)
        error = syncFileData(fd);
    if (error == 0 && opened.made)
        error = syncFolderOf(opened.madeAt);
    // Why the file could not be put back, when it could not.
    int restoreError = 0;
    if (error == 0) {
        // A close may still fail once the bytes went in (a network file system writes them out
        // then): a second descriptor keeps the file that was written, to cut it back through,
        // and keeps this append's turn until that is done.
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int keptError = kept < 0 ? errno : 0;
        if (fileAppend_close.load()(fd) == 0) {
            if (kept >= 0)
                ::close(kept);
            return std::nullopt;
        }
        error = errno;
        fd = kept;
        // Without the second descriptor the file cannot be reached to cut it back: the reason
        // is why it could not be kept.
        if (kept < 0)
            restoreError = keptError;
    }

    // Put the file back as it was: what went in of these bytes would stay as a torn record,
    // and whatever is appended next would follow it.
    FileAppendFailure failure{QStringLiteral("Cannot write \"%1\": %2").arg(path, systemText(error)), {}};
    if (fd >= 0) {
        restoreError = putBack(fd, opened, lengthBefore);
        ::close(fd);
    }
    if (restoreError != 0)
        failure.notPutBack = QStringLiteral("\"%1\" could not be put back as it was (%2): its end may hold part of "
                                            "what was being added.")
                                 .arg(path, systemText(restoreError));
    return failure;
}

std::optional<FileAppendFailure> inTurnAt(const QString &path, FileAppendWait wait, bool withReading,
                                          const InTurn &inTurn)
{
    // Room a deleted file still held would give back comes back before anything is written.
    letGoOfDeletedFiles();
    const QByteArray name = QFile::encodeName(path);
    const int waitMs = wait == FileAppendWait::ForTurn ? fileAppend_mostWaitForTurnMs.load()
                                                       : FILEAPPEND_MOST_WAIT_FOR_WINDOW_MS;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // An append that waited for its turn may find its file gone from the name meanwhile (the
    // append before it made it, failed and removed it again): it opens the name anew, so that a
    // row reported appended is in the file the name leads to.
    for (int attempt = 0; attempt < FILEAPPEND_MOST_REOPENS; ++attempt) {
        int openError = 0;
        bool notRegular = false;
        const std::optional<OpenedForAppend> opened = openForAppend(name, withReading, openError, notRegular);
        if (!opened) {
            if (notRegular)
                return FileAppendFailure{notARegularFile(path), {}, true};
            return FileAppendFailure{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemText(openError)), {}};
        }
        if (const auto step = fileAppend_step.load())
            step(FileAppendStep::Opened, path);
        if (!takeTurn(opened->fd, deadline)) {
            ::close(opened->fd);
            return FileAppendFailure{
                QStringLiteral("Cannot write \"%1\": another program holds it locked").arg(path), {}};
        }
        if (!nameLeadsTo(name, opened->file)) {
            ::close(opened->fd);
            continue;
        }
        if (const auto step = fileAppend_step.load())
            step(FileAppendStep::InTurn, path);
        return inTurn(*opened);
    }
    return FileAppendFailure{QStringLiteral("Cannot write \"%1\": the name kept leading to another file").arg(path), {}};
}

// Closes a file this turn opened and wrote nothing to; one it made for nothing goes again.
void leaveAsFound(const OpenedForAppend &opened)
{
    struct stat now {};
    if (::fstat(opened.fd, &now) == 0)
        putBack(opened.fd, opened, now.st_size);
    ::close(opened.fd);
}

// All the file open as fd holds, read from its start; none (errno set) when it cannot be read.
std::optional<QByteArray> readWhole(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return std::nullopt;
    // Room for what it holds now, and more should another writer append meanwhile.
    QByteArray text(static_cast<qsizetype>(file.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == text.size())
            text.resize(text.size() * 2);
        const ssize_t n = ::pread(fd, text.data() + have, static_cast<std::size_t>(text.size() - have), have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0) {
            text.truncate(have);
            return text;
        }
        have += n;
    }
}

// What a regular file at the name holds, read without waiting for anything: none when there is
// no regular file there or it cannot be read.
std::optional<QByteArray> readWithoutTurn(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat file {};
    std::optional<QByteArray> text;
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode))
        text = readWhole(fd);
    ::close(fd);
    return text;
}

} // namespace fileturn

namespace {

// The last line of the file open as fd (in this writer's turn) has no line feed. Read through a
// descriptor of its own, as the appending one may be open for writing only; a file that cannot
// be read is taken as ending its last line.
bool lastLineOpen(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0 || file.st_size == 0)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reading = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reading < 0)
        return false;
    char last = '\n';
    ssize_t n = 0;
    do
        n = ::pread(reading, &last, 1, file.st_size - 1);
    while (n < 0 && errno == EINTR);
    ::close(reading);
    return n == 1 && last != '\n';
}

} // namespace

std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data, FileAppendWait wait,
                                                   FileAppendOpenEnd openEnd)
{
    using namespace fileturn;
    return inTurnAt(path, wait, false, [&](const OpenedForAppend &opened) -> std::optional<FileAppendFailure> {
        if (openEnd == FileAppendOpenEnd::AsItIs || !lastLineOpen(opened.fd))
            return appendInTurn(path, opened, data);
        if (openEnd == FileAppendOpenEnd::Ended)
            return appendInTurn(path, opened, QByteArray(1, '\n') + data);
        leaveAsFound(opened);
        FileAppendFailure failure{QStringLiteral("\"%1\" ends in a line cut short").arg(path), {}};
        failure.endsOpen = true;
        return failure;
    });
}

