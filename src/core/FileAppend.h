#pragma once
// Appends that go in whole or not at all: a results log or a curves file that an autosave adds
// to after every result, perhaps with another program appending to the same file.

#include "core/HeldFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

struct FileAppendFailure {
    QString reason;       // why the append failed, naming the file
    QString notPutBack;   // empty when the file is as it was before; else what is wrong with it
    // What a box adds under its own text for a file that could not be put back (on a line of
    // its own), else nothing.
    QString boxNote() const;
    // The reason, then that note.
    QString text() const;
};

// The longest an append waits for its turn at a file another program holds: as long as the link
// waits for a controller's reply. The terminal's polling stops meanwhile.
inline constexpr int FILEAPPEND_MOST_WAIT_FOR_TURN_MS = 3000;
// How often an append opens the name anew when it keeps finding the name leading elsewhere once
// its turn comes (the file it opened was removed or replaced meanwhile).
inline constexpr int FILEAPPEND_MOST_REOPENS = 100;

// Whether an append waits for its turn at a file another program holds. A window's thread never
// waits for another program: it takes the turn when it is free, or fails at once.
enum class FileAppendWait { ForTurn, NotAtAll };

// The file an append went into, for a caller that tells later whether the file is still as the
// append left it.
struct FileAppended {
    HeldFile file;           // held open (without its lock)
    off_t lengthAtTurn = 0;  // its length when the append's turn came
    off_t lengthAfter = 0;   // its length once the append was in
};

// Appends data to path, creating the file when missing, and puts it on the disk before it
// reports success. A failure part way (a full disk, a file-size limit, a sync or a close that
// fails after the bytes went in) cuts the file back to what it held before, or removes it when
// the append created it, so that nothing half-written stays in it (a link to a file not there yet
// included: the file it named goes) while nothing else went into it; when even that fails,
// notPutBack says so. The cut-back goes through the descriptor that wrote and only ever shortens:
// a file put at the path meanwhile, or shortened meanwhile, is left alone.
//
// Appends to one file take turns. Each holds an exclusive lock on the file itself (an open file
// description lock, which belongs to the opened file, not to the process) from its turn until its
// clean-up is done, so a failed append never cuts back or removes what another copy's or thread's
// append added. Such a lock meets every record lock on the file: another copy of Tessel's, and
// any program's that locks with fcntl() or lockf(); a lock taken with flock() is another kind,
// which an append does not see and does not wait for. A program that merely has the file open
// (a spreadsheet showing it, say) holds no lock. An append waits for its turn at most
// FILEAPPEND_MOST_WAIT_FOR_TURN_MS (with FileAppendWait::NotAtAll, not at all), then fails with
// the file as it was, saying that another program holds it. An append that finds its file gone from the name once its turn comes opens
// the name anew; success means the bytes are in the file the name leads to, and an append that
// keeps finding the name leading elsewhere fails. Appends to different files never wait for each
// other. The bytes go to the file as they are: a line feed is this platform's line end.
// On success, *appended (when given) holds the file the bytes went into.
std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data,
                                                   FileAppendWait wait = FileAppendWait::ForTurn,
                                                   FileAppended *appended = nullptr);
