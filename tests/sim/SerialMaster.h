#pragma once
// A Modbus RTU master on a serial device of its own, with one of the habits masters have at the
// turnaround: what it empties before each request and after it. Tests and benchmarks drive the
// simulated controller's serial side with it, as other programs than the tool would.

#include "SimController.h"

#include <chrono>
#include <string>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

enum class MasterHabit {
    EmptiesNothing,
    EmptiesInput,             // its input before each request
    EmptiesBothAtOnce,        // input and output in one call before each request
    EmptiesOutputThenInput,
    EmptiesInputThenOutput,
    EmptiesOutputOnly,
    LinksOrder,               // output, input, send, wait until sent, read, input: the tool's link
};

inline const char *habitName(MasterHabit h)
{
    switch (h) {
    case MasterHabit::EmptiesNothing: return "empties nothing";
    case MasterHabit::EmptiesInput: return "empties its input";
    case MasterHabit::EmptiesBothAtOnce: return "empties input and output at once";
    case MasterHabit::EmptiesOutputThenInput: return "empties its output, then its input";
    case MasterHabit::EmptiesInputThenOutput: return "empties its input, then its output";
    case MasterHabit::EmptiesOutputOnly: return "empties its output only";
    case MasterHabit::LinksOrder: return "the link's order";
    }
    return "";
}

inline constexpr MasterHabit ALL_MASTER_HABITS[] = {
    MasterHabit::EmptiesNothing,         MasterHabit::EmptiesInput,
    MasterHabit::EmptiesBothAtOnce,      MasterHabit::EmptiesOutputThenInput,
    MasterHabit::EmptiesInputThenOutput, MasterHabit::EmptiesOutputOnly,
    MasterHabit::LinksOrder,
};

// Opens a serial device raw at 9600 baud, as a master opens its port; -1 when it cannot.
inline int openRawSerial(const std::string &device, int extraFlags = 0)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags);
    termios tio{};
    if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B9600);
        if (::tcsetattr(fd, TCSANOW, &tio) == 0)
            return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

class SerialMaster {
public:
    SerialMaster() = default;
    SerialMaster(const SerialMaster &) = delete;
    SerialMaster &operator=(const SerialMaster &) = delete;
    ~SerialMaster() { close(); }

    // Opens `device` raw, as a master opens its port.
    bool open(const std::string &device)
    {
        close();
        fd_ = openRawSerial(device, O_NONBLOCK);
        return fd_ >= 0;
    }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // One exchange: the request sent in the master's habit, then up to `expected` reply bytes,
    // read until they are all in or `timeout` passes since the request began to go out. A master
    // in the link's order stalls `stall` once its request is out, as a busy machine may hold the
    // link up there.
    Bytes exchange(MasterHabit habit, const Bytes &request, std::size_t expected,
                   std::chrono::milliseconds timeout,
                   std::chrono::milliseconds stall = std::chrono::milliseconds(0)) const
    {
        switch (habit) {
        case MasterHabit::EmptiesNothing: break;
        case MasterHabit::EmptiesInput: ::tcflush(fd_, TCIFLUSH); break;
        case MasterHabit::EmptiesBothAtOnce: ::tcflush(fd_, TCIOFLUSH); break;
        case MasterHabit::EmptiesOutputThenInput:
            ::tcflush(fd_, TCOFLUSH);
            ::tcflush(fd_, TCIFLUSH);
            break;
        case MasterHabit::EmptiesInputThenOutput:
            ::tcflush(fd_, TCIFLUSH);
            ::tcflush(fd_, TCOFLUSH);
            break;
        case MasterHabit::EmptiesOutputOnly: ::tcflush(fd_, TCOFLUSH); break;
        case MasterHabit::LinksOrder:
            ::tcflush(fd_, TCOFLUSH);
            ::tcflush(fd_, TCIFLUSH);
            break;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (!send(request, deadline))
            return {};
        if (habit == MasterHabit::LinksOrder) {
            ::tcdrain(fd_);
            std::this_thread::sleep_for(stall);
        }
        Bytes reply = read(expected, deadline);
        if (habit == MasterHabit::LinksOrder)
            ::tcflush(fd_, TCIFLUSH);
        return reply;
    }

    // Sends a request and reads nothing.
    bool sendOnly(const Bytes &request, std::chrono::milliseconds timeout) const
    {
        return send(request, std::chrono::steady_clock::now() + timeout);
    }

    // Empties its input, as a master does after a read it gave up on.
    void emptyInput() const { ::tcflush(fd_, TCIFLUSH); }

    // Whatever arrives within `wait` with no request sent.
    Bytes unasked(std::chrono::milliseconds wait) const
    {
        return read(4096, std::chrono::steady_clock::now() + wait);
    }

private:
    // False when the request cannot all go out by `deadline`.
    bool send(const Bytes &request, std::chrono::steady_clock::time_point deadline) const
    {
        std::size_t sent = 0;
        while (sent < request.size()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            const ssize_t n = ::write(fd_, request.data() + sent, request.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return false;
            }
        }
        return true;
    }

    Bytes read(std::size_t expected, std::chrono::steady_clock::time_point deadline) const
    {
        Bytes reply(expected);
        std::size_t got = 0;
        while (got < reply.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left) + 1) <= 0)
                break;
            const ssize_t n = ::read(fd_, reply.data() + got, reply.size() - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        reply.resize(got);
        return reply;
    }

    int fd_ = -1;
};

} // namespace sim
