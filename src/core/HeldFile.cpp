#include "core/HeldFile.h"

#include "core/SameFile.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

HeldFile::HeldFile(HeldFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldFile &HeldFile::operator=(HeldFile &&other) noexcept
{
    if (this != &other) {
        letGo();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldFile HeldFile::of(int fd)
{
    if (fd < 0)
        return {};
    // A new opening of the same file: a duplicate of fd would share its lock and keep it taken.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return HeldFile(::open(self.constData(), O_PATH | O_CLOEXEC));
}

std::optional<struct stat> HeldFile::status() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return std::nullopt;
    return st;
}

bool HeldFile::deleted() const
{
    const std::optional<struct stat> st = status();
    return st && st->st_nlink == 0;
}

bool HeldFile::isAt(const QByteArray &name) const
{
    const std::optional<struct stat> st = status();
    return st && st->st_nlink > 0 && fileAtName(name) == fileIdOf(*st);
}

bool HeldFile::isNamed(const QByteArray &name) const
{
    const std::optional<struct stat> st = status();
    return st && st->st_nlink > 0 && fileNamed(name) == fileIdOf(*st);
}

bool HeldFile::sameAs(const HeldFile &other) const
{
    const std::optional<struct stat> mine = status();
    const std::optional<struct stat> theirs = other.status();
    return mine && theirs && fileIdOf(*mine) == fileIdOf(*theirs);
}

void HeldFile::letGo()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
