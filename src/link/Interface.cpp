#include "link/Interface.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

std::string errnoText(int err)
{
    return std::strerror(err);
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Round a partial millisecond up so a wait never ends just before its deadline.
    return left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// Waits for `events` on fd; false when the deadline passed first. timeoutMs < 0 waits forever.
bool waitFor(int fd, short events, int timeoutMs)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            throw interface_LinkError(errnoText(errno));
    }
}

std::mutex listerMutex;
interface_PortLister portLister;

std::vector<interface_PortInfo> systemPorts()
{
    std::vector<interface_PortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.push_back({info.systemLocation(), info.manufacturer()});
    return ports;
}

void ignoreSigpipeOnce()
{
    // A write to a controller that has hung up must come back as an error, not end the tool.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

void interface_setPortLister(interface_PortLister lister)
{
    std::lock_guard lock(listerMutex);
    portLister = std::move(lister);
}

std::vector<interface_PortInfo> interface_listPorts()
{
    interface_PortLister lister;
    {
        std::lock_guard lock(listerMutex);
        lister = portLister;
    }
    return lister ? lister() : systemPorts();
}

// ---------------------------------------------------------------------------------------------
// Serial port

interface_SerialPort::interface_SerialPort(interface_PortInfo info) : info_(std::move(info)) {}

interface_SerialPort::~interface_SerialPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void interface_SerialPort::open()
{
    if (fd_ >= 0)
        throw interface_SerialError("Port is already open.");
    const QByteArray path = info_.device.toLocal8Bit();
    const std::string name = info_.device.toStdString();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw interface_SerialError("could not open port " + name + ": " + errnoText(err));
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        throw interface_SerialError("Could not configure port: (" + std::to_string(err) + ", '"
                                    + errnoText(err) + "')");
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    // Reads are paced by poll() against our own deadline, never by the driver.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        throw interface_SerialError("Could not configure port: (" + std::to_string(err) + ", '"
                                    + errnoText(err) + "')");
    }
    fd_ = fd;
}

void interface_SerialPort::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;   // gone whatever close() says: a descriptor is never closed or used twice
    if (::close(fd) != 0 && errno != EINTR)
        throw interface_SerialError("could not close port " + info_.device.toStdString() + ": "
                                    + errnoText(errno));
}

void interface_SerialPort::requireOpen() const
{
    if (fd_ < 0)
        throw interface_SerialError("Attempting to use a port that is not open");
}

void (*interface_afterSerialRequestSent)() = nullptr;

void interface_SerialPort::resetOutput()
{
    requireOpen();
    ::tcflush(fd_, TCOFLUSH);
}

void interface_SerialPort::resetInput()
{
    requireOpen();
    ::tcflush(fd_, TCIFLUSH);
}

bool interface_SerialPort::write(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    requireOpen();
    std::size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Output that cannot go (a line held by flow control, an adapter that stalls) ends
            // the write at its deadline, as a reply that does not come ends a read.
            const int wait = remainingMs(deadline);
            if (wait == 0 || !waitFor(fd_, POLLOUT, wait))
                return false;
            continue;
        }
        throw interface_SerialError("write failed: " + errnoText(n < 0 ? errno : EIO));
    }
    return true;
}

void interface_SerialPort::flush()
{
    requireOpen();
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR)
            throw interface_SerialError("flush failed: " + errnoText(errno));
    }
}

mb_Bytes interface_SerialPort::read(int count, int timeoutMs)
{
    requireOpen();
    mb_Bytes out;
    if (count <= 0)
        return out;
    out.resize(static_cast<std::size_t>(count));
    std::size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < out.size()) {
        const int wait = remainingMs(deadline);
        if (wait == 0 || !waitFor(fd_, POLLIN, wait))
            break;
        const ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // Readable but nothing to read: the adapter was unplugged or the line hung up.
        throw interface_SerialError(
            "device reports readiness to read but returned no data "
            "(device disconnected or multiple access on port?)");
    }
    out.resize(got);
    return out;
}

// ---------------------------------------------------------------------------------------------
// TCP socket

struct interface_Link::Socket {
    int fd = -1;
    bool closed = false;
    bool connected = false;
    // Bytes of a reply that stopped short at the deadline and may still arrive.
    std::size_t owedTail = 0;
    // The controller hung up and an exchange has said so with an empty reply.
    bool peerGone = false;

    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes once; the descriptor number is forgotten at once so it is never used again.
    // Returns the errno of a failed close, 0 otherwise.
    int close()
    {
        if (closed)
            return 0;
        closed = true;
        const int f = fd;
        fd = -1;
        if (f >= 0 && ::close(f) != 0 && errno != EINTR)
            return errno;
        return 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Link

interface_Link::interface_Link(TkVarPtr selected, TkVarPtr ethIp, TkVarPtr ethPort)
    : selected_(selected ? std::move(selected) : TkVar::newInt(interface_USB_SERIAL)),
      ethIp_(ethIp ? std::move(ethIp) : TkVar::newString()),
      ethPort_(ethPort ? std::move(ethPort) : TkVar::newInt(502))
{
    ignoreSigpipeOnce();
}

interface_Link::~interface_Link() = default;

void interface_Link::setDeadlines(const interface_Deadlines &deadlines)
{
    std::scoped_lock lock(mutex_, deadlinesMutex_);
    deadlines_ = deadlines;
}

interface_Deadlines interface_Link::deadlines() const
{
    std::lock_guard lock(deadlinesMutex_);
    return deadlines_;
}

int interface_Link::selectedValue() const
{
    const auto v = selected_->getInt();
    return v ? static_cast<int>(*v) : 0;
}

std::variant<bool, QString> interface_Link::scanUsbSerial()
{
    std::lock_guard lock(mutex_);
    return scanUsbSerialLocked();
}

std::variant<bool, QString> interface_Link::scanUsbSerialLocked()
{
    MbConnAlive_ = false;
    ftdiPorts_.clear();
    for (const interface_PortInfo &port : interface_listPorts()) {
        if (port.manufacturer == interface_FTDI_MANUFACTURER) {
            ftdiPorts_.push_back(port);
            break;
        }
    }
    if (ftdiPorts_.empty())
        return interface_NO_FTDI_TEXT;

    try {
        if (serialFTDI_ && serialFTDI_->isOpen())
            serialFTDI_->close();
        // The list holds one port. One that fails to open leaves the previous (closed) one
        // referenced.
        auto opened = std::make_unique<interface_SerialPort>(ftdiPorts_.front());
        opened->open();
        serialFTDI_ = std::move(opened);
        if (!serialFTDI_->isOpen())
            return false;
        MbConnAlive_ = !unanswered_;
        return true;
    } catch (const interface_SerialError &e) {
        return QString::fromUtf8(e.what());
    }
}

void interface_Link::dropSocketLocked()
{
    if (socket_)
        socket_->close();   // an error on this close changes nothing for the caller
    socket_.reset();
}

bool interface_Link::scanEthSocket()
{
    std::lock_guard lock(mutex_);
    return scanEthSocketLocked();
}

bool interface_Link::scanEthSocketLocked()
{
    MbConnAlive_ = false;
    dropSocketLocked();
    std::this_thread::sleep_for(std::chrono::milliseconds(deadlines_.reconnectPauseMs));

    try {
        socket_ = std::make_unique<Socket>();
        socket_->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket_->fd < 0) {
            socket_.reset();   // nothing was created
            return false;
        }
        // Windows' SO_EXCLUSIVEADDRUSE has no POSIX counterpart. It only guards a bound local
        // address against being shared; this client never binds, and the ephemeral port the
        // system picks cannot be taken over by a socket that did not ask for SO_REUSEPORT.

        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        const QByteArray ipText = ethIp_->get().toLatin1();
        if (::inet_pton(AF_INET, ipText.constData(), &addr.sin_addr) != 1)
            return false;
        const auto port = ethPort_->getInt();
        if (!port || *port < 0 || *port > 65535)
            return false;
        addr.sin_port = htons(static_cast<std::uint16_t>(*port));

        if (::connect(socket_->fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            if (errno != EINPROGRESS)
                return false;
            if (!waitFor(socket_->fd, POLLOUT, deadlines_.tcpMs))
                return false;
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(socket_->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
                return false;
        }
        socket_->connected = true;
        MbConnAlive_ = !unanswered_;
        return true;
    } catch (...) {
        return false;
    }
}

bool interface_Link::rescanInterface()
{
    std::lock_guard lock(mutex_);
    const int sel = selectedValue();
    if (sel == interface_USB_SERIAL) {
        const auto result = scanUsbSerialLocked();
        const bool *ok = std::get_if<bool>(&result);
        return ok && *ok;
    }
    if (sel == interface_ETHERNET)
        return scanEthSocketLocked();
    return false;
}

mb_Reply interface_Link::SendAndReceive(std::span<const std::uint8_t> sendBuffer,
                                        int expectedBytes)
{
    std::lock_guard lock(mutex_);
    // Only a reply shows the controller is there: an open port or a connect that the
    // controller's network side accepted says nothing about the controller itself.
    try {
        mb_Reply reply = exchangeLocked(sendBuffer, expectedBytes);
        const bool answered = reply && !reply->empty();
        unanswered_ = !answered;
        MbConnAlive_ = answered;
        return reply;
    } catch (...) {
        unanswered_ = true;
        MbConnAlive_ = false;
        throw;
    }
}

mb_Reply interface_Link::exchangeLocked(std::span<const std::uint8_t> sendBuffer, int expectedBytes)
{
    const int sel = selectedValue();
    if (sel == interface_USB_SERIAL) {
        if (!serialFTDI_)
            throw interface_LinkError("no serial port has been opened");
        if (serialFTDI_->isOpen())
            return exchangeSerialLocked(sendBuffer, expectedBytes);
        return std::nullopt;
    }
    if (sel == interface_ETHERNET)
        return exchangeTcpLocked(sendBuffer, expectedBytes);
    return std::nullopt;
}

mb_Reply interface_Link::exchangeSerialLocked(std::span<const std::uint8_t> sendBuffer,
                                              int expectedBytes)
{
    interface_SerialPort &port = *serialFTDI_;
    recoverSerialLocked(port);
    port.resetOutput();
    // Anything already waiting is left over from an earlier exchange. It goes before the
    // request does: the controller answers a turnaround after the request whatever this
    // computer does meanwhile, and a busy machine may hold the link up after sending for longer
    // than that, so emptying the input once the request is out could throw the reply away.
    port.resetInput();
    if (!port.write(sendBuffer, deadlines_.serialReadMs)) {
        // The request could not all go out within a read's time-out: the exchange fails as one
        // whose reply never came, and what went out is dropped before the next request.
        port.resetOutput();
        serialRecoverUntil_ = Clock::now();
        return mb_Bytes{};
    }
    port.flush();
    if (interface_afterSerialRequestSent)
        interface_afterSerialRequestSent();
    mb_Bytes reply = port.read(expectedBytes, deadlines_.serialReadMs);
    // Surplus bytes of this reply must not become the head of the next one.
    port.resetInput();
    if (static_cast<int>(reply.size()) < expectedBytes)
        serialRecoverUntil_ = Clock::now() + std::chrono::milliseconds(deadlines_.serialReadMs);
    return reply;
}

void interface_Link::recoverSerialLocked(interface_SerialPort &port)
{
    // The read before timed out, so its reply may still be on its way: wait out one more read
    // time-out, then drop everything that came and keep dropping until the line falls quiet.
    // Only an exchange after a failed one pays for this.
    if (!serialRecoverUntil_)
        return;
    const Clock::time_point until = *serialRecoverUntil_;
    serialRecoverUntil_.reset();
    if (Clock::now() < until)
        std::this_thread::sleep_until(until);
    port.resetInput();
    const auto limit = Clock::now() + std::chrono::milliseconds(deadlines_.serialReadMs);
    // A controller that never stops talking ends the wait at the limit; the request then goes
    // out and its reply check decides.
    while (Clock::now() < limit) {
        const mb_Bytes late = port.read(1, std::min(interface_SERIAL_QUIET_MS, remainingMs(limit)));
        if (late.empty())
            break;
        port.resetInput();
    }
}

mb_Reply interface_Link::exchangeTcpLocked(std::span<const std::uint8_t> sendBuffer,
                                           int expectedBytes)
{
    if (!socket_)
        throw interface_LinkError("no TCP connection has been opened");
    Socket &sock = *socket_;
    if (sock.closed || sock.fd < 0)
        throw interface_LinkError(errnoText(EBADF));
    // A socket whose connection failed stays referenced until the next scan or close.
    if (!sock.connected)
        throw interface_LinkError(errnoText(ENOTCONN));
    // An empty reply already told the caller once; from now on only a rescan can help, and
    // an error is what makes the callers rescan.
    if (sock.peerGone)
        throw interface_LinkError("the controller closed the connection");

    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlines_.tcpMs);
    if (!drainTcpLocked(sock, deadline)) {
        // The controller has hung up: there is no one to send to, and the reply is empty.
        sock.peerGone = true;
        return mb_Bytes{};
    }
    sendTcpLocked(sock, sendBuffer, deadline);
    // Drain, send and read share one deadline: a peer that drips bytes cannot stretch one
    // exchange beyond it.
    return readTcpLocked(sock, sendBuffer, expectedBytes, deadline);
}

bool interface_Link::drainTcpLocked(Socket &sock, Clock::time_point deadline)
{
    // Drop whatever is left of an earlier reply (a late tail, a surplus) so that it cannot
    // pass for the head of this one. Once something was dropped the line must stay quiet a
    // moment: a controller that keeps sending would otherwise have its bytes read as the
    // reply. One that never stops meets the deadline.
    std::uint8_t scratch[512];
    bool dropped = false;
    for (;;) {
        if (Clock::now() >= deadline)
            throw interface_TimeoutError("timed out");
        const ssize_t n = ::recv(sock.fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
            sock.owedTail -= std::min(sock.owedTail, static_cast<std::size_t>(n));
            dropped = true;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw interface_LinkError(errnoText(errno));
        if (!dropped)
            return true;
        const int wait = std::min(interface_TCP_QUIET_MS, remainingMs(deadline));
        if (wait > 0 && !waitFor(sock.fd, POLLIN, wait))
            return true;
    }
}

void interface_Link::sendTcpLocked(Socket &sock, std::span<const std::uint8_t> sendBuffer,
                                   Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < sendBuffer.size()) {
        const ssize_t n = ::send(sock.fd, sendBuffer.data() + sent, sendBuffer.size() - sent,
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = remainingMs(deadline);
            if (wait == 0 || !waitFor(sock.fd, POLLOUT, wait))
                throw interface_TimeoutError("timed out");
            continue;
        }
        throw interface_LinkError(errnoText(n < 0 ? errno : EIO));
    }
}

mb_Bytes interface_Link::readTcpLocked(Socket &sock, std::span<const std::uint8_t> sendBuffer,
                                       int expectedBytes, Clock::time_point deadline)
{
    mb_Bytes reply;
    if (expectedBytes <= 0)
        return reply;
    reply.resize(static_cast<std::size_t>(expectedBytes));
    std::size_t got = 0;
    bool hungUp = false;
    std::uint8_t scratch[512];
    while (got < mb_.replyLength(mb_MB_TYPE_TCP, expectedBytes, {reply.data(), got})) {
        const int wait = remainingMs(deadline);
        if (wait == 0 || !waitFor(sock.fd, POLLIN, wait)) {
            if (got == 0)
                throw interface_TimeoutError("timed out");
            break;   // a reply that stopped short goes back as it is; the checks reject it
        }
        ssize_t n;
        if (sock.owedTail > 0) {
            // An earlier reply stopped short, and its rest may come ahead of this reply. When
            // this reply's head is already here, that rest is never coming: the controller
            // answered short. Dropping bytes then would cut every later reply as well.
            std::uint8_t head[mb_TCP_HEADER_LEN + 1];
            n = ::recv(sock.fd, head, mb_.replyHeadLen(mb_MB_TYPE_TCP), MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                const mb_HeadMatch match = mb_.headAnswers(
                    mb_MB_TYPE_TCP, sendBuffer, {head, static_cast<std::size_t>(n)});
                if (match == mb_HeadMatch::Yes) {
                    sock.owedTail = 0;
                    continue;
                }
                if (match == mb_HeadMatch::SoFar) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                // The rest of the earlier reply: not part of this one.
                n = ::recv(sock.fd, scratch, std::min(sock.owedTail, sizeof scratch), 0);
                if (n > 0) {
                    sock.owedTail -= std::min(sock.owedTail, static_cast<std::size_t>(n));
                    continue;
                }
            }
        } else {
            const std::size_t want =
                mb_.replyLength(mb_MB_TYPE_TCP, expectedBytes, {reply.data(), got}) - got;
            n = ::recv(sock.fd, reply.data() + got, want, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
        }
        if (n == 0) {
            hungUp = true;   // what came is the reply
            break;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        throw interface_LinkError(errnoText(errno));
    }
    const bool whole = got >= mb_.replyLength(mb_MB_TYPE_TCP, expectedBytes, {reply.data(), got});
    // A reply cut off at the deadline may still be on its way; its tail must not be taken
    // for the head of the next reply.
    if (got > 0 && !whole && !hungUp)
        sock.owedTail = reply.size() - got;
    if (hungUp)
        sock.peerGone = true;
    reply.resize(got);
    return reply;
}

void interface_Link::closeInterface()
{
    std::lock_guard lock(mutex_);
    MbConnAlive_ = false;
    const int sel = selectedValue();
    if (sel == interface_USB_SERIAL) {
        if (serialFTDI_ && serialFTDI_->isOpen())
            serialFTDI_->close();
    } else if (sel == interface_ETHERNET) {
        dropSocketLocked();
    }
}

bool interface_Link::checkInterfaceStatus()
{
    std::lock_guard lock(mutex_);
    const int sel = selectedValue();
    if (sel == interface_USB_SERIAL) {
        if (serialFTDI_ && serialFTDI_->isOpen())
            return MbConnAlive_;
        MbConnAlive_ = false;
        return false;
    }
    if (sel == interface_ETHERNET) {
        if (socket_ && !socket_->closed)
            return MbConnAlive_;
        MbConnAlive_ = false;
        return false;
    }
    return false;
}

void interface_Link::closeSerialKeepingPort()
{
    std::lock_guard lock(mutex_);
    if (serialFTDI_ && serialFTDI_->isOpen())
        serialFTDI_->close();
}

void interface_Link::closeSocketKeepingReference()
{
    std::lock_guard lock(mutex_);
    if (socket_ && !socket_->closed) {
        if (const int err = socket_->close())
            throw interface_LinkError(errnoText(err));
    }
}

bool interface_Link::MbConnAlive() const
{
    std::lock_guard lock(mutex_);
    return MbConnAlive_;
}

std::vector<interface_PortInfo> interface_Link::ftdiPorts() const
{
    std::lock_guard lock(mutex_);
    return ftdiPorts_;
}

bool interface_Link::hasSerialPort() const
{
    std::lock_guard lock(mutex_);
    return serialFTDI_ != nullptr;
}

bool interface_Link::serialPortIsOpen() const
{
    std::lock_guard lock(mutex_);
    return serialFTDI_ && serialFTDI_->isOpen();
}

QString interface_Link::serialDevice() const
{
    std::lock_guard lock(mutex_);
    return serialFTDI_ ? serialFTDI_->info().device : QString();
}

bool interface_Link::hasSocket() const
{
    std::lock_guard lock(mutex_);
    return socket_ != nullptr;
}

bool interface_Link::socketIsClosed() const
{
    std::lock_guard lock(mutex_);
    return !socket_ || socket_->closed;
}
