#include "SimController.h"
#include "SimControllerImage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t REGISTER_SPACE = 65536;
// Request quantities a standard Modbus slave accepts.
constexpr unsigned MAX_READ_BITS = 2000;
constexpr unsigned MAX_READ_REGISTERS = 125;
constexpr unsigned MAX_WRITE_COILS = 1968;
constexpr unsigned MAX_WRITE_REGISTERS = 123;
// Fixed part of the requests: function code, start and quantity (or value).
constexpr std::size_t FIXED_PDU_LENGTH = 5;
// Write-multiple requests add a byte count before their data.
constexpr std::size_t WRITE_MULTIPLE_HEADER = 6;
// An RTU frame of unknown length ends after this much silence on the line.
constexpr auto RTU_SILENCE = std::chrono::milliseconds(20);
constexpr std::uint8_t SURPLUS_BYTE = 0xA5;
constexpr int BITS_PER_BYTE_ON_LINE = 10;

const std::array<std::uint16_t, 256> CRC_TABLE = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}();

std::uint16_t word(const Bytes &b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

void appendWord(Bytes &b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

Bytes exceptionPdu(std::uint8_t fc, std::uint8_t code) { return {static_cast<std::uint8_t>(fc | 0x80), code}; }

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A stopped controller's port stays bound, listening no more, until the program ends: a port
// given back could go to another program's controller, and a client of this one still
// reconnecting (a link the test has not closed yet) would then talk to that controller.
// Connects to it are refused meanwhile, as to a controller that is gone.
void keepPortUntilTheProgramEnds(int &fd)
{
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    static std::mutex keptMutex;
    static std::vector<int> kept;   // closed by the program's end, never before
    std::lock_guard lock(keptMutex);
    kept.push_back(fd);
    fd = -1;
}

// A pipe that wakes a server thread out of poll().
struct WakePipe {
    int readFd = -1;
    int writeFd = -1;
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        readFd = fds[0];
        writeFd = fds[1];
        return true;
    }
    void wake() const
    {
        if (writeFd >= 0) {
            const char c = 1;
            [[maybe_unused]] auto n = ::write(writeFd, &c, 1);
        }
    }
    void drain() const
    {
        char buf[64];
        while (::read(readFd, buf, sizeof buf) > 0) {
        }
    }
    void close()
    {
        closeFd(readFd);
        closeFd(writeFd);
    }
};

// Length of the RTU request at the start of `buf`: >0 known, 0 not yet decidable, nullopt for a
// function code whose length only the silence after it tells.
std::optional<std::size_t> rtuRequestLength(const Bytes &buf)
{
    if (buf.size() < 2)
        return 0;
    switch (buf[1]) {
    case FC_READ_COILS:
    case FC_READ_DISCRETE_INPUTS:
    case FC_READ_HOLDING_REGISTERS:
    case FC_READ_INPUT_REGISTERS:
    case FC_WRITE_SINGLE_REGISTER:
        return 1 + FIXED_PDU_LENGTH + RTU_CRC_LENGTH;
    case FC_WRITE_MULTIPLE_COILS:
    case FC_WRITE_MULTIPLE_REGISTERS:
        if (buf.size() < 1 + WRITE_MULTIPLE_HEADER)
            return 0;
        return 1 + WRITE_MULTIPLE_HEADER + buf[6] + RTU_CRC_LENGTH;
    default:
        return std::nullopt;
    }
}

// Whether the reply still reaches the client whole and on time despite the fault; only such a
// reply hands over a queued result.
bool replyArrivesWhole(Fault::Kind kind)
{
    return kind == Fault::Kind::None || kind == Fault::Kind::Delay || kind == Fault::Kind::SplitReply
           || kind == Fault::Kind::Flood || kind == Fault::Kind::Drip || kind == Fault::Kind::Hold;
}

} // namespace

std::uint16_t crc16(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ CRC_TABLE[(crc ^ data[i]) & 0xFF]);
    return crc;
}

Bytes rtuFrame(std::uint8_t unit, const Bytes &pdu)
{
    Bytes frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

Bytes tcpFrame(std::uint16_t transaction, std::uint8_t unit, const Bytes &pdu)
{
    Bytes frame;
    frame.reserve(MBAP_HEADER_LENGTH + pdu.size());
    appendWord(frame, transaction);
    appendWord(frame, 0);
    appendWord(frame, static_cast<std::uint16_t>(pdu.size() + 1));
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

bool rtuCrcOk(const Bytes &frame)
{
    if (frame.size() < RTU_CRC_LENGTH + 1)
        return false;
    const std::size_t n = frame.size() - RTU_CRC_LENGTH;
    const std::uint16_t crc = crc16(frame.data(), n);
    return frame[n] == (crc & 0xFF) && frame[n + 1] == (crc >> 8);
}

struct SimController::State {
    mutable std::mutex mu;  // guards the data model, faults and log
    mutable std::condition_variable logChanged;
    std::vector<std::uint16_t> holding = std::vector<std::uint16_t>(REGISTER_SPACE, 0);
    std::vector<std::uint16_t> input = std::vector<std::uint16_t>(REGISTER_SPACE, 0);
    std::vector<std::uint8_t> coils = std::vector<std::uint8_t>(REGISTER_SPACE, 0);
    std::vector<std::uint8_t> discrete = std::vector<std::uint8_t>(REGISTER_SPACE, 0);

    std::deque<SimResult> results;             // under mu, oldest first
    std::optional<Clock::time_point> lastResultPoll;   // under mu
    std::vector<std::uint16_t> remoteWrites;   // under mu
    bool strictRemote = false;                 // under mu

    // A write into registers [start, start + count) refused by strict mode.
    bool refusedOutsideRemoteProgramming(unsigned start, unsigned count) const
    {
        return strictRemote && start < REMOTE_PROGRAMMING_REGISTER && count > 0
               && holding[REMOTE_PROGRAMMING_REGISTER] != REMOTE_PROGRAMMING_ON;
    }

    std::deque<Fault> queued;
    std::map<std::size_t, Fault> byIndex;
    std::vector<FaultRule> rules;
    std::vector<LoggedRequest> log;
    // Per logged frame, whether its turn is over (answered, or not); under mu. A frame logged
    // before the last clearRequests() counts for nothing after it.
    std::vector<bool> servedFrames;
    std::uint64_t logEpoch = 0;

    // Held replies: how many are held now, and releases not yet used; under mu.
    mutable std::condition_variable heldChanged;
    std::size_t held = 0;
    std::size_t drops = 0;   // drops not yet used (dropHeldReply)
    std::size_t releases = 0;

    std::atomic<int> baud{0};
    std::atomic<long long> turnaroundUs{20000};

    // TCP server
    std::thread tcpThread;
    std::atomic<bool> tcpStop{false};
    WakePipe tcpWake;
    int listenFd = -1;                    // owned by the TCP thread while it runs
    bool listenerUp = false;              // listenFd listens (else it only keeps the port)
    std::atomic<std::uint16_t> port{0};
    std::atomic<bool> listening{true};    // false while every new connection is refused
    int refuseCount = 0;                  // under mu
    std::size_t acceptedCount = 0;        // under mu

    // RTU server. The serial port acts as a line between the controller and the client that
    // opened it: each opening of the port by a client reaches a pseudo-terminal of its own, made
    // before any client could open it, so a client never reads what was sent before it opened,
    // however quickly it opens after another closed, and another program's open (stty, a second
    // client) never touches what waits for the one that has the port.
    struct Opening {
        int controllerSide = -1;   // the controller's side of the pseudo-terminal (ptmx), non-blocking
        int portFd = -1;           // the controller's own descriptor of the port, until a client opens it
        std::string portName;      // the pseudo-terminal's port side (/dev/pts/N)
        int watch = -1;            // tells when a client opens it, until one has
        bool gone = false;         // every client that opened it has closed it
        // What the client has sent that is no frame yet, and when it came.
        Bytes buf;
        Clock::time_point firstByte{}, lastByte{};
        bool resync = false;       // only the next silence marks where the frame ends
    };
    std::thread rtuThread;
    std::atomic<bool> rtuStop{false};
    std::size_t rtuBytesHeard = 0;   // under mu: every byte read from the clients so far
    WakePipe rtuWake;
    std::string deviceDir;    // a folder of this controller's own, made on the first start
    std::string devicePath;   // the name clients open: a link to the opening no client has yet
    int openWatch = -1;       // inotify: a client opens the port
    // The RTU thread's own: every opening that a client may still have open, and the one the
    // port's name leads to now (no client has opened it yet).
    std::vector<std::unique_ptr<Opening>> openings;
    Opening *unopened = nullptr;
    // Serving a request: from the frame's end until its reply has gone out, the controller
    // answers nothing else; of what comes meanwhile it keeps one request at most.
    bool busy = false;
    Opening *replyTo = nullptr;   // the opening the request being served came from
    bool lastPutDropped = false;  // the port's input was full: bytes were lost, as on a line

    // A frame in the request log: its place, in the log of the epoch it was logged in.
    struct LogRef {
        std::size_t index = 0;
        std::uint64_t epoch = 0;
    };

    LogRef logFrame(Transport t, const Bytes &frame)
    {
        std::lock_guard lock(mu);
        log.push_back({t, frame, Clock::now()});
        servedFrames.push_back(false);
        logChanged.notify_all();
        return {log.size() - 1, logEpoch};
    }

    void noteServed(LogRef frame)
    {
        std::lock_guard lock(mu);
        if (frame.epoch == logEpoch && frame.index < servedFrames.size())
            servedFrames[frame.index] = true;
        logChanged.notify_all();
    }

    Fault takeFault(std::size_t logIndex, const Bytes &pdu)
    {
        std::lock_guard lock(mu);
        if (auto it = byIndex.find(logIndex); it != byIndex.end()) {
            Fault f = it->second;
            byIndex.erase(it);
            return f;
        }
        for (auto it = rules.begin(); it != rules.end(); ++it) {
            if (it->functionCode && (pdu.empty() || pdu[0] != *it->functionCode))
                continue;
            if (it->firstRegister && (pdu.size() < 3 || word(pdu, 1) != *it->firstRegister))
                continue;
            const Fault f = it->fault;
            if (it->times != FaultRule::ALWAYS && --it->times <= 0)
                rules.erase(it);
            return f;
        }
        if (queued.empty())
            return Fault::none();
        Fault f = queued.front();
        queued.pop_front();
        return f;
    }

    Bytes answer(const Bytes &pdu, bool mayHandOverResult);

    // Puts the oldest queued result into the terminal's registers; under mu.
    void loadNextResult()
    {
        const SimResult &r = results.front();
        for (std::size_t i = 0; i < RESULT_TEXT_BYTES; i += 2) {
            const auto byteAt = [&](std::size_t k) {
                return k < r.record.size() ? static_cast<unsigned char>(r.record[k]) : 0u;
            };
            input[RESULT_TEXT_START + i / 2] = static_cast<std::uint16_t>(byteAt(i) << 8 | byteAt(i + 1));
        }
        std::copy(r.torqueTime.begin(), r.torqueTime.end(), input.begin() + TORQUE_TIME_START);
        std::copy(r.torqueAngle.begin(), r.torqueAngle.end(), input.begin() + TORQUE_ANGLE_START);
        results.pop_front();
    }

    // Sleeps, but returns false at once when the server is asked to stop.
    static bool pause(const WakePipe &wake, const std::atomic<bool> &stop, Clock::duration d)
    {
        const auto until = Clock::now() + d;
        while (!stop) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                // Sub-millisecond rest: poll cannot wait that precisely.
                if (until > Clock::now())
                    std::this_thread::sleep_until(until);
                return true;
            }
            pollfd p{wake.readFd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) > 0)
                wake.drain();
        }
        return false;
    }

    enum class HeldEnd { Send, Drop, Stop };

    // Keeps a reply until a release or a drop comes, `bound` passes or the server stops.
    HeldEnd hold(const std::atomic<bool> &stop, Clock::duration bound)
    {
        std::unique_lock lock(mu);
        ++held;
        heldChanged.notify_all();
        heldChanged.wait_for(lock, bound, [&] { return releases > 0 || drops > 0 || stop; });
        return endHold(stop);
    }

    // A held reply's wait is over (mu held): the release or drop that ended it is used up; with
    // neither (the bound passed) the reply is sent.
    HeldEnd endHold(bool stopped)
    {
        --held;
        HeldEnd end = stopped ? HeldEnd::Stop : HeldEnd::Send;
        if (releases > 0) {
            --releases;
        } else if (drops > 0) {
            --drops;
            end = stopped ? HeldEnd::Stop : HeldEnd::Drop;
        }
        heldChanged.notify_all();
        return end;
    }

    // Writes every byte, waiting for room when the peer is slow; false on error or stop.
    static bool writeAll(int fd, const std::uint8_t *data, std::size_t n, const WakePipe &wake,
                         const std::atomic<bool> &stop, bool socket)
    {
        while (n > 0) {
            if (stop)
                return false;
            const ssize_t w = socket ? ::send(fd, data, n, MSG_NOSIGNAL) : ::write(fd, data, n);
            if (w > 0) {
                data += w;
                n -= static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p[2] = {{fd, POLLOUT, 0}, {wake.readFd, POLLIN, 0}};
                ::poll(p, 2, 100);
                continue;
            }
            return false;
        }
        return true;
    }

    // Waits between the pieces of a reply; false when the reply is to end there.
    using Pause = std::function<bool(Clock::duration)>;

    // Puts bytes on the connection. On the serial line bytes go to the client the reply is
    // for; once that client has left they reach nobody, and bytes that find the client's input
    // full are lost (an overrun), as on a line: either way they count as sent, and nothing a
    // client does not read ever holds the controller up.
    bool put(int fd, const std::uint8_t *data, std::size_t n, Transport t, const WakePipe &wake,
             const std::atomic<bool> &stop)
    {
        if (t == Transport::Tcp)
            return writeAll(fd, data, n, wake, stop, true);
        lastPutDropped = false;
        if (stop)
            return false;
        if (!replyTo || replyTo->gone)
            return true;
        while (n > 0) {
            const ssize_t w = ::write(replyTo->controllerSide, data, n);
            if (w > 0) {
                data += w;
                n -= static_cast<std::size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                lastPutDropped = true;
                break;
            }
        }
        return true;
    }

    // How long one byte takes on the line (10 bits at the baud rate); nothing without one.
    Clock::duration byteTime() const
    {
        const int rate = baud;
        if (rate <= 0)
            return Clock::duration::zero();
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(BITS_PER_BYTE_ON_LINE) / rate));
    }

    // Sends one piece of a reply: at once, or at the line's pace. On the serial line each byte
    // goes once it would have crossed a line of that baud rate; over TCP the piece goes whole
    // once its last byte would have.
    bool sendPiece(int fd, const std::uint8_t *data, std::size_t n, Transport t, const WakePipe &wake,
                   const std::atomic<bool> &stop, const Pause &pauseFor)
    {
        const int rate = baud;
        if (rate <= 0 || n == 0)
            return put(fd, data, n, t, wake, stop);
        const auto byteTime = std::chrono::duration<double>(static_cast<double>(BITS_PER_BYTE_ON_LINE) / rate);
        const auto crossedBy = [&](std::size_t bytes) {
            return std::chrono::duration_cast<Clock::duration>(byteTime * static_cast<double>(bytes));
        };
        if (t == Transport::Tcp)
            return pauseFor(crossedBy(n)) && put(fd, data, n, t, wake, stop);
        const auto start = Clock::now();
        std::size_t sent = 0;
        while (sent < n) {
            // Every byte whose time has come goes now: a controller held up sends those at once.
            const auto now = Clock::now();
            std::size_t due = sent;
            while (due < n && start + crossedBy(due + 1) <= now)
                ++due;
            if (due == sent) {
                if (!pauseFor(start + crossedBy(sent + 1) - now))
                    return false;
                continue;
            }
            if (!put(fd, data + sent, due - sent, t, wake, stop))
                return false;
            sent = due;
        }
        return true;
    }

    // Applies the fault to the reply and sends it; false when the connection should close.
    bool deliver(int fd, Bytes reply, const Fault &fault, Transport t, const WakePipe &wake,
                 const std::atomic<bool> &stop, const Pause &pauseFor)
    {
        const bool socket = t == Transport::Tcp;
        switch (fault.kind) {
        case Fault::Kind::NoReply:
            return true;
        case Fault::Kind::DropConnection:
            if (socket && fault.count > 0) {
                {
                    std::lock_guard lock(mu);
                    refuseCount = -1;
                }
                listening = false;
                stopListening();   // this thread owns it
            }
            return !socket;
        case Fault::Kind::BadCrc:
            if (t == Transport::Rtu && reply.size() >= RTU_CRC_LENGTH) {
                reply[reply.size() - 1] ^= 0xFF;
                reply[reply.size() - 2] ^= 0xFF;
            } else if (!reply.empty()) {
                reply.back() ^= 0xFF;
            }
            break;
        case Fault::Kind::ShortReply:
            reply.resize(reply.size() - std::min<std::size_t>(reply.size(), static_cast<std::size_t>(std::max(0, fault.count))));
            break;
        case Fault::Kind::SurplusReply: {
            // The reply, then bytes that belong to nothing: the controller is free again once
            // the reply is out, and hears what comes while the surplus follows.
            if (!sendPiece(fd, reply.data(), reply.size(), t, wake, stop, pauseFor))
                return !socket;
            if (t == Transport::Rtu)
                replyIsOut();
            const Bytes surplus(static_cast<std::size_t>(std::max(0, fault.count)), SURPLUS_BYTE);
            return sendPiece(fd, surplus.data(), surplus.size(), t, wake, stop, pauseFor) || !socket;
        }
        case Fault::Kind::Delay:
            if (!pauseFor(std::chrono::milliseconds(fault.ms)))
                return false;
            break;
        case Fault::Kind::Hold:
            switch (hold(stop, std::chrono::milliseconds(fault.ms))) {
            case HeldEnd::Stop: return false;
            case HeldEnd::Drop: return true;   // never answered, as NoReply
            case HeldEnd::Send: break;
            }
            break;
        case Fault::Kind::SplitReply: {
            std::size_t first = fault.count > 0 ? static_cast<std::size_t>(fault.count) : reply.size() / 2;
            first = std::min(first, reply.size());
            if (!sendPiece(fd, reply.data(), first, t, wake, stop, pauseFor))
                return !socket;
            if (!pauseFor(std::chrono::milliseconds(fault.ms)))
                return false;
            return sendPiece(fd, reply.data() + first, reply.size() - first, t, wake, stop, pauseFor) || !socket;
        }
        case Fault::Kind::Flood: {
            if (!sendPiece(fd, reply.data(), reply.size(), t, wake, stop, pauseFor))
                return !socket;
            if (t == Transport::Rtu)
                replyIsOut();
            const Bytes junk(4096, SURPLUS_BYTE);
            const auto until = Clock::now() + std::chrono::milliseconds(fault.ms);
            while (fault.ms == 0 || Clock::now() < until) {
                if (!socket && (!replyTo || replyTo->gone))
                    return true;   // nobody left on the line to flood
                if (!sendPiece(fd, junk.data(), junk.size(), t, wake, stop, pauseFor))
                    return !socket;   // the client hung up, or the controller stops
                // A client that reads nothing: the junk is lost until it reads again.
                if (!socket && lastPutDropped && !pauseFor(std::chrono::milliseconds(1)))
                    return false;
            }
            return true;
        }
        case Fault::Kind::AlterByte:
            if (fault.count >= 0 && static_cast<std::size_t>(fault.count) < reply.size()) {
                reply[static_cast<std::size_t>(fault.count)] ^= fault.code;
                if (t == Transport::Rtu && reply.size() >= RTU_CRC_LENGTH) {
                    reply.resize(reply.size() - RTU_CRC_LENGTH);
                    const std::uint16_t crc = crc16(reply);
                    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
                    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
                }
            }
            break;
        case Fault::Kind::JunkAhead:
            reply.insert(reply.begin(), static_cast<std::size_t>(std::max(0, fault.count)), SURPLUS_BYTE);
            break;
        case Fault::Kind::Drip: {
            // One byte at a time, never faster than the line carries them: the first once it has
            // crossed, each next one the gap or a byte time later, whichever is longer.
            const auto perByte = byteTime();
            auto due = Clock::now() + perByte;
            for (std::size_t i = 0; i < reply.size(); ++i) {
                if (i > 0)
                    due += std::max<Clock::duration>(std::chrono::milliseconds(fault.ms), perByte);
                if (due > Clock::now() && !pauseFor(due - Clock::now()))
                    return false;
                if (!put(fd, reply.data() + i, 1, t, wake, stop))
                    return !socket;
            }
            return true;
        }
        case Fault::Kind::Exception:
        case Fault::Kind::None:
            break;
        }
        return sendPiece(fd, reply.data(), reply.size(), t, wake, stop, pauseFor) || !socket;
    }

    // --- TCP
    // Listens on 127.0.0.1. Port 0 takes a free port, bound by its number: such a socket keeps
    // its port when it stops listening (stopListening), so no other program's controller can
    // take the port while a client of this one may still connect to it.
    bool openListener(std::uint16_t wantedPort)
    {
        if (wantedPort != 0)
            return openListenerOn(wantedPort);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::optional<std::uint16_t> free = freeLoopbackPort();
            if (!free)
                return false;
            if (openListenerOn(*free))
                return true;
            if (errno != EADDRINUSE)
                return false;
        }
        return false;
    }

    static std::optional<std::uint16_t> freeLoopbackPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::nullopt;
        sockaddr_in addr = loopback(0);
        socklen_t len = sizeof addr;
        std::optional<std::uint16_t> port;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return port;
    }

    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never a real network
        return addr;
    }

    bool openListenerOn(std::uint16_t wantedPort)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        // Listening again once refusals end must not wait for the closed connections' TIME_WAIT.
        // A free-port probe never picks a port bound here, listening or not.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = loopback(wantedPort);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
            const int reason = errno;
            ::close(fd);
            errno = reason;
            return false;
        }
        listenFd = fd;
        listenerUp = true;
        port = wantedPort;
        return true;
    }

    // Connects are refused from now on; the port stays this controller's.
    void stopListening()
    {
        if (listenFd >= 0 && listenerUp)
            ::shutdown(listenFd, SHUT_RDWR);
        listenerUp = false;
    }

    bool listenAgain()
    {
        if (listenFd >= 0 && ::listen(listenFd, 16) == 0) {
            listenerUp = true;
            return true;
        }
        return false;
    }

    struct TcpClient {
        int fd;
        Bytes buf;
    };

    // Handles every complete request in the client's buffer; false when the connection goes.
    bool serveTcpBuffer(TcpClient &c)
    {
        while (c.buf.size() >= MBAP_HEADER_LENGTH) {
            const std::size_t length = word(c.buf, 4);
            // The length counts the unit identifier and the PDU; anything else is not a request
            // this controller can frame, so it is dropped unanswered.
            if (length < 2 || length > 254) {
                noteServed(logFrame(Transport::Tcp, c.buf));
                c.buf.clear();
                return true;
            }
            const std::size_t total = MBAP_HEADER_LENGTH - 1 + length;
            if (c.buf.size() < total)
                return true;
            Bytes frame(c.buf.begin(), c.buf.begin() + static_cast<std::ptrdiff_t>(total));
            c.buf.erase(c.buf.begin(), c.buf.begin() + static_cast<std::ptrdiff_t>(total));
            const LogRef logged = logFrame(Transport::Tcp, frame);
            if (word(frame, 2) != 0 || frame[6] != TCP_UNIT_ID) {
                noteServed(logged);
                continue;
            }
            const Bytes pdu(frame.begin() + MBAP_HEADER_LENGTH, frame.end());
            const Fault fault = takeFault(logged.index, pdu);
            Bytes replyPdu = fault.kind == Fault::Kind::Exception ? exceptionPdu(pdu[0], fault.code)
                                                                  : answer(pdu, replyArrivesWhole(fault.kind));
            const Bytes reply = tcpFrame(word(frame, 0), TCP_UNIT_ID, replyPdu);
            const bool keep = deliver(c.fd, reply, fault, Transport::Tcp, tcpWake, tcpStop,
                                      [this](Clock::duration d) { return pause(tcpWake, tcpStop, d); });
            noteServed(logged);
            if (!keep)
                return false;
        }
        return true;
    }

    void tcpLoop()
    {
        std::vector<TcpClient> clients;
        while (!tcpStop) {
            // Refusing every connection stops the listening, so connects are refused outright;
            // it listens again on the same port once refusals are cleared.
            if (!listening && listenerUp) {
                stopListening();
            } else if (listening && !listenerUp && !listenAgain()) {
                std::cerr << "tessel-sim: cannot listen again on port " << port << '\n';
                pause(tcpWake, tcpStop, std::chrono::milliseconds(50));
                continue;
            }
            std::vector<pollfd> fds;
            fds.push_back({tcpWake.readFd, POLLIN, 0});
            if (listenerUp)
                fds.push_back({listenFd, POLLIN, 0});
            const std::size_t firstClient = fds.size();
            for (const auto &c : clients)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                std::cerr << "tessel-sim: poll failed: " << std::strerror(errno) << '\n';
                return;
            }
            if (fds[0].revents)
                tcpWake.drain();
            if (listenerUp && fds[1].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    bool refuse = false;
                    {
                        std::lock_guard lock(mu);
                        if (refuseCount != 0) {
                            refuse = true;
                            if (refuseCount > 0)
                                --refuseCount;
                        } else {
                            ++acceptedCount;
                        }
                    }
                    if (refuse) {
                        // Reset rather than a clean close: the client sees the connection fail.
                        linger l{1, 0};
                        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                        ::close(fd);
                    } else {
                        clients.push_back({fd, {}});
                    }
                }
            }
            std::vector<int> gone;
            for (std::size_t i = firstClient; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                auto &c = clients[i - firstClient];
                std::uint8_t buf[4096];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
                    gone.push_back(c.fd);
                    continue;
                }
                if (n > 0) {
                    c.buf.insert(c.buf.end(), buf, buf + n);
                    if (!serveTcpBuffer(c))
                        gone.push_back(c.fd);
                }
            }
            for (int fd : gone) {
                ::close(fd);
                std::erase_if(clients, [fd](const TcpClient &c) { return c.fd == fd; });
            }
        }
        for (auto &c : clients)
            ::close(c.fd);
    }

    // --- RTU
    // The serial side acts as a line: a frame ends where its function code and byte count say,
    // or at the silence the line's speed gives (3.5 characters, 1.75 ms above 19200 baud; 20 ms
    // without a baud rate). Each reply goes out once, a turnaround after its request (at the
    // line's pace with a baud rate), to the client that sent it; what the client empties is gone;
    // a reply for a client that left reaches nobody. Requests are served one at a time: of what
    // comes while the controller serves one, the last request heard whole is answered next and
    // every one before it is lost, as a receiver that holds one frame keeps them.

    // The silence that ends a frame on the line.
    Clock::duration frameSilence() const
    {
        const int rate = baud;
        if (rate <= 0)
            return RTU_SILENCE;
        if (rate > 19200)
            return std::chrono::microseconds(1750);
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(3.5 * BITS_PER_BYTE_ON_LINE / rate));
    }

    // Makes the opening that the port's name leads to from now on: a pseudo-terminal that no
    // client has had, raw, watched for a client's open. False when none can be made (errno).
    bool newUnopened()
    {
        auto o = std::make_unique<Opening>();
        char name[256] = {};
        if (::openpty(&o->controllerSide, &o->portFd, name, nullptr, nullptr) != 0)
            return false;
        termios tio{};
        if (::tcgetattr(o->portFd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(o->portFd, TCSANOW, &tio);
        }
        ::fcntl(o->controllerSide, F_SETFL, ::fcntl(o->controllerSide, F_GETFL) | O_NONBLOCK);
        ::fcntl(o->controllerSide, F_SETFD, FD_CLOEXEC);
        ::fcntl(o->portFd, F_SETFD, FD_CLOEXEC);
        o->portName = name;
        // The watch comes after the controller's own open, so that only clients count.
        if (openWatch >= 0)
            o->watch = ::inotify_add_watch(openWatch, name, IN_OPEN);
        // The name moves to the new pseudo-terminal in one step: an open of the name reaches
        // either the one before or this one, never nothing.
        const std::string nextName = devicePath + ".next";
        ::unlink(nextName.c_str());
        if (::symlink(name, nextName.c_str()) != 0 || ::rename(nextName.c_str(), devicePath.c_str()) != 0) {
            const int reason = errno;
            ::unlink(nextName.c_str());
            closeOpening(*o);
            errno = reason;
            return false;
        }
        unopened = o.get();
        openings.push_back(std::move(o));
        return true;
    }

    static void closeOpening(Opening &o)
    {
        closeFd(o.controllerSide);
        closeFd(o.portFd);
    }

    // A client has opened the port: its opening is its own from now on, and the port's name
    // leads to a new one. The controller lets go of its own descriptor of the port, so that the
    // pseudo-terminal hangs up once every client has closed it.
    void clientOpened()
    {
        Opening *o = unopened;
        if (!o)
            return;
        if (o->watch >= 0)
            ::inotify_rm_watch(openWatch, o->watch);
        o->watch = -1;
        closeFd(o->portFd);
        unopened = nullptr;
        if (!newUnopened())
            std::cerr << "tessel-sim: cannot make a new pseudo-terminal (" << std::strerror(errno)
                      << "): the next client shares the last one's\n";
    }

    // Reads, without waiting, the opens the watch has seen.
    void readOpenWatch()
    {
        if (openWatch < 0)
            return;
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t n = ::read(openWatch, events, sizeof events);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(events + at);
                // Events lost: a client may have opened it.
                if ((e->mask & IN_Q_OVERFLOW) || ((e->mask & IN_OPEN) && unopened && e->wd == unopened->watch))
                    clientOpened();
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // Reads what a client sent, without waiting.
    void readFrom(Opening &o)
    {
        std::uint8_t chunk[4096];
        for (;;) {
            const ssize_t n = ::read(o.controllerSide, chunk, sizeof chunk);
            if (n <= 0)
                return;
            const auto now = Clock::now();
            if (o.buf.empty())
                o.firstByte = now;
            o.lastByte = now;
            o.buf.insert(o.buf.end(), chunk, chunk + n);
            {
                std::lock_guard lock(mu);
                rtuBytesHeard += static_cast<std::size_t>(n);
            }
            logChanged.notify_all();
        }
    }

    // Waits up to `timeout` (none: without end) for a client or a wake-up and reads what came:
    // the opens, what the clients sent, and which openings every client has left. The wait is as
    // fine as the system's clock, so a wait shorter than a millisecond reads the clients too.
    // False when the wait fails (errno says why).
    bool pollClients(std::optional<Clock::duration> timeout)
    {
        std::vector<pollfd> fds{{rtuWake.readFd, POLLIN, 0}};
        if (openWatch >= 0)
            fds.push_back({openWatch, POLLIN, 0});
        const std::size_t firstOpening = fds.size();
        std::vector<Opening *> polled;
        for (const auto &o : openings) {
            if (o.get() == unopened || o->gone)
                continue;
            fds.push_back({o->controllerSide, POLLIN, 0});
            polled.push_back(o.get());
        }
        timespec wait{};
        if (timeout) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(*timeout, Clock::duration::zero()));
            wait.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
        }
        if (::ppoll(fds.data(), fds.size(), timeout ? &wait : nullptr, nullptr) < 0)
            return errno == EINTR;
        if (fds[0].revents)
            rtuWake.drain();
        // A client's open comes before anything it sends.
        if (openWatch >= 0 && fds[1].revents)
            readOpenWatch();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[firstOpening + i].revents;
            if (revents & POLLIN)
                readFrom(*polled[i]);
            // Every client has closed it: what it sent before is read, nothing more reaches it.
            else if (revents & (POLLHUP | POLLERR))
                polled[i]->gone = true;
        }
        return true;
    }

    // Waits until `until` while the clients go on as they would on a line: what they send
    // meanwhile is read, in every wait however short (at 9600 baud the next byte of a reply is
    // never a whole millisecond away). False when the server stops.
    bool waitReadingTheClients(Clock::time_point until)
    {
        while (!rtuStop) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero())
                return true;
            if (!pollClients(left))
                return false;
        }
        return false;
    }

    // Keeps a held reply while reading what the clients send.
    HeldEnd holdReadingTheClients(Clock::duration bound)
    {
        std::unique_lock lock(mu);
        ++held;
        heldChanged.notify_all();
        const auto until = Clock::now() + bound;
        while (!(releases > 0 || drops > 0 || rtuStop) && Clock::now() < until) {
            heldChanged.wait_for(lock, std::chrono::milliseconds(5));
            lock.unlock();
            pollClients(Clock::duration::zero());
            lock.lock();
        }
        return endHold(rtuStop);
    }

    void serveRtuFrame(Opening &from, const Bytes &frame, Clock::time_point firstByte)
    {
        const LogRef logged = logFrame(Transport::Rtu, frame);
        // The request has only fully arrived once its bytes would have crossed the line.
        const auto received = std::max(firstByte + byteTime() * static_cast<long>(frame.size()), Clock::now());

        const bool accepted = frame.size() >= 1 + 1 + RTU_CRC_LENGTH && rtuCrcOk(frame) && frame[0] == RTU_UNIT_ADDRESS;
        if (accepted) {
            busy = true;
            replyTo = &from;
            serveAccepted(frame, logged.index, received);
            replyTo = nullptr;
            if (busy)
                replyIsOut();
        }
        noteServed(logged);
    }

    // The whole request that ends `buf` after bytes that are none, if there is one.
    static Bytes wholeRequestAtTheEnd(const Bytes &buf)
    {
        for (std::size_t at = 1; at < buf.size(); ++at) {
            const Bytes tail(buf.begin() + static_cast<std::ptrdiff_t>(at), buf.end());
            const auto need = rtuRequestLength(tail);
            if (need && *need == tail.size() && rtuCrcOk(tail))
                return tail;
        }
        return {};
    }

    // The reply has gone out: the controller is free again. Of what came while it served the
    // request, it kept what a receiver that holds one frame keeps: the last request heard whole
    // (answered next), or the start of one still coming; every request before it, and anything
    // that is no request, is lost.
    void replyIsOut()
    {
        busy = false;
        Opening *latest = nullptr;
        for (const auto &o : openings) {
            Bytes kept;
            std::size_t at = 0;
            while (at < o->buf.size()) {
                const Bytes rest(o->buf.begin() + static_cast<std::ptrdiff_t>(at), o->buf.end());
                const auto need = rtuRequestLength(rest);
                if (need && (*need == 0 || rest.size() < *need)) {
                    kept = rest;   // still coming
                    break;
                }
                if (!need || !rtuCrcOk(Bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(*need)))) {
                    // No request here (stray bytes, a function the controller does not size):
                    // the receiver took it as a frame of its own, and a request heard whole
                    // after it is the last frame.
                    kept = wholeRequestAtTheEnd(rest);
                    break;
                }
                kept.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(*need));
                at += *need;
            }
            o->buf = std::move(kept);
            o->resync = false;
            if (!o->buf.empty() && (!latest || o->lastByte > latest->lastByte))
                latest = o.get();
        }
        for (const auto &o : openings) {
            if (o.get() != latest)
                o->buf.clear();
        }
        if (latest)
            latest->firstByte = std::max(latest->firstByte, latest->lastByte - byteTime() * static_cast<long>(latest->buf.size()));
    }

    void serveAccepted(const Bytes &frame, std::size_t logIndex, Clock::time_point received)
    {
        const Bytes pdu(frame.begin() + 1, frame.end() - RTU_CRC_LENGTH);
        Fault fault = takeFault(logIndex, pdu);
        const Bytes replyPdu = fault.kind == Fault::Kind::Exception ? exceptionPdu(pdu[0], fault.code)
                                                                    : answer(pdu, replyArrivesWhole(fault.kind));
        if (replyPdu.empty())
            return;
        auto sendAt = received + std::chrono::microseconds(turnaroundUs.load());
        if (fault.kind == Fault::Kind::Delay) {
            sendAt += std::chrono::milliseconds(fault.ms);
            fault = Fault::none();
        }
        if (!waitReadingTheClients(sendAt))
            return;
        if (fault.kind == Fault::Kind::Hold) {
            if (holdReadingTheClients(std::chrono::milliseconds(fault.ms)) != HeldEnd::Send)
                return;   // a dropped reply is never sent
            fault = Fault::none();
        }
        deliver(-1, rtuFrame(RTU_UNIT_ADDRESS, replyPdu), fault, Transport::Rtu, rtuWake, rtuStop,
                [this](Clock::duration d) { return waitReadingTheClients(Clock::now() + d); });
    }

    // Serves every frame the openings' input holds by now.
    void serveWhatHasCome()
    {
        for (std::size_t i = 0; i < openings.size() && !rtuStop; ++i) {
            Opening &o = *openings[i];
            while (!o.resync && !o.buf.empty() && !rtuStop) {
                const auto need = rtuRequestLength(o.buf);
                if (!need || *need == 0 || o.buf.size() < *need)
                    break;
                const Bytes frame(o.buf.begin(), o.buf.begin() + static_cast<std::ptrdiff_t>(*need));
                if (!rtuCrcOk(frame)) {
                    // The frame may be longer than its byte count claims: let the silence
                    // after it decide, as a line-driven slave would.
                    o.resync = true;
                    break;
                }
                o.buf.erase(o.buf.begin(), o.buf.begin() + static_cast<std::ptrdiff_t>(*need));
                const auto firstByte = o.firstByte;
                o.firstByte = o.lastByte;
                serveRtuFrame(o, frame, firstByte);
            }
            if (!o.buf.empty() && Clock::now() - o.lastByte >= frameSilence()) {
                Bytes frame;
                frame.swap(o.buf);
                o.resync = false;
                serveRtuFrame(o, frame, o.firstByte);
            }
        }
    }

    // Openings every client has left hear nothing more: their pseudo-terminals go.
    void forgetLeftOpenings()
    {
        std::erase_if(openings, [this](const std::unique_ptr<Opening> &o) {
            if (!o->gone || o.get() == unopened)
                return false;
            closeOpening(*o);
            return true;
        });
    }

    void rtuLoop()
    {
        while (!rtuStop) {
            std::optional<Clock::duration> timeout;
            for (const auto &o : openings) {
                if (o->buf.empty())
                    continue;
                // Exactly until the frame's silence is over: a frame ends when the line says so,
                // not at the next whole millisecond.
                const Clock::duration wait = std::max<Clock::duration>(Clock::duration::zero(),
                                                                       o->lastByte + frameSilence() - Clock::now());
                timeout = timeout ? std::min(*timeout, wait) : wait;
            }
            if (!pollClients(timeout)) {
                std::cerr << "tessel-sim: poll failed: " << std::strerror(errno) << '\n';
                return;
            }
            serveWhatHasCome();
            forgetLeftOpenings();
        }
    }
};

Bytes SimController::State::answer(const Bytes &pdu, bool mayHandOverResult)
{
    if (pdu.empty())
        return {};
    const std::uint8_t fc = pdu[0];
    const auto rangeOk = [](unsigned start, unsigned count) { return start + count <= REGISTER_SPACE; };
    std::lock_guard lock(mu);
    switch (fc) {
    case FC_READ_COILS:
    case FC_READ_DISCRETE_INPUTS:
    case FC_READ_HOLDING_REGISTERS:
    case FC_READ_INPUT_REGISTERS: {
        if (pdu.size() != FIXED_PDU_LENGTH)
            return exceptionPdu(fc, EX_ILLEGAL_DATA_VALUE);
        const unsigned start = word(pdu, 1), count = word(pdu, 3);
        const bool bits = fc == FC_READ_COILS || fc == FC_READ_DISCRETE_INPUTS;
        if (count < 1 || count > (bits ? MAX_READ_BITS : MAX_READ_REGISTERS))
            return exceptionPdu(fc, EX_ILLEGAL_DATA_VALUE);
        if (!rangeOk(start, count))
            return exceptionPdu(fc, EX_ILLEGAL_DATA_ADDRESS);
        const bool coversResultReady = fc == FC_READ_INPUT_REGISTERS && start <= RESULT_READY_REGISTER
                                       && RESULT_READY_REGISTER < start + count;
        if (coversResultReady)
            lastResultPoll = Clock::now();
        const bool handsOverResult = coversResultReady && mayHandOverResult && !results.empty();
        if (handsOverResult) {
            loadNextResult();
            input[RESULT_READY_REGISTER] = 1;
        }
        Bytes reply{fc};
        if (bits) {
            const auto &src = fc == FC_READ_COILS ? coils : discrete;
            reply.push_back(static_cast<std::uint8_t>((count + 7) / 8));
            reply.resize(2 + (count + 7) / 8, 0);
            for (unsigned i = 0; i < count; ++i)
                if (src[start + i])
                    reply[2 + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        } else {
            const auto &src = fc == FC_READ_HOLDING_REGISTERS ? holding : input;
            reply.push_back(static_cast<std::uint8_t>(2 * count));
            for (unsigned i = 0; i < count; ++i)
                appendWord(reply, src[start + i]);
        }
        if (handsOverResult)
            input[RESULT_READY_REGISTER] = 0;
        return reply;
    }
    case FC_WRITE_SINGLE_REGISTER:
        if (pdu.size() != FIXED_PDU_LENGTH)
            return exceptionPdu(fc, EX_ILLEGAL_DATA_VALUE);
        if (refusedOutsideRemoteProgramming(word(pdu, 1), 1))
            return exceptionPdu(fc, EX_SERVER_DEVICE_FAILURE);
        holding[word(pdu, 1)] = word(pdu, 3);
        if (word(pdu, 1) == REMOTE_PROGRAMMING_REGISTER)
            remoteWrites.push_back(word(pdu, 3));
        return pdu;
    case FC_WRITE_MULTIPLE_COILS:
    case FC_WRITE_MULTIPLE_REGISTERS: {
        if (pdu.size() < WRITE_MULTIPLE_HEADER)
            return exceptionPdu(fc, EX_ILLEGAL_DATA_VALUE);
        const unsigned start = word(pdu, 1), count = word(pdu, 3), byteCount = pdu[5];
        const bool registers = fc == FC_WRITE_MULTIPLE_REGISTERS;
        const unsigned wantBytes = registers ? 2 * count : (count + 7) / 8;
        if (count < 1 || count > (registers ? MAX_WRITE_REGISTERS : MAX_WRITE_COILS) || byteCount != wantBytes
            || pdu.size() != WRITE_MULTIPLE_HEADER + byteCount)
            return exceptionPdu(fc, EX_ILLEGAL_DATA_VALUE);
        if (!rangeOk(start, count))
            return exceptionPdu(fc, EX_ILLEGAL_DATA_ADDRESS);
        if (registers && refusedOutsideRemoteProgramming(start, count))
            return exceptionPdu(fc, EX_SERVER_DEVICE_FAILURE);
        for (unsigned i = 0; i < count; ++i) {
            if (registers) {
                holding[start + i] = word(pdu, WRITE_MULTIPLE_HEADER + 2 * i);
                if (start + i == REMOTE_PROGRAMMING_REGISTER)
                    remoteWrites.push_back(holding[start + i]);
            } else {
                coils[start + i] = (pdu[WRITE_MULTIPLE_HEADER + i / 8] >> (i % 8)) & 1;
            }
        }
        return Bytes(pdu.begin(), pdu.begin() + FIXED_PDU_LENGTH);
    }
    default:
        return exceptionPdu(fc, EX_ILLEGAL_FUNCTION);
    }
}

SimController::SimController() : d(std::make_shared<State>()) { loadControllerImage(*this); }

SimController::~SimController()
{
    stop();
    if (!d->deviceDir.empty())
        ::rmdir(d->deviceDir.c_str());
}

void SimController::setHoldingRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(d->mu);
    d->holding[address] = value;
}

std::uint16_t SimController::holdingRegister(std::uint16_t address) const
{
    std::lock_guard lock(d->mu);
    return d->holding[address];
}

void SimController::setHoldingRegisters(std::uint16_t start, const std::vector<std::uint16_t> &values)
{
    std::lock_guard lock(d->mu);
    for (std::size_t i = 0; i < values.size() && start + i < REGISTER_SPACE; ++i)
        d->holding[start + i] = values[i];
}

std::vector<std::uint16_t> SimController::holdingRegisters(std::uint16_t start, std::size_t count) const
{
    std::lock_guard lock(d->mu);
    const std::size_t end = std::min<std::size_t>(REGISTER_SPACE, start + count);
    return {d->holding.begin() + start, d->holding.begin() + static_cast<std::ptrdiff_t>(end)};
}

void SimController::setInputRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(d->mu);
    d->input[address] = value;
}

std::uint16_t SimController::inputRegister(std::uint16_t address) const
{
    std::lock_guard lock(d->mu);
    return d->input[address];
}

void SimController::setInputRegisters(std::uint16_t start, const std::vector<std::uint16_t> &values)
{
    std::lock_guard lock(d->mu);
    for (std::size_t i = 0; i < values.size() && start + i < REGISTER_SPACE; ++i)
        d->input[start + i] = values[i];
}

std::vector<std::uint16_t> SimController::inputRegisters(std::uint16_t start, std::size_t count) const
{
    std::lock_guard lock(d->mu);
    const std::size_t end = std::min<std::size_t>(REGISTER_SPACE, start + count);
    return {d->input.begin() + start, d->input.begin() + static_cast<std::ptrdiff_t>(end)};
}

void SimController::setCoil(std::uint16_t address, bool on)
{
    std::lock_guard lock(d->mu);
    d->coils[address] = on;
}

bool SimController::coil(std::uint16_t address) const
{
    std::lock_guard lock(d->mu);
    return d->coils[address];
}

void SimController::setDiscreteInput(std::uint16_t address, bool on)
{
    std::lock_guard lock(d->mu);
    d->discrete[address] = on;
}

bool SimController::discreteInput(std::uint16_t address) const
{
    std::lock_guard lock(d->mu);
    return d->discrete[address];
}

bool SimController::startTcp(std::uint16_t port)
{
    if (d->tcpThread.joinable())
        return false;
    if (!d->tcpWake.open())
        return false;
    if (!d->openListener(port)) {
        const int reason = errno;
        d->tcpWake.close();
        errno = reason;
        return false;
    }
    d->tcpStop = false;
    d->tcpThread = std::thread([s = d] {
        try {
            s->tcpLoop();
        } catch (const std::exception &e) {
            std::cerr << "tessel-sim: TCP server stopped: " << e.what() << '\n';
        }
    });
    return true;
}

std::uint16_t SimController::tcpPort() const { return d->port; }

bool SimController::startRtu()
{
    if (d->rtuThread.joinable())
        return false;
    // Clients open a name of this controller's own, never the pseudo-terminal's: a
    // pseudo-terminal given back when the controller stops goes to the next program that asks
    // for one, and a client of this controller that opened it by its old name would reach that
    // program's controller. The name points nowhere while the controller is stopped.
    if (d->deviceDir.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-sim-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return false;
        d->deviceDir = pattern;
        d->devicePath = pattern + "/rtu";
    }
    if (!d->rtuWake.open())
        return false;
    // The watch tells when a client opens the port, so that the next client's open reaches a
    // pseudo-terminal of its own.
    d->openWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->openWatch < 0)
        std::cerr << "tessel-sim: cannot watch the serial port's opens (" << std::strerror(errno)
                  << "): every client shares one pseudo-terminal\n";
    ::unlink(d->devicePath.c_str());
    if (!d->newUnopened()) {
        const int reason = errno;
        closeFd(d->openWatch);
        d->rtuWake.close();
        errno = reason;
        return false;
    }
    // Without the watch: one opening for every client, served as if a client had it.
    if (d->openWatch < 0)
        d->unopened = nullptr;
    d->rtuStop = false;
    d->rtuThread = std::thread([s = d] {
        try {
            s->rtuLoop();
        } catch (const std::exception &e) {
            std::cerr << "tessel-sim: RTU server stopped: " << e.what() << '\n';
        }
    });
    return true;
}

std::string SimController::rtuDevicePath() const { return d->devicePath; }

void SimController::stop()
{
    // A held reply lets go at once when its server stops.
    const auto wakeHeld = [this] {
        {
            std::lock_guard lock(d->mu);   // the stop flag is seen by the wait, or the wait starts after it
        }
        d->heldChanged.notify_all();
    };
    if (d->tcpThread.joinable()) {
        d->tcpStop = true;
        wakeHeld();
        d->tcpWake.wake();
        d->tcpThread.join();
        keepPortUntilTheProgramEnds(d->listenFd);
        d->listenerUp = false;
        d->tcpWake.close();
    }
    stopRtu();
}

void SimController::stopRtu()
{
    if (!d->rtuThread.joinable())
        return;
    {
        std::lock_guard lock(d->mu);   // the stop flag is seen by a held reply's wait, or the wait starts after it
        d->rtuStop = true;
    }
    d->heldChanged.notify_all();
    d->rtuWake.wake();
    d->rtuThread.join();
    // The name goes before the pseudo-terminals do: every client's port hangs up, as when a
    // USB adapter is unplugged.
    ::unlink(d->devicePath.c_str());
    for (const auto &o : d->openings)
        State::closeOpening(*o);
    d->openings.clear();
    d->unopened = nullptr;
    closeFd(d->openWatch);
    d->rtuWake.close();
}

void SimController::setBaud(int baud) { d->baud = std::max(0, baud); }

void SimController::setRtuTurnaround(std::chrono::microseconds turnaround)
{
    d->turnaroundUs = std::max<long long>(0, turnaround.count());
}

void SimController::pushFault(const Fault &fault)
{
    std::lock_guard lock(d->mu);
    d->queued.push_back(fault);
}

void SimController::setFaultForRequest(std::size_t logIndex, const Fault &fault)
{
    std::lock_guard lock(d->mu);
    d->byIndex[logIndex] = fault;
}

void SimController::addFaultRule(const FaultRule &rule)
{
    std::lock_guard lock(d->mu);
    if (rule.times != 0)
        d->rules.push_back(rule);
}

void SimController::clearFaults()
{
    std::lock_guard lock(d->mu);
    d->queued.clear();
    d->byIndex.clear();
    d->rules.clear();
}

void SimController::releaseHeldReply()
{
    std::lock_guard lock(d->mu);
    ++d->releases;
    d->heldChanged.notify_all();
}

void SimController::dropHeldReply()
{
    std::lock_guard lock(d->mu);
    ++d->drops;
    d->heldChanged.notify_all();
}

std::size_t SimController::heldReplies() const
{
    std::lock_guard lock(d->mu);
    return d->held;
}

bool SimController::waitForHeldReply(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mu);
    return d->heldChanged.wait_for(lock, timeout, [&] { return d->held > 0; });
}

void SimController::refuseConnections(int attempts)
{
    {
        std::lock_guard lock(d->mu);
        d->refuseCount = attempts;
    }
    d->listening = attempts >= 0;
    d->tcpWake.wake();
}

void SimController::clearRefusal()
{
    {
        std::lock_guard lock(d->mu);
        d->refuseCount = 0;
    }
    d->listening = true;
    d->tcpWake.wake();
}

std::size_t SimController::acceptedConnections() const
{
    std::lock_guard lock(d->mu);
    return d->acceptedCount;
}

std::vector<LoggedRequest> SimController::requests() const
{
    std::lock_guard lock(d->mu);
    return d->log;
}

std::vector<Bytes> SimController::requestFrames() const
{
    std::lock_guard lock(d->mu);
    std::vector<Bytes> frames;
    frames.reserve(d->log.size());
    for (const auto &r : d->log)
        frames.push_back(r.frame);
    return frames;
}

std::size_t SimController::requestCount() const
{
    std::lock_guard lock(d->mu);
    return d->log.size();
}

std::vector<std::uint16_t> SimController::remoteProgrammingWrites() const
{
    std::lock_guard lock(d->mu);
    return d->remoteWrites;
}

void SimController::clearRemoteProgrammingWrites()
{
    std::lock_guard lock(d->mu);
    d->remoteWrites.clear();
}

void SimController::setStrictRemoteProgramming(bool on)
{
    std::lock_guard lock(d->mu);
    d->strictRemote = on;
}

void SimController::clearRequests()
{
    std::lock_guard lock(d->mu);
    d->log.clear();
    d->servedFrames.clear();
    ++d->logEpoch;
}

bool SimController::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mu);
    return d->logChanged.wait_for(lock, timeout, [&] { return d->log.size() >= count; });
}

bool SimController::waitForRtuBytesHeard(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mu);
    return d->logChanged.wait_for(lock, timeout, [&] { return d->rtuBytesHeard >= count; });
}

bool SimController::waitForServed(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mu);
    return d->logChanged.wait_for(lock, timeout, [&] {
        return d->servedFrames.size() >= count
               && std::all_of(d->servedFrames.begin(), d->servedFrames.begin() + static_cast<std::ptrdiff_t>(count),
                              [](bool served) { return served; });
    });
}

Bytes SimController::answerPdu(const Bytes &requestPdu) { return d->answer(requestPdu, true); }

void SimController::setFirmwareVersion(std::string_view text)
{
    std::string bytes(text.substr(0, 2 * VERSION_TEXT_REGISTERS));
    bytes.resize(2 * VERSION_TEXT_REGISTERS, '\0');
    std::lock_guard lock(d->mu);
    for (std::size_t r = 0; r < VERSION_TEXT_REGISTERS; ++r)
        d->input[VERSION_TEXT_START + r] = static_cast<std::uint16_t>(
            static_cast<unsigned char>(bytes[2 * r]) << 8 | static_cast<unsigned char>(bytes[2 * r + 1]));
}

void SimController::setTorqueUnit(std::uint16_t code) { setHoldingRegister(TORQUE_UNIT_REGISTER, code); }

void SimController::queueResult(const SimResult &result)
{
    std::lock_guard lock(d->mu);
    d->results.push_back(result);
}

std::size_t SimController::queuedResults() const
{
    std::lock_guard lock(d->mu);
    return d->results.size();
}

void SimController::clearResults()
{
    std::lock_guard lock(d->mu);
    d->results.clear();
}

std::optional<std::chrono::steady_clock::time_point> SimController::lastResultPoll() const
{
    std::lock_guard lock(d->mu);
    return d->lastResultPoll;
}

} // namespace sim
