#pragma once
// Where a test takes the place of the system calls that set files aside and place new files
// (core/FileAside): to make them fail as a full disk or a file system without them does, or to
// let another writer in right there.

#include <atomic>

#include <sys/types.h>

// How a new file of the caller's own is made beside a name (newOwnFileBeside): ::open.
int fileAside_openNewBySystem(const char *name, int flags, mode_t mode);
extern std::atomic<int (*)(const char *name, int flags, mode_t mode)> fileAside_openNew;

// How a file is given a second name without replacing what is there: renameat2 with
// RENAME_NOREPLACE, and ::link where that rename is missing.
int fileAside_renameNoReplaceBySystem(const char *from, const char *to);
extern std::atomic<int (*)(const char *from, const char *to)> fileAside_renameNoReplace;
extern std::atomic<int (*)(const char *existing, const char *newName)> fileAside_link;
