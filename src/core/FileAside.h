#pragma once
// Setting a file aside under a numbered name ("<name>-N<suffix>"), and giving a file a name
// without replacing whatever is there: no file is ever emptied, replaced or removed by either.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

#include <sys/types.h>

// "<stem>-N<suffix>" for "<stem><suffix>": the numbered names files are kept under.
struct NumberedNames {
    QString stem;
    QString suffix;
    explicit NumberedNames(const QString &path);
    QString operator()(int n) const;
};

// The most numbered names tried before a name counts as taken for good.
inline constexpr int FILEASIDE_MOST_NUMBERED_NAMES = 100000;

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

// How a new file of the caller's own is made beside a name (newOwnFileBeside): ::open, unless a
// test makes it fail (as on a full disk).
extern std::atomic<int (*)(const char *name, int flags, mode_t mode)> fileAside_openNew;

// How a file is given a second name without replacing what is there: renameat2 with
// RENAME_NOREPLACE, and ::link where that rename is missing, unless a test makes them fail (as on
// a file system that has neither).
int fileAside_renameNoReplaceBySystem(const char *from, const char *to);
extern std::atomic<int (*)(const char *from, const char *to)> fileAside_renameNoReplace;
extern std::atomic<int (*)(const char *existing, const char *newName)> fileAside_link;
