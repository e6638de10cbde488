#pragma once
// A disk that fills up, a file that cannot be cut back, and a pipe at a file's name, for tests of
// what a failed write leaves behind. The disk and the file fail for root as well.

#include "core/FileAppend.h"
#include "core/FileAppendSeams.h"
#include "core/FileAside.h"
#include "core/FileAsideSeams.h"
#include "core/PosixIoSeams.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

// Runs `write` on a thread of its own, as the polling does, and waits for it at most 30 s while the
// event loop turns (its boxes are shown there). A write still waiting then (an open that waits
// for a reader of the pipe at `pipe`) is let go by opening the pipe for reading, and false comes
// back: the test fails instead of hanging.
inline bool endsWithoutAReader(const std::function<void()> &write, const QString &pipe)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        write();
        done = true;
    });
    const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 30000);
    int reader = -1;
    if (!ended)
        reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0)
        ::close(reader);
    return ended;
}

// Runs `write` while no file of the process may grow beyond `limit` bytes, as a full disk would
// stop it: a write that crosses the limit writes what fits, the next one fails. The limit holds
// for every thread of the process.
template <class Write>
auto withFileSizeLimit(rlim_t limit, Write write)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

// Sets the file's append-only attribute while it lives: appends go in, but nothing cuts the
// file back. Setting it needs root and a file system that has it: isSet() says whether it held.
class AppendOnlyFile {
public:
    explicit AppendOnlyFile(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0) {
            const int appendOnly = flags_ | FS_APPEND_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &appendOnly) == 0;
        }
    }
    ~AppendOnlyFile()
    {
        if (set_)
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    AppendOnlyFile(const AppendOnlyFile &) = delete;
    AppendOnlyFile &operator=(const AppendOnlyFile &) = delete;

    bool isSet() const { return set_; }

private:
    int fd_ = -1;
    int flags_ = 0;
    bool set_ = false;
};

// While it lives, no failed append can cut its file back, as on a file that only takes appends
// (EPERM), for any user and on any file system.
class NoCutBack {
public:
    NoCutBack() { fileAppend_truncate = refuse; }
    ~NoCutBack() { fileAppend_truncate = ::ftruncate; }
    NoCutBack(const NoCutBack &) = delete;
    NoCutBack &operator=(const NoCutBack &) = delete;

private:
    static int refuse(int, off_t)
    {
        errno = EPERM;
        return -1;
    }
};

// While it lives, the fall-back file at `path` (an autosave's, in the folder Tessel runs in)
// cannot be written, as on a full disk: no new file can be made beside that name (ENOSPC), so
// its writes fail whatever stands at the name. Any thread.
class UnwritableFallBack {
public:
    explicit UnwritableFallBack(const QString &path) : stem_(QFile::encodeName(stemOf(path)))
    {
        const std::lock_guard lock(mutex());
        stems().append(stem_);
        fileAside_openNew = open;
    }
    ~UnwritableFallBack()
    {
        const std::lock_guard lock(mutex());
        stems().removeOne(stem_);
    }
    UnwritableFallBack(const UnwritableFallBack &) = delete;
    UnwritableFallBack &operator=(const UnwritableFallBack &) = delete;

private:
    QByteArray stem_;

    static QString stemOf(const QString &path)
    {
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        return (dot > path.lastIndexOf(QLatin1Char('/')) ? path.left(dot) : path) + QLatin1Char('-');
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QList<QByteArray> &stems()
    {
        static QList<QByteArray> s;
        return s;
    }
    // The stems are compared by their file name: the writer names its files as its path is
    // spelled, relative to the folder Tessel runs in.
    static int open(const char *name, int flags, mode_t mode)
    {
        {
            const std::lock_guard lock(mutex());
            const QByteArray file = QByteArray(name).mid(QByteArray(name).lastIndexOf('/') + 1);
            for (const QByteArray &stem : stems()) {
                if (file.startsWith(stem.mid(stem.lastIndexOf('/') + 1))) {
                    errno = ENOSPC;
                    return -1;
                }
            }
        }
        return fileAside_openNewBySystem(name, flags, mode);
    }
};

// While it lives, the disk cannot write back what was written to a file (fileFails) or to a
// folder (folderFails): their sync fails with EIO, as a failing disk's or a pulled stick's does.
// Each sync is noted in `journal` ("file synced", "folder synced"), in order. One thread.
class DiskThatCannotWriteBack {
public:
    static inline bool fileFails = false;
    static inline bool folderFails = false;
    static inline QStringList journal;

    DiskThatCannotWriteBack(bool files, bool folders)
    {
        fileFails = files;
        folderFails = folders;
        journal.clear();
        posixIo_sync = sync;
    }
    ~DiskThatCannotWriteBack() { posixIo_sync = posixIo_syncBySystem; }
    DiskThatCannotWriteBack(const DiskThatCannotWriteBack &) = delete;
    DiskThatCannotWriteBack &operator=(const DiskThatCannotWriteBack &) = delete;

private:
    static int sync(int fd, bool folder)
    {
        journal << (folder ? QStringLiteral("folder synced") : QStringLiteral("file synced"));
        if (folder ? folderFails : fileFails) {
            errno = EIO;
            return -1;
        }
        return posixIo_syncBySystem(fd, folder);
    }
};

// While it lives, a fall-back write's new file cannot be given a free name (EIO, as on a file
// system that fails part way), while files found at a name are set aside as usual: a write that
// fails after it set a file aside.
class PlacingFails {
public:
    PlacingFails() { fileAside_renameNoReplace = place; }
    ~PlacingFails() { fileAside_renameNoReplace = fileAside_renameNoReplaceBySystem; }
    PlacingFails(const PlacingFails &) = delete;
    PlacingFails &operator=(const PlacingFails &) = delete;

private:
    static int place(const char *from, const char *to)
    {
        if (QByteArray(from).contains("-new-")) {
            errno = ::access(to, F_OK) == 0 ? EEXIST : EIO;
            return -1;
        }
        return fileAside_renameNoReplaceBySystem(from, to);
    }
};
