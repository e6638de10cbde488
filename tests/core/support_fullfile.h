#pragma once
// A disk that fills up, and a file that cannot be cut back, for tests of what a failed write
// leaves behind. Both fail for root as well.

#include "core/AtomicFile.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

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
    NoCutBack() { atomicFile_truncateForPutBack = refuse; }
    ~NoCutBack() { atomicFile_truncateForPutBack = ::ftruncate; }
    NoCutBack(const NoCutBack &) = delete;
    NoCutBack &operator=(const NoCutBack &) = delete;

private:
    static int refuse(int, off_t)
    {
        errno = EPERM;
        return -1;
    }
};
