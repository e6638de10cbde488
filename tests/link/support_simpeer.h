#pragma once
// The client end of a conversation with the simulated controller, for tests that check its
// frames byte by byte: a TCP socket to 127.0.0.1 or the terminal side of its pseudo-terminal.

#include "SerialMaster.h"
#include "SimController.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace simpeer {

using namespace std::chrono_literals;
using sim::Bytes;
using Clock = std::chrono::steady_clock;

// Bytes written as hex text, "0f0020" or "0f 00 20".
inline Bytes bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

inline QByteArray hex(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())).toHex(' ');
}

// A client end: a TCP socket to the simulator or the terminal side of its pseudo-terminal.
class Peer {
public:
    ~Peer()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool connectTcp(std::uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }

    bool openPty(const std::string &path)
    {
        fd = sim::openRawSerial(path);
        return fd >= 0;
    }

    bool write(const Bytes &frame) const
    {
        lastWrite_ = Clock::now();
        if (isPty())
            return ::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
        return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }

    struct Received {
        Bytes data;
        Clock::duration firstByte{};   // since the last request began to be written
        std::size_t firstPieceBytes = 0;   // bytes of the first read that got any
        Clock::duration lastByte{};
        bool closed = false;           // the peer closed or reset the connection
    };

    // Gathers what arrives until `quiet` passes without a byte after the first one (after the
    // first `atLeast` bytes, where the reader knows how long a whole reply is), or until `limit`
    // passes in all. Arrival times count from before the last request was written (from the start
    // of the read when none was): a reader held up between its write and its read still sees how
    // long the reply took at the least.
    Received collect(std::chrono::milliseconds limit, std::chrono::milliseconds quiet = 120ms,
                     std::size_t atLeast = 0) const
    {
        Received r;
        const auto start = Clock::now();
        const auto origin = lastWrite_.value_or(start);
        auto last = start;
        for (;;) {
            const auto now = Clock::now();
            auto until = start + limit;
            if (!r.data.empty() && r.data.size() >= atLeast)
                until = std::min(until, last + quiet);
            if (now >= until)
                return r;
            pollfd p{fd, POLLIN, 0};
            const int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
            if (::poll(&p, 1, wait) <= 0)
                continue;
            std::uint8_t buf[1024];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                r.closed = true;
                return r;
            }
            const auto t = Clock::now();
            if (r.data.empty()) {
                r.firstByte = t - origin;
                r.firstPieceBytes = static_cast<std::size_t>(n);
            }
            last = t;
            r.lastByte = t - origin;
            r.data.insert(r.data.end(), buf, buf + n);
        }
    }

    // A whole exchange: the reply as it came within `limit` (which only a reply that does not
    // come waits out, so the default leaves a busy machine all the time it may take).
    Bytes exchange(const Bytes &frame, std::chrono::milliseconds limit = 10000ms) const
    {
        if (!write(frame))
            return {};
        return collect(limit, 60ms).data;
    }

    int fd = -1;

private:
    bool isPty() const { return ::isatty(fd) == 1; }

    mutable std::optional<Clock::time_point> lastWrite_;
};

} // namespace simpeer
