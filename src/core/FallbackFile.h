#pragma once
// The fall-back file of one writer (a terminal opening) at a name that others share: an earlier
// opening or run left a file there, or a second copy of the program in the same folder writes
// its own there too.
//
// Each write puts the whole new file in place, on the disk before it is named, and replaces only
// this writer's own file:
//  - Its first write sets aside what it finds at the name (setFileAside), and goes under the
//    next free numbered name instead where that cannot be done, where the name holds no file
//    (a folder, a pipe, a socket), or where another running writer (this program's or a second
//    copy's) holds the file there: every writer holds its file with a shared flock while it lives.
//  - Later writes replace this writer's file wherever it is: at its name, or at the numbered name
//    another writer's first write set it aside to. Once the name holds a file another writer put
//    there, this writer leaves it alone and keeps to its numbered name for the rest of its life.
//  - A file that is gone (deleted or moved away by hand) is written again at the name, as a
//    first write does.
// The writer holds its file open from the write that made it until the next write replaces it
// (or the writer is done, letGo),
// and knows it by that descriptor alone: never by whatever a name leads to, nor by a number a
// freed file gives back to the next new one. A file that is gone (deleted, or moved out of the
// folder) is let go before the next write needs room, and after a write that failed, so that a
// file deleted to make room on a full disk frees its room at once.
// So two copies at one bench leave one file each, each the whole of what that copy wrote. No write
// removes or replaces a file this writer did not write, and a failed write leaves every file as
// it was (what it set aside stays set aside, and it says where).

#include "core/HeldFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// How often a write looks again when other writers keep moving files at the name under it.
inline constexpr int FALLBACKFILE_MOST_ATTEMPTS = 100;

class FallbackFile {
public:
    explicit FallbackFile(QString path);
    FallbackFile(FallbackFile &&other) noexcept = default;
    FallbackFile &operator=(FallbackFile &&other) noexcept = default;
    FallbackFile(const FallbackFile &) = delete;
    FallbackFile &operator=(const FallbackFile &) = delete;

    // Why this writer's file is under a numbered name instead of its own.
    enum class Elsewhere {
        No,               // it is at the name itself
        NotSetAside,      // the file found at the name could not be set aside
        NotAFile,         // the name holds no file (a folder, a pipe, a socket)
        TakenByAnother,   // another writer put its file at the name after this one's
    };

    struct Outcome {
        std::optional<QString> path;   // where the data went; none when it could not be written
        QString error;                 // why it could not
        QStringList setAside;          // where other files found at the name went, in order
        Elsewhere elsewhere = Elsewhere::No;
    };
    Outcome write(const QByteArray &data);

    const QString &path() const { return path_; }

    // The writer is done (its terminal has closed): its file is no longer held. A later write
    // would take what it finds at the name for another's.
    void letGo();

private:
    // The new file of one write, written whole and on the disk under a name of this writer's own
    // before it is placed. It is known by the descriptor that wrote it: a rename or a link keeps
    // it the same file, whatever the name leads to afterwards.
    struct NewFile {
        QByteArray name;   // where it is now
        int fd = -1;
        const QByteArray &data;
    };

    QString path_;
    QString own_;        // the name this writer's file was given; empty before its first write
    HeldFile ownFile_;   // that file, held open until a later write replaces it or it is gone
    Elsewhere elsewhere_ = Elsewhere::No;

    // Gives the new file the name target without replacing anything there: 0, or the errno
    // (EEXIST: taken).
    static int place(NewFile &fresh, const QString &target);
    // Where this writer's file is now: at its name, or where a set-aside can have put it. None
    // when it is gone from the folder.
    std::optional<QString> findOwn() const;
    void placeFirst(NewFile &fresh, Outcome &out);
    void placeAgain(NewFile &fresh, QString at, Outcome &out);
    // The new file takes the place `at` of this writer's old file, which waits at `old` (a name of
    // this writer's own) until the new one is in.
    void replaceOwn(NewFile &fresh, const QString &at, const QByteArray &old, Outcome &out);
    // The old file at `old` stays, under a numbered name, and this writer goes on in it.
    void keepOld(const QByteArray &old, Outcome &out);
    // Lets go of this writer's file once it is gone from the folder: its room comes back.
    void letGoIfGone();
    // Places the new file under the first free numbered name; this writer keeps to it.
    bool placeNumbered(NewFile &fresh, Elsewhere why, Outcome &out);
    void settle(NewFile &fresh, const QString &target, Elsewhere why, Outcome &out);
};
