#pragma once
// Whole-file writes that replace the target atomically: the old file stays intact unless the
// new bytes were written completely. Appends that go in whole or not at all.

#include <QByteArray>
#include <QString>

#include <optional>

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
// it; when even that fails, notPutBack says so. The cut-back goes through the descriptor that
// wrote and only ever shortens: a file put at the path meanwhile is left alone. The program's
// appends take turns, so a failed one never cuts back what another added. The bytes go to the
// file as they are: a line feed is this platform's line end.
std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data);

// How an append closes its file: ::close, unless a test makes the close fail.
extern int (*atomicFile_closeForAppend)(int fd);

// A write beyond the process's file-size limit must fail (EFBIG) and be reported as a full disk
// is, not end the program with SIGXFSZ and lose what it holds in memory. Start-up calls this
// once, before anything is written; it covers every writer of the process, appends included.
void atomicFile_IgnoreFileSizeSignal();
