#pragma once
// A file held open and known by its descriptor alone: while it is held the system gives its
// number to no other file, so whether a name leads to it can be told for sure, wherever the file
// has been moved and whatever was put at its name.
//
// Holding a file keeps its room taken once it is deleted: the file system frees nothing while a
// descriptor is open. So every writer, before it writes anything, lets go of every held file
// that has been deleted (letGoOfDeletedFiles), whoever holds it: a file deleted to make room on
// a full disk frees its room for the very next write, of whatever file. Every holder's descriptor
// is reached under one lock, so a sweep from one thread never closes a descriptor another thread
// is using.

#include <QByteArray>

#include <optional>

#include <sys/stat.h>

class HeldFile {
public:
    HeldFile() = default;
    // Takes over fd (closed when let go); -1 holds nothing.
    explicit HeldFile(int fd);
    ~HeldFile();
    HeldFile(HeldFile &&other) noexcept;
    HeldFile &operator=(HeldFile &&other) noexcept;
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool held() const;
    // What the system says of the held file now; none when nothing is held.
    std::optional<struct stat> status() const;
    // The held file has no name left anywhere: deleted.
    bool deleted() const;
    // The file at `name` (the name itself, not where a link there leads) is the held one.
    bool isAt(const QByteArray &name) const;
    void letGo();

private:
    friend void letGoOfDeletedFiles();
    int fd_ = -1;
};

// Lets go of every held file, of every holder, that has no name left: its room comes back at
// once. Every file writer calls it before it writes. Any thread.
void letGoOfDeletedFiles();
