#pragma once
// The file system calls the file writers share: every byte written, whatever a signal or a short
// write does, and the system's own reason for a failure, as a person reads it.

#include <QByteArray>
#include <QString>

// The system's text for an errno value.
QString systemText(int error);

// Writes all of data to fd, going on after a signal or a short write. 0 when everything went
// in, else the errno of the write that failed (EIO for a write that took nothing).
int writeAllTo(int fd, const char *data, qsizetype size);
inline int writeAllTo(int fd, const QByteArray &data) { return writeAllTo(fd, data.constData(), data.size()); }
