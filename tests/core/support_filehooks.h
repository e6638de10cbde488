#pragma once
// What the tests of the file writers share: reading a file and a folder back, and the hooks that
// put a writer's system calls where a test needs them (another append right there, a close or a
// rename that fails).

#include "core/FileAppend.h"
#include "core/FileAppendSeams.h"
#include "core/FileAside.h"
#include "core/FileAsideSeams.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A device to link an autosaved name to. A writer broken enough to replace what a link leads to
// must not harm the machine: as root (as CI runs) the test makes a null device of its own in its
// scratch folder; a user who may not make one may not replace the machine's either.
inline QString aDeviceOfTheTestsOwn(const QString &folder)
{
    const QString own = QDir(folder).filePath(QStringLiteral("null-device"));
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return own;
    return ::geteuid() == 0 ? QString() : QStringLiteral("/dev/null");
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

inline QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// How many descriptors the process holds open now.
inline int openDescriptors()
{
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// While it lives, `open` stands in for the system's open of a new file of the writer's own beside
// a name (core/FileAside).
class NewFilesOpenedBy {
public:
    explicit NewFilesOpenedBy(int (*open)(const char *, int, mode_t)) { fileAside_openNew = open; }
    ~NewFilesOpenedBy() { fileAside_openNew = fileAside_openNewBySystem; }
    NewFilesOpenedBy(const NewFilesOpenedBy &) = delete;
    NewFilesOpenedBy &operator=(const NewFilesOpenedBy &) = delete;
};

// While it lives, `rename` stands in for the system's rename that keeps what is there.
class NamesGivenBy {
public:
    explicit NamesGivenBy(int (*rename)(const char *, const char *)) { fileAside_renameNoReplace = rename; }
    ~NamesGivenBy() { fileAside_renameNoReplace = fileAside_renameNoReplaceBySystem; }
    NamesGivenBy(const NamesGivenBy &) = delete;
    NamesGivenBy &operator=(const NamesGivenBy &) = delete;
};

// Runs `other` once, at the given step of the next append that reaches it.
struct AtStep {
    static inline FileAppendStep step = FileAppendStep::Opened;
    static inline std::function<void()> other;
    static void hook(FileAppendStep now, const QString &)
    {
        if (now != step || !other)
            return;
        const std::function<void()> run = std::move(other);
        other = nullptr;
        run();
    }
    AtStep(FileAppendStep at, std::function<void()> run)
    {
        step = at;
        other = std::move(run);
        fileAppend_step = hook;
    }
    ~AtStep()
    {
        fileAppend_step = nullptr;
        other = nullptr;
    }
};

// The close of the next append that closes its file fails once the bytes went in, as on a
// network file system; the ones before it close as usual.
struct CloseFailsAt {
    static inline int closesLeft = 0;
    static int close(int fd)
    {
        if (closesLeft-- != 0)
            return ::close(fd);
        ::close(fd);
        errno = EIO;
        return -1;
    }
    explicit CloseFailsAt(int closesBefore)
    {
        closesLeft = closesBefore;
        fileAppend_close = close;
    }
    ~CloseFailsAt() { fileAppend_close = ::close; }
};

// Renames that keep what is there fail for names ending in `refused` (EPERM), or are missing
// on this file system altogether (EINVAL) when `refused` is empty; links the same with linkRefused.
struct RenameRefused {
    static inline QByteArray refused, linkRefused;
    static inline bool missing = false, linkMissing = false;
    static int rename(const char *from, const char *to)
    {
        if (missing) {
            errno = EINVAL;
            return -1;
        }
        if (!refused.isEmpty() && QByteArray(from).endsWith(refused)) {
            errno = EPERM;
            return -1;
        }
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    }
    static int link(const char *existing, const char *newName)
    {
        if (linkMissing || (!linkRefused.isEmpty() && QByteArray(existing).endsWith(linkRefused))) {
            errno = EPERM;
            return -1;
        }
        return ::link(existing, newName);
    }
    RenameRefused()
    {
        fileAside_renameNoReplace = rename;
        fileAside_link = link;
    }
    ~RenameRefused()
    {
        refused.clear();
        linkRefused.clear();
        missing = linkMissing = false;
        fileAside_renameNoReplace = fileAside_renameNoReplaceBySystem;
        fileAside_link = ::link;
    }
};

