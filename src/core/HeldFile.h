#pragma once
// A file held open and known by its descriptor alone: while it is held the system gives its
// number to no other file, so whether a name leads to it can be told for sure, wherever the file
// has been moved and whatever was put at its name.
//
// Holding a file keeps its room taken once it is deleted: the file system frees nothing while a
// descriptor is open. A holder lets go of a file that is gone from its name before a write needs
// room, and after a write that failed, so the room comes back at once.

#include <QByteArray>

#include <optional>

#include <sys/stat.h>

class HeldFile {
public:
    HeldFile() = default;
    // Takes over fd (closed when let go); -1 holds nothing.
    explicit HeldFile(int fd) : fd_(fd) {}
    ~HeldFile() { letGo(); }
    HeldFile(HeldFile &&other) noexcept;
    HeldFile &operator=(HeldFile &&other) noexcept;
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // The file written through fd, held by a descriptor of its own that reads and writes nothing
    // (O_PATH): it shares no lock of fd's, and needs no permission to read. Nothing held when
    // the system cannot reopen it.
    static HeldFile of(int fd);

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // What the system says of the held file now; none when nothing is held.
    std::optional<struct stat> status() const;
    // The held file has no name left anywhere: deleted.
    bool deleted() const;
    // The file at `name` (the name itself, not where a link there leads) is the held one.
    bool isAt(const QByteArray &name) const;
    // The name leads to the held file, through any links.
    bool isNamed(const QByteArray &name) const;
    // Both hold one file.
    bool sameAs(const HeldFile &other) const;
    void letGo();

private:
    int fd_ = -1;
};
