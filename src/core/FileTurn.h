#pragma once
// The turn at a file that every writer of a shared file takes (core/FileAppend.h): what the
// appends and the settling of a shared file (core/FileSettle.h) have in common. For those two
// alone.

#include "core/FileAppend.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace fileturn {

// The file a name leads to, open and in this writer's turn.
struct OpenedForAppend {
    int fd = -1;
    bool made = false;   // this turn made the file
    QByteArray madeAt;   // the name it was made under (the link's target for a link)
    struct stat file {};
};

using InTurn = std::function<std::optional<FileAppendFailure>(const OpenedForAppend &opened)>;

// Opens the file the name leads to (making an empty one when there is none; withReading: open for
// reading too), waits for this writer's turn as `wait` says, and hands the file to inTurn. Opens
// the name anew when the file it opened was removed or replaced once its turn came.
std::optional<FileAppendFailure> inTurnAt(const QString &path, FileAppendWait wait, bool withReading,
                                          const InTurn &inTurn);

// Appends data in the turn, cut back on failure, and closes the file.
std::optional<FileAppendFailure> appendInTurn(const QString &path, const OpenedForAppend &opened, const QByteArray &data);

// Closes a file this turn opened and wrote nothing to; one it made for nothing goes again.
void leaveAsFound(const OpenedForAppend &opened);

// All the file open as fd holds, read from its start; none (errno set) when it cannot be read.
std::optional<QByteArray> readWhole(int fd);

// What a regular file at the name holds, read without waiting for anything: none when there is
// no regular file there or it cannot be read.
std::optional<QByteArray> readWithoutTurn(const QString &path);

} // namespace fileturn
