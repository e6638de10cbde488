#pragma once
// Telling whether two names lead to one file: the autosaves never share a file, and a writer
// knows its own file wherever another program has moved it.

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

// A file as the system knows it, whatever its names: its device and inode.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

inline FileId fileIdOf(const struct stat &file) { return {file.st_dev, file.st_ino}; }

// The file at a name, the name itself when it is a link (lstat); none when nothing is there.
std::optional<FileId> fileAtName(const QByteArray &name);
// The file a name leads to, through any links (stat); none when it leads nowhere.
std::optional<FileId> fileNamed(const QByteArray &name);

// The path a name leads to, made absolute and every link resolved (realpath); empty when it
// cannot be told (the file is not there).
QByteArray realPathOf(const QByteArray &name);

// Where a name leads, as the file system follows it, for a file that may not be there yet: its
// folder resolved (links and ".." as the system takes them, "a/link/../b" going up from where
// the link leads), then a link at the name followed to where it points, however many there are
// in a row. None when the links go round in a loop.
std::optional<QString> placeNameLeadsTo(const QString &path);

// The two paths lead to one file: the same device and inode when both are there, else the same
// place once each folder is resolved (links and "..") and a link at the name followed, so a file
// deleted meanwhile is still known however its name is spelled.
bool namesSameFile(const QString &a, const QString &b);
