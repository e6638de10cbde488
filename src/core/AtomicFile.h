#pragma once
// Whole-file writes that replace the target atomically: the old file stays intact unless the
// new bytes were written completely. Appends that go in whole or not at all.

#include <QByteArray>
#include <QString>

#include <optional>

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
// it (a link to a file not there yet included: the file it named goes); when even that fails,
// notPutBack says so. The cut-back goes through the descriptor that wrote and only ever
// shortens: a file put at the path meanwhile, or shortened meanwhile, is left alone. The
// program's appends to one file take turns, so a failed one never cuts back what another added;
// appends to different files never wait for each other. The bytes go to the file as they are: a
// line feed is this platform's line end.
std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data);

// Moves the file at path aside, to the first name "<name>-N<suffix>" (N from 1) that no file
// has, so that a write of a new file at path empties nothing. Returns the name it now has
// (nothing when no file, or no link, was at path: a folder stays), or sets *error to why it
// could not be moved.
std::optional<QString> setFileAside(const QString &path, QString *error);

// The two paths lead to one file: the same device and inode when both are there, else the same
// absolute path once "." and ".." are resolved.
bool namesSameFile(const QString &a, const QString &b);

// How an append closes its file: ::close, unless a test makes the close fail.
extern int (*atomicFile_closeForAppend)(int fd);
// How a failed append cuts its file back: ::ftruncate, unless a test makes it fail (as on a file
// that only takes appends).
extern int (*atomicFile_truncateForPutBack)(int fd, off_t length);

// A write beyond the process's file-size limit must fail (EFBIG) and be reported as a full disk
// is, not end the program with SIGXFSZ and lose what it holds in memory. Start-up calls this
// once, before anything is written; it covers every writer of the process, appends included.
void atomicFile_IgnoreFileSizeSignal();
