#include "core/PosixIo.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int writeAllTo(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n > 0) {
            data += n;
            size -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}
