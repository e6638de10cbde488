#pragma once
// Whole-file writes that replace the target atomically: the old file stays intact unless the
// new bytes were written completely.

#include "core/HeldFile.h"

#include <QByteArray>
#include <QString>

// Writes data to path through a temporary file and renames it over the target, each on the disk
// before it counts as written (the new file, then the folder that names it). A link at path is
// followed, as far as links go: the file it leads to is replaced, in its own folder, and that is
// the folder synced. Returns false and sets *error (when given) to a readable reason on failure;
// on success *written (when given) holds the new file.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr,
                         HeldFile *written = nullptr);

// Where a whole-file write at path puts its file: path, or where the links at path lead, however
// many there are in a row (also to a file not there yet).
QString atomicFile_FinalName(const QString &path);

// A write beyond the process's file-size limit must fail (EFBIG) and be reported as a full disk
// is, not end the program with SIGXFSZ and lose what it holds in memory. Start-up calls this
// once, before anything is written; it covers every writer of the process, appends included.
void atomicFile_IgnoreFileSizeSignal();
