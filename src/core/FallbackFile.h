#pragma once
// The fall-back file of one writer (a terminal opening) at a name that others share: an earlier
// opening or run left a file there, or a second copy of the program in the same folder writes
// its own there too.
//
// Each write puts the whole new file in place, and replaces only this writer's own file:
//  - Its first write sets aside what it finds at the name (setFileAside), and goes under the
//    next free numbered name instead where that cannot be done, or where the name holds no file
//    (a folder, a pipe, a socket).
//  - Later writes replace this writer's file wherever it is: at its name, or at the numbered name
//    another writer's first write set it aside to. Once the name holds a file another writer put
//    there, this writer leaves it alone and keeps to its numbered name for the rest of its life.
// So two copies at one bench leave one file each, each the whole of what that copy wrote. No write
// removes or replaces a file this writer did not write, and a failed write leaves every file as
// it was (what it set aside stays set aside, and it says where).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/SameFile.h"

class FallbackFile {
public:
    explicit FallbackFile(QString path);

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

private:
    QString path_;
    QString own_;   // where this writer's file is; empty before its first write
    FileId ownFile_{};
    Elsewhere elsewhere_ = Elsewhere::No;

    // Gives the new file (whole, at temp) the name target without replacing anything there; the
    // file's id then. 0, or the errno (EEXIST: taken).
    int place(const QByteArray &temp, const QString &target, const QByteArray &data, FileId &placed) const;
    // Where this writer's file is now, when it can be found.
    std::optional<QString> findOwn() const;
    void placeFirst(const QByteArray &temp, FileId newFile, const QByteArray &data, Outcome &out);
    void placeAgain(const QByteArray &temp, FileId newFile, const QByteArray &data, Outcome &out);
    // Places the new file under the first free numbered name; this writer keeps to it.
    void placeNumbered(const QByteArray &temp, FileId newFile, const QByteArray &data, Elsewhere why, Outcome &out);
    void settle(const QString &target, FileId placed, Elsewhere why, Outcome &out);
};
