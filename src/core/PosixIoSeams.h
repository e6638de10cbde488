#pragma once
// Where a test takes the place of the system's sync (core/PosixIo): to make it fail as a disk
// that cannot write back does, or to see when it comes.

#include <atomic>

// How data is put on the disk: ::fdatasync for a file, ::fsync for a folder, unless a test
// stands in. `folder` tells which.
extern std::atomic<int (*)(int fd, bool folder)> posixIo_sync;
int posixIo_syncBySystem(int fd, bool folder);
