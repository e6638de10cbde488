#pragma once
// Whole-file writes that replace the target atomically: the old file stays intact unless the
// new bytes were written completely.

#include <QByteArray>
#include <QString>

#include <optional>

#include "core/SameFile.h"

// Writes data to path through a temporary file and renames it over the target, each on the disk
// before it counts as written (the new file, then the folder that names it). A link at path is
// followed as the file system follows it (placeNameLeadsTo): the file it leads to is replaced, in
// its own folder, and that is the folder synced. The new file keeps the owner, group and mode of
// the file it replaces where the program may give them. Only a regular file is replaced: a pipe,
// a device or a folder at the name is refused. Returns false and sets *error (when given) to a
// readable reason on failure. *replaced (when given) tells whether the new file took the name: it
// did also when only the sync of its folder failed afterwards, which the reason says.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr,
                         bool *replaced = nullptr);

// As writeFileAtomically, for a new text made from what the file `judged` held: it replaces that
// file only. The new file and the name exchange places, and should another file have come to the
// name meanwhile (a program that saves by renaming its own file over it), they exchange back:
// nothing is replaced and judgedGone says so, for the caller to judge the file there anew.
struct JudgedReplace {
    bool replaced = false;     // the new file took the name
    bool judgedGone = false;   // another file stands at the name: nothing was replaced
    QString error;             // why nothing was replaced, or why the folder was not synced after
};
JudgedReplace replaceJudgedFile(const QString &path, const QByteArray &data, const FileId &judged);

// A write beyond the process's file-size limit must fail (EFBIG) and be reported as a full disk
// is, not end the program with SIGXFSZ and lose what it holds in memory. Start-up calls this
// once, before anything is written; it covers every writer of the process, appends included.
void atomicFile_IgnoreFileSizeSignal();
