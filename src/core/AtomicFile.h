#pragma once
// Whole-file writes that replace the target atomically: the old file stays intact unless the
// new bytes were written completely.

#include <QByteArray>
#include <QString>

#include <optional>

// Writes data to path through a temporary file and renames it over the target, each on the disk
// before it counts as written (the new file, then the folder that names it). A link at path is
// followed as the file system follows it (atomicFile_FinalName): the file it leads to is
// replaced, in its own folder, and that is the folder synced. Only a regular file is replaced: a
// pipe, a device or a folder at the name is refused. Returns false and sets *error (when given)
// to a readable reason on failure. *replaced (when given) tells whether the new file took the
// name: it did also when only the sync of its folder failed afterwards, which the reason says.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr,
                         bool *replaced = nullptr);

// Where a whole-file write at path puts its file: path, or where the links at path lead as the
// file system follows them, however many there are in a row (also to a file not there yet).
// None when the links go round in a loop.
std::optional<QString> atomicFile_FinalName(const QString &path);

// A write beyond the process's file-size limit must fail (EFBIG) and be reported as a full disk
// is, not end the program with SIGXFSZ and lose what it holds in memory. Start-up calls this
// once, before anything is written; it covers every writer of the process, appends included.
void atomicFile_IgnoreFileSizeSignal();
