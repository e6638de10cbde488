/*
 * Keeps an address-based set of holders beside the descriptors they own, both guarded by one
 * mutex, so a sweep can close deleted files without knowing who holds them. A default-constructed
 * holder is not in the set; it enters when a file is moved into it, and a destroyed one leaves. A
 * descriptor of -1 marks an empty holder, which the sweep and the closing code pass over.
 */
#include "core/HeldFile.h"

#include "core/SameFile.h"

#include <mutex>
#include <set>
#include <utility>

#include <unistd.h>

namespace {

// Every holder, and every descriptor a holder has, under one lock. Never destroyed: holders that
// are themselves static (a terminal's fall-back files) go at the program's end, in any order.
std::mutex &heldLock()
{
    static auto *m = new std::mutex;
    return *m;
}

std::set<HeldFile *> &holders()
{
    static auto *all = new std::set<HeldFile *>;
    return *all;
}

// Takes no lock itself: callers already have heldLock(), which is not recursive.
std::optional<struct stat> statusOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

HeldFile::HeldFile(int fd)
{
    std::lock_guard lock(heldLock());
    fd_ = fd;
    holders().insert(this);
}

HeldFile::~HeldFile()
{
    std::lock_guard lock(heldLock());
    holders().erase(this);
    if (fd_ >= 0)
        ::close(fd_);
}

HeldFile::HeldFile(HeldFile &&other) noexcept
{
    std::lock_guard lock(heldLock());
    fd_ = std::exchange(other.fd_, -1);
    // The set stores addresses, so the new object registers itself; the moved-from one stays
    // listed with -1 until destroyed.
    holders().insert(this);
}

HeldFile &HeldFile::operator=(HeldFile &&other) noexcept
{
    if (this != &other) {
        std::lock_guard lock(heldLock());
        // This holder may be default-constructed and unlisted; inserting it twice does no harm.
        holders().insert(this);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool HeldFile::held() const
{
    std::lock_guard lock(heldLock());
    return fd_ >= 0;
}

std::optional<struct stat> HeldFile::status() const
{
    std::lock_guard lock(heldLock());
    return statusOf(fd_);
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

void HeldFile::letGo()
{
    std::lock_guard lock(heldLock());
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void letGoOfDeletedFiles()
{
    std::lock_guard lock(heldLock());
    for (HeldFile *holder : holders()) {
        const std::optional<struct stat> st = statusOf(holder->fd_);
        if (st && st->st_nlink == 0) {
            ::close(holder->fd_);
            // Without the reset, the destructor would later close a number the system may have
            // reused.
            holder->fd_ = -1;
        }
    }
}
