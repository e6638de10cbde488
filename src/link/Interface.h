#pragma once
// The controller link: the FTDI USB-serial port (Modbus RTU) or a TCP connection (Modbus TCP).
//
// `interface_Link` moves bytes and owns the open port or socket; it needs no window, so the
// benchmarks and the tests drive it headless. The panel that chooses between the two sides
// (`interface_InterfaceGui`, link/InterfaceGui.h) owns one link.
//
// One mutex per link serialises every exchange, scan, reopen and close: the download, the
// upload and the terminal's polling thread use the link from their own threads, and a switch
// of interface in the panel must never close the port in the middle of someone's exchange.

#include "link/Mb.h"
#include "core/TkVar.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

// Values of `selected`.
inline constexpr int interface_USB_SERIAL = 1;   // USB serial port, Modbus RTU
inline constexpr int interface_ETHERNET = 2;     // TCP socket, Modbus TCP

// Time limits of the two links.
inline constexpr int interface_SERIAL_READ_TIMEOUT_MS = 2000;
inline constexpr int interface_TCP_TIMEOUT_MS = 3000;
// Settle time before a new TCP connection, so the controller has let the previous one go.
inline constexpr int interface_TCP_RECONNECT_PAUSE_MS = 100;

// The time limits one link keeps; the tool always uses the defaults. Tests that only need to
// see a limit reached shorten them.
struct interface_Deadlines {
    int serialReadMs = interface_SERIAL_READ_TIMEOUT_MS;   // a whole serial read
    int tcpMs = interface_TCP_TIMEOUT_MS;                  // connect; drain and send; receive
    int reconnectPauseMs = interface_TCP_RECONNECT_PAUSE_MS;
};
inline constexpr int interface_SERIAL_BAUD = 9600;
// Quiet the line must keep, once stale bytes were dropped, before a TCP request goes out.
inline constexpr int interface_TCP_QUIET_MS = 50;
// Quiet the serial line must keep, after a read that timed out, before the next request goes
// out (far more than the 3.5 characters that end an RTU frame at 9600 baud).
inline constexpr int interface_SERIAL_QUIET_MS = 50;

inline const QString interface_FTDI_MANUFACTURER = QStringLiteral("FTDI");
inline const QString interface_NO_FTDI_TEXT = QStringLiteral("No FTDI Serial Port Found");

// Any failure of the port or the socket during an exchange; its text says what went wrong.
class interface_LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A failure of the serial layer (opening, closing, reading or writing the port).
class interface_SerialError : public interface_LinkError {
public:
    using interface_LinkError::interface_LinkError;
};
// No reply byte within the TCP time limit, a send that could not get through in time, or a
// controller that kept sending so that the line never fell quiet before a request.
class interface_TimeoutError : public interface_LinkError {
public:
    using interface_LinkError::interface_LinkError;
};

// One serial port as the system lists it.
struct interface_PortInfo {
    QString device;         // device path, e.g. /dev/ttyUSB0
    QString manufacturer;   // USB manufacturer text, empty when unknown
};

// Lists the system's serial ports in the order the platform reports them. Replaceable so the
// tests can offer a pseudo-terminal as an FTDI port; an empty function restores the system list.
using interface_PortLister = std::function<std::vector<interface_PortInfo>()>;
void interface_setPortLister(interface_PortLister lister);
std::vector<interface_PortInfo> interface_listPorts();

// An open (or once-open) serial port on its device path: 9600 8N1, raw, no flow control.
// Closing it keeps the object, as the link keeps a closed port referenced.
class interface_SerialPort {
public:
    explicit interface_SerialPort(interface_PortInfo info);
    ~interface_SerialPort();
    interface_SerialPort(const interface_SerialPort &) = delete;
    interface_SerialPort &operator=(const interface_SerialPort &) = delete;

    const interface_PortInfo &info() const { return info_; }
    // Throws interface_SerialError naming the port and the system's reason.
    void open();
    bool isOpen() const { return fd_ >= 0; }
    // Throws interface_SerialError when the system reports a failed close; the descriptor is
    // gone either way and never used again.
    void close();

    void resetOutput();
    void resetInput();
    // Waits until every byte is taken; false when timeoutMs passes first.
    bool write(std::span<const std::uint8_t> bytes, int timeoutMs);
    void flush();                                       // waits until they are on the line
    // Up to `count` bytes; returns early when all came, else at the deadline with those that did.
    mb_Bytes read(int count, int timeoutMs);

private:
    void requireOpen() const;

    interface_PortInfo info_;
    int fd_ = -1;
};

// Called by a serial exchange once its request is on the line, before the reply is read: a test
// holds the link up there as a busy machine would. Unset, nothing is called.
extern void (*interface_afterSerialRequestSent)();

// The headless controller link.
class interface_Link {
public:
    // `selected`, `ethIp` (address text) and `ethPort` (integer) are read anew by every
    // operation; the panel passes the variables of its radio buttons and Ethernet fields.
    // Variables not given are made here (USB selected, no address, port 502).
    explicit interface_Link(TkVarPtr selected = nullptr, TkVarPtr ethIp = nullptr,
                            TkVarPtr ethPort = nullptr);
    ~interface_Link();
    interface_Link(const interface_Link &) = delete;
    interface_Link &operator=(const interface_Link &) = delete;

    TkVarPtr selected() const { return selected_; }
    TkVarPtr ethIpVar() const { return ethIp_; }
    TkVarPtr ethPortVar() const { return ethPort_; }

    void setDeadlines(const interface_Deadlines &deadlines);
    // Never waits for an exchange under way: the GUI thread reads it while a worker's exchange
    // may hold the link for its whole time-out.
    interface_Deadlines deadlines() const;

    // true when the first FTDI port opened; false when it did not report itself open; the
    // serial layer's text (or "No FTDI Serial Port Found") otherwise.
    std::variant<bool, QString> scanUsbSerial();
    // Reconnects to the address and port of the Ethernet fields; false on any failure.
    bool scanEthSocket();
    // Reopens the selected side; true only when that worked.
    bool rescanInterface();
    // Writes the frame and returns the reply: on the serial port what came within 2 s, over
    // TCP what came until the expected length or 3 s, drain and send included.
    // After a serial read that timed out, the next serial exchange first waits out the rest of
    // a second read time-out and drops every byte that came meanwhile: an RTU read reply
    // names no register, so a reply that came late must never pass for a later request's.
    // Nothing when USB is selected and its port is closed. Throws interface_LinkError when
    // there is no port or socket, when nothing at all came over TCP within 3 s, and on any
    // error of the port or socket. The exchange that finds the controller has hung up returns
    // an empty reply; every later one throws interface_LinkError until a rescan connects again.
    mb_Reply SendAndReceive(std::span<const std::uint8_t> sendBuffer, int expectedBytes);
    // Closes the selected side (the socket is forgotten, the serial port kept closed).
    void closeInterface();
    // The selected side is open and MbConnAlive() holds.
    bool checkInterfaceStatus();

    // The panel's closes of the side the user leaves: the reference stays. They throw what
    // the close reports (a serial-layer error, or a socket error).
    void closeSerialKeepingPort();
    void closeSocketKeepingReference();

    // State, read under the link's lock.
    // The link is believed alive: the last exchange got a reply (any byte of one, a short or
    // garbled reply included), or a scan opened the link and no exchange since has gone
    // unanswered. An exchange that got nothing back (the read deadline passed with no byte, the
    // controller hung up, the port or socket failed, or there was none) clears it, and a scan
    // that reopens the link after such an exchange leaves it clear until a reply comes: a
    // controller that hangs while its network side still accepts connections is not alive.
    bool MbConnAlive() const;
    std::vector<interface_PortInfo> ftdiPorts() const;
    bool hasSerialPort() const;
    bool serialPortIsOpen() const;
    QString serialDevice() const;   // empty without a port
    bool hasSocket() const;
    bool socketIsClosed() const;    // true also without a socket

private:
    struct Socket;
    int selectedValue() const;
    std::variant<bool, QString> scanUsbSerialLocked();
    bool scanEthSocketLocked();
    void dropSocketLocked();
    mb_Reply exchangeLocked(std::span<const std::uint8_t> sendBuffer, int expectedBytes);
    mb_Reply exchangeSerialLocked(std::span<const std::uint8_t> sendBuffer, int expectedBytes);
    mb_Reply exchangeTcpLocked(std::span<const std::uint8_t> sendBuffer, int expectedBytes);
    bool drainTcpLocked(Socket &sock, std::chrono::steady_clock::time_point deadline);
    void sendTcpLocked(Socket &sock, std::span<const std::uint8_t> sendBuffer,
                       std::chrono::steady_clock::time_point deadline);
    mb_Bytes readTcpLocked(Socket &sock, std::span<const std::uint8_t> sendBuffer,
                           int expectedBytes, std::chrono::steady_clock::time_point deadline);
    void recoverSerialLocked(interface_SerialPort &port);

    mutable std::mutex mutex_;
    TkVarPtr selected_;
    TkVarPtr ethIp_;
    TkVarPtr ethPort_;
    std::vector<interface_PortInfo> ftdiPorts_;
    std::unique_ptr<interface_SerialPort> serialFTDI_;
    std::unique_ptr<Socket> socket_;
    bool MbConnAlive_ = false;
    // The last exchange got nothing back; a reopen alone does not make the link alive again.
    bool unanswered_ = false;
    interface_Deadlines deadlines_;   // written under both locks, read under either
    mutable std::mutex deadlinesMutex_;
    // Set by a serial read that timed out: until then a late reply may still come, so the
    // next serial request waits for it and drops it.
    std::optional<std::chrono::steady_clock::time_point> serialRecoverUntil_;
    const mb_MbClass mb_;   // framing questions only; it keeps no state
};
