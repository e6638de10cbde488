#pragma once
// Where a test takes the place of an append's steps and system calls (core/FileAppend): to let
// another append happen right there, or to make a close or a cut-back fail.

#include <QString>

#include <atomic>

#include <sys/types.h>

// Where an append stands: the file is open and the append is about to wait for its turn, or it
// has its turn and is about to write.
enum class FileAppendStep { Opened, InTurn };
extern std::atomic<void (*)(FileAppendStep step, const QString &path)> fileAppend_step;

// How an append closes its file: ::close.
extern std::atomic<int (*)(int fd)> fileAppend_close;
// How a failed append cuts its file back: ::ftruncate.
extern std::atomic<int (*)(int fd, off_t length)> fileAppend_truncate;
// How long an append waits for its turn: FILEAPPEND_MOST_WAIT_FOR_TURN_MS, unless a test needs a
// program that waits as long as the test does.
extern std::atomic<int> fileAppend_mostWaitForTurnMs;
