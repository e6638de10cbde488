#pragma once
// Whole-file writes that replace the target atomically: the old file stays intact unless the
// new bytes were written completely. Appends that go in whole or not at all.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

// Writes data to path through a temporary file and renames it over the target.
// Returns false and sets *error (when given) to a readable reason on failure.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

struct FileAppendFailure {
    QString reason;       // why the append failed, naming the file
    QString notPutBack;   // empty when the file is as it was before; else what is wrong with it
    // What a box adds under its own text for a file that could not be put back (on a line of
    // its own), else nothing.
    QString boxNote() const;
    // The reason, then that note.
    QString text() const;
};

// Appends data to path, creating the file when missing. A failure part way (a full disk, a
// file-size limit, a close that fails after the bytes went in) cuts the file back to what it
// held before, or removes it when the append created it, so that nothing half-written stays in
// it (a link to a file not there yet included: the file it named goes) while nothing else went
// into it; when even that fails, notPutBack says so. The cut-back goes through the descriptor
// that wrote and only ever shortens: a file put at the path meanwhile, or shortened meanwhile,
// is left alone. The program's appends to one file take turns, so a failed one never cuts back
// or removes what another added, and an append that finds its file gone from the name once its
// turn comes opens the name anew: success means the bytes are in the file the name leads to.
// Appends to different files never wait for each other. The bytes go to the file as they are: a
// line feed is this platform's line end.
std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data);

// Moves the file at path aside, to the first name "<name>-N<suffix>" (N from 1) that no file
// has, so that a write of a new file at path empties nothing. Returns the name it now has
// (nothing when no file, or no link, was at path, also when it went meanwhile: a folder stays),
// or sets *error to why it could not be moved. It never removes or replaces any file: what is
// moved is whatever is at path by then, and it keeps what it holds.
std::optional<QString> setFileAside(const QString &path, QString *error);

// The fall-back file of one writer (a terminal opening) at a name that others share (an earlier
// opening or run, a second copy of the program in the same folder). Each write puts the whole
// new file in place: it replaces only the file this writer put there last; any other file at the
// name is set aside first (setFileAside), and where that cannot be done this writer's file goes
// under the next free numbered name instead, where its later writes go too. No write removes or
// replaces a file this writer did not write, and a failed write leaves every file as it was.
class FallbackFile {
public:
    explicit FallbackFile(QString path);

    struct Written {
        QString path;          // where the data went
        QStringList setAside;  // where other files at the name went, in order
    };
    // Sets *error to the reason when the data could not be written.
    std::optional<Written> write(const QByteArray &data, QString *error);

    const QString &path() const { return path_; }

private:
    QString path_;
    QString own_;   // where this writer's file is; empty before its first write
    std::pair<dev_t, ino_t> ownFile_{};
};

// The two paths lead to one file: the same device and inode when both are there, else the same
// place once each folder is resolved (links and "..") and a link at the name followed, so a file
// deleted meanwhile is still known however its name is spelled.
bool namesSameFile(const QString &a, const QString &b);

// Where an append stands, for a test that makes another append happen right there: the file is
// open and the append is about to wait for its turn, or it has its turn and is about to write.
enum class AtomicFileAppendStep { Opened, InTurn };
extern void (*atomicFile_appendStep)(AtomicFileAppendStep step, const QString &path);

// How an append closes its file: ::close, unless a test makes the close fail.
extern int (*atomicFile_closeForAppend)(int fd);
// How a failed append cuts its file back: ::ftruncate, unless a test makes it fail (as on a file
// that only takes appends).
extern int (*atomicFile_truncateForPutBack)(int fd, off_t length);

// How a file is given a second name without replacing what is there: renameat2 with
// RENAME_NOREPLACE, and ::link where that rename is missing, unless a test makes them fail (as on
// a file system that has neither).
extern int (*atomicFile_renameNoReplace)(const char *from, const char *to);
extern int (*atomicFile_linkName)(const char *existing, const char *newName);

// A write beyond the process's file-size limit must fail (EFBIG) and be reported as a full disk
// is, not end the program with SIGXFSZ and lose what it holds in memory. Start-up calls this
// once, before anything is written; it covers every writer of the process, appends included.
void atomicFile_IgnoreFileSizeSignal();
