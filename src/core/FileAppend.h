#pragma once
// Appends that go in whole or not at all: a results log or a curves file that an autosave adds
// to after every result, perhaps with another program appending to the same file.

#include "core/HeldFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

struct FileAppendFailure {
    QString reason;       // why the append failed, naming the file
    QString notPutBack;   // empty when the file is as it was before; else what is wrong with it
    // The name holds no regular file (a pipe, a device, a folder): a box that names another file
    // says why the autosaved one was not written.
    bool notARegularFile = false;
    // Nothing was appended: the file's last line was open and the append was asked to leave such
    // a file to its caller (FileAppendOpenEnd::Refused).
    bool endsOpen = false;
    // What a box adds under its own text, each on a line of its own: that the name holds no
    // regular file, and a file that could not be put back; else nothing.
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

// The longest a window's append waits for its turn: another copy's append takes a few
// milliseconds, and a window never waits for a program that holds the file for long.
inline constexpr int FILEAPPEND_MOST_WAIT_FOR_WINDOW_MS = 50;

// Whether an append waits for its turn at a file another program holds as long as the polling
// may (FILEAPPEND_MOST_WAIT_FOR_TURN_MS), or briefly, as a window's does
// (FILEAPPEND_MOST_WAIT_FOR_WINDOW_MS).
enum class FileAppendWait { ForTurn, Briefly };

// What an append does when the file's last line is open (no line feed at its end: cut by hand, or
// left so by another program), as it finds the file in its turn.
enum class FileAppendOpenEnd {
    AsItIs,    // the bytes go on after it
    Ended,     // a line feed goes in first, so that what is appended starts on a line of its own
    Refused,   // nothing goes in: the failure says endsOpen, and the caller judges the file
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
// FILEAPPEND_MOST_WAIT_FOR_TURN_MS (with FileAppendWait::Briefly, a window's, a moment only), then
// fails with the file as it was, saying that another program holds it. An append that finds its
// file gone from the name once its turn comes opens
// the name anew; success means the bytes are in the file the name leads to, and an append that
// keeps finding the name leading elsewhere fails. Appends to different files never wait for each
// other. The bytes go to the file as they are: a line feed is this platform's line end.
// A file whose end cannot be read (no read permission) is taken as ending its last line.
std::optional<FileAppendFailure> appendToFileWhole(const QString &path, const QByteArray &data,
                                                   FileAppendWait wait = FileAppendWait::ForTurn,
                                                   FileAppendOpenEnd openEnd = FileAppendOpenEnd::AsItIs);


