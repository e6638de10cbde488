#pragma once
// Setting a file aside under a numbered name ("<name>-N<suffix>"), and giving a file a name
// without replacing whatever is there: no file is ever emptied, replaced or removed by either.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// "<stem>-N<suffix>" for "<stem><suffix>": the numbered names files are kept under.
struct NumberedNames {
    QString stem;
    QString suffix;
    explicit NumberedNames(const QString &path);
    QString operator()(int n) const;
    // Whether a file name (no folder) is one of these numbered names, or one of the names a file
    // set aside has for a moment before it gets one ("<stem>-aside-<pid>-<n><suffix>").
    bool isNumberedOrAside(const QString &fileName) const;
};

// The most numbered names tried before a name counts as taken for good.
inline constexpr int FILEASIDE_MOST_NUMBERED_NAMES = 100000;
// The most names tried for a new file of the program's own beside a name.
inline constexpr int FILEASIDE_MOST_OWN_NAMES = 1000;

struct NumberedPlacing {
    int result = 0;   // 0, or the errno of the try that ended it (EEXIST: every name was taken)
    QString name;     // the numbered name it ended on
};
// Tries the numbered names of path in turn, N from 1: `place` gives a file the name it is handed
// without replacing anything there, and answers 0 or the errno. A name taken (EEXIST) sends it
// on to the next; any other answer ends it there.
NumberedPlacing placeUnderFirstFreeNumberedName(const QString &path, const std::function<int(const QString &)> &place);

// Moves the file at path aside, to the first name "<name>-N<suffix>" (N from 1) that no file
// has, so that a write of a new file at path empties nothing. Returns the name it now has
// (nothing when no file, or no link, was at path, also when it went meanwhile: anything else,
// a folder say, stays), or sets *error to why it could not be moved. It never removes or
// replaces any file: what is moved is whatever is at path by then, and it keeps what it holds.
std::optional<QString> setFileAside(const QString &path, QString *error);

// Gives the file at `from` (a name of the caller's own) the name `to` without replacing anything
// there: 0, or the errno (EEXIST: `to` is taken). Where the system has no such rename, a link
// makes the second name (a link never replaces) and `from` goes.
int placeFileNoReplace(const QByteArray &from, const QByteArray &to);

// Gives the file at `movedTo` (a name of the caller's own, where a file found at path was moved)
// the first free numbered name of path, never over a file. Where it went, or `movedTo` when no
// numbered name takes it.
QString keepUnderFirstFreeNumberedName(const QString &path, const QByteArray &movedTo);

// The file system can give no file a second name without replacing what is there: neither the
// rename that keeps what is there nor hard links (errno of such a failed call).
bool noPlacingWithoutReplace(int error);

// A new empty file of the caller's own beside `path` ("<stem>-<what>-<pid>-<n><suffix>"), made
// with the permissions any new file gets here; its name, or nothing (errno says why).
std::optional<QByteArray> newOwnFileBeside(const QString &path, const char *what);
