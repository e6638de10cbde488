#pragma once
// The file system calls the file writers share: every byte written, whatever a signal or a short
// write does, data made durable before it counts as saved, and the system's own reason for a
// failure, as a person reads it.

#include <QByteArray>
#include <QString>

// The system's text for an errno value.
QString systemText(int error);

// Writes all of data to fd, going on after a signal or a short write. 0 when everything went
// in, else the errno of the write that failed (EIO for a write that took nothing).
int writeAllTo(int fd, const char *data, qsizetype size);
inline int writeAllTo(int fd, const QByteArray &data) { return writeAllTo(fd, data.constData(), data.size()); }

// Puts what was written through fd on the disk (its data and what is needed to read it back):
// 0, or the errno. A result counts as saved only once this succeeded.
int syncFileData(int fd);

// Puts the names of the folder that holds `name` on the disk, so that a name given or removed
// there survives a power cut: 0, or the errno. A file system that cannot sync a folder (EINVAL)
// counts as done: it keeps its names by other means.
int syncFolderOf(const QByteArray &name);
