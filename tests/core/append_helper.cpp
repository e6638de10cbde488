// A second program at a file the tool appends to.
//   tessel-test-append [--wait-ms N] [--say-opened] FILE TEXT
//     appends TEXT and a line feed, as a second copy of Tessel autosaving to a shared log does
//     (waiting at most N ms for its turn; --say-opened prints "opened" once the file is open and
//     the append is about to wait for its turn); prints "appended" and ends with 0, or prints why
//     not and ends with 1.
//   tessel-test-append --lock posix|ofd FILE
//     holds a lock on the whole of FILE, as a program that locks what it opens does (a POSIX
//     record lock, or an open file description lock); prints "locked" once it holds it, and
//     lets go when its standard input closes.
#include "core/FileAppend.h"
#include "core/FileAppendSeams.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

int holdLock(const char *kind, const char *file)
{
    const int fd = ::open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(file);
        return 1;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool ofd = std::strcmp(kind, "ofd") == 0;
    if (::fcntl(fd, ofd ? F_OFD_SETLKW : F_SETLKW, &whole) != 0) {
        std::perror("lock");
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

void sayOpened(FileAppendStep step, const QString &)
{
    if (step != FileAppendStep::Opened)
        return;
    std::printf("opened\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int at = 1;
    if (argc == 4 && std::strcmp(argv[1], "--lock") == 0)
        return holdLock(argv[2], argv[3]);
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        if (std::strcmp(argv[at], "--wait-ms") == 0 && at + 1 < argc)
            fileAppend_mostWaitForTurnMs = std::atoi(argv[++at]);
        else if (std::strcmp(argv[at], "--say-opened") == 0)
            fileAppend_step = sayOpened;
        else
            break;
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: tessel-test-append [--wait-ms N] [--say-opened] FILE TEXT\n"
                             "       tessel-test-append --lock posix|ofd FILE\n");
        return 2;
    }
    const auto failure = appendToFileWhole(QString::fromLocal8Bit(argv[at]), QByteArray(argv[at + 1]) + '\n');
    if (failure) {
        std::printf("%s\n", failure->text().toLocal8Bit().constData());
        return 1;
    }
    std::printf("appended\n");
    return 0;
}
