#pragma once
// A simulated screwdriving controller for tests and benchmarks.
//
// It holds the controller's Modbus data (holding and input registers, coils, discrete inputs)
// and answers its clients (Modbus masters) over Modbus TCP on 127.0.0.1 and over Modbus RTU on
// pseudo-terminals, each on a thread of its own. Tests script misbehaviour per request (lost, broken, late or
// split replies, dropped and refused connections) and read back every frame the controller
// received. It never listens anywhere but loopback. It comes up holding the controller image
// of SimControllerImage.h.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// Function codes the controller answers.
inline constexpr std::uint8_t FC_READ_COILS = 1;
inline constexpr std::uint8_t FC_READ_DISCRETE_INPUTS = 2;
inline constexpr std::uint8_t FC_READ_HOLDING_REGISTERS = 3;
inline constexpr std::uint8_t FC_READ_INPUT_REGISTERS = 4;
inline constexpr std::uint8_t FC_WRITE_SINGLE_REGISTER = 6;
inline constexpr std::uint8_t FC_WRITE_MULTIPLE_COILS = 15;
inline constexpr std::uint8_t FC_WRITE_MULTIPLE_REGISTERS = 16;

// Exception codes of an exception reply (function code | 0x80, then the code).
inline constexpr std::uint8_t EX_ILLEGAL_FUNCTION = 1;
inline constexpr std::uint8_t EX_ILLEGAL_DATA_ADDRESS = 2;
inline constexpr std::uint8_t EX_ILLEGAL_DATA_VALUE = 3;
inline constexpr std::uint8_t EX_SERVER_DEVICE_FAILURE = 4;

// Remote programming: 1 while a tool writes the configuration, 2 when it has finished. The
// configuration registers lie below it.
inline constexpr std::uint16_t REMOTE_PROGRAMMING_REGISTER = 7789;
inline constexpr std::uint16_t REMOTE_PROGRAMMING_ON = 1;

// Unit addresses the controller answers to; frames for any other unit are ignored.
inline constexpr std::uint8_t TCP_UNIT_ID = 7;
inline constexpr std::uint8_t RTU_UNIT_ADDRESS = 55;

// What the live terminal reads and writes (Modbus protocol addresses).
inline constexpr std::uint16_t RESULT_TEXT_START = 0;          // input, 125 registers
inline constexpr std::uint16_t RESULT_TEXT_REGISTERS = 125;
inline constexpr std::size_t RESULT_TEXT_BYTES = 250;          // two characters a register
inline constexpr std::uint16_t TORQUE_TIME_START = 152;        // input, one chart block
inline constexpr std::uint16_t TORQUE_ANGLE_START = 223;       // input, one chart block
inline constexpr std::uint16_t RESULT_READY_REGISTER = 294;    // input
inline constexpr std::uint16_t VERSION_TEXT_START = 370;       // input: controller identity bytes 18-37
inline constexpr std::uint16_t VERSION_TEXT_REGISTERS = 10;
inline constexpr std::uint16_t TORQUE_UNIT_REGISTER = 7373;    // holding: 0 Nm, 1 kgf.cm, 2 lbf.in, 3 oz.in
// The passcode that locks the controller against uploads, and its switch (1: locked).
inline constexpr std::uint16_t PASSCODE_REGISTER = 7363;          // holding
inline constexpr std::uint16_t PASSCODE_ENABLE_REGISTER = 7364;   // holding
inline constexpr std::uint16_t TERMINAL_INPUTS = 20;           // discrete inputs 0-19
inline constexpr std::uint16_t TERMINAL_OUTPUTS = 21;          // coils 0-20
inline constexpr std::uint16_t REMOTE_MOTOR_COILS = 32;        // 32 LEVER, 33 REVERSE, 34 STOP
inline constexpr std::uint16_t REMOTE_KEY_COILS = 35;          // 35 ESC, 36 OK, 37 RESET

// A chart block: word 0 the time between two samples in ms, then 70 samples (torques in mNm
// for the small screwdrivers NXD-R6, -R10, -R15 and -Q1.5, else in cNm; or angles in degrees).
// A shorter curve is followed by zero samples.
inline constexpr std::size_t CHART_BLOCK_WORDS = 71;
using ChartBlock = std::array<std::uint16_t, CHART_BLOCK_WORDS>;
ChartBlock chartBlock(std::uint16_t xIntervalMs, const std::vector<std::uint16_t> &samples);  // cut at 70

// One screwdriving result as the controller hands it over.
struct SimResult {
    std::string record;        // the result text, bytes as sent; cut at 250 bytes, NUL after it
    ChartBlock torqueTime{};   // loaded into input registers 152-222
    ChartBlock torqueAngle{};  // loaded into input registers 223-293
    // generatedResult's: the result as a controller set to TXT prints it, in two pieces (what
    // generatedResultAs puts between them is the controller's own).
    std::string text{};
    std::string textRest{};
};

// The general setting "Results Format": results as text lines (TXT) or as records (CSV).
inline constexpr std::uint16_t RESULTS_FORMAT_REGISTER = 7378;   // holding
inline constexpr std::uint16_t RESULTS_FORMAT_TXT = 0;
inline constexpr std::uint16_t RESULTS_FORMAT_CSV = 1;

// A plausible result of program 1 on the image's NXD-R15 for a manual run: the controller's
// 34-field comma-separated record, with every fourth result (number 4, 8, ...) NOK for a torque
// under its minimum, stamped with `when` (local time, dd/mm/yy HH:MM:SS), and a rundown curve
// that rises to the final torque over the final angle. The torques of the record (target,
// final, peak, running, total, downshift threshold) and its unit fields are in the unit of the
// torque-unit register's code `torqueUnit` (0 Nm, 1 Kgf.cm, 2 lbf.in, 3 in.oz; any other code
// gives Nm); the curve stays in mNm, as the screwdriver reports it.
SimResult generatedResult(unsigned number, std::chrono::system_clock::time_point when,
                          std::uint16_t torqueUnit = 0);

// What a text line of a controller set to TXT holds between its two pieces: a blank, a line break
// of its own (CR LF), or a line of dashes on a line of its own.
enum class TextInside { Nothing, LineBreak, Dashes };

// The same result in the form the Results Format register's value says: the record for CSV, else
// one text line ("OK PR:1 NXD-R15 TARGET:1.00Nm T:1.02Nm A:352deg 18/12/26 06:00:01", NOK for
// every fourth) ended by CR LF, holding inside what `inside` says. The curves are the same.
SimResult generatedResultAs(unsigned number, std::chrono::system_clock::time_point when, std::uint16_t torqueUnit,
                            std::uint16_t resultsFormat, TextInside inside = TextInside::Nothing);

inline constexpr std::size_t MBAP_HEADER_LENGTH = 7;
inline constexpr std::size_t RTU_CRC_LENGTH = 2;

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF, no final xor).
std::uint16_t crc16(const std::uint8_t *data, std::size_t size);
inline std::uint16_t crc16(const Bytes &data) { return crc16(data.data(), data.size()); }

// Frame helpers, also used by tests to build requests independently of the client.
Bytes rtuFrame(std::uint8_t unit, const Bytes &pdu);            // unit, pdu, CRC low byte first
Bytes tcpFrame(std::uint16_t transaction, std::uint8_t unit, const Bytes &pdu);  // MBAP + pdu
bool rtuCrcOk(const Bytes &frame);

enum class Transport { Tcp, Rtu };

// One misbehaviour, applied to one request.
struct Fault {
    enum class Kind {
        None,            // answer normally (a placeholder in the queue)
        NoReply,         // read the request, never answer
        BadCrc,          // RTU: both CRC bytes inverted; TCP: the last reply byte inverted
        ShortReply,      // drop the last `count` bytes of the reply
        SurplusReply,    // append `count` extra bytes (0xA5) to the reply
        Exception,       // answer with an exception reply carrying `code`
        SplitReply,      // send the first `count` bytes (half when 0), wait `ms`, send the rest
        Delay,           // wait `ms` before answering
        DropConnection,  // TCP: close the client's socket instead of answering; RTU: no reply
        Flood,           // answer, then send junk (0xA5) without pause for `ms` (0: until the
                         // client hangs up or the controller stops)
        AlterByte,       // XOR byte `count` of the reply frame with `code`; an RTU reply gets
                         // the CRC of the altered bytes, so only the altered field is wrong
        JunkAhead,       // send `count` junk bytes (0xA5) in the same piece, ahead of the reply
        Drip,            // send the reply one byte at a time, `ms` apart (never faster than the
                         // line's baud rate carries them)
        Hold,            // keep the reply until the test releases it (releaseHeldReply), or
                         // `ms` have passed, then send it whole: the client stays inside its
                         // exchange for as long as the test needs, however busy the machine
    };
    Kind kind = Kind::None;
    int count = 0;
    int ms = 0;
    std::uint8_t code = 0;

    static Fault none() { return {}; }
    static Fault noReply() { return {Kind::NoReply}; }
    static Fault badCrc() { return {Kind::BadCrc}; }
    static Fault shortReply(int bytesDropped) { return {Kind::ShortReply, bytesDropped}; }
    static Fault surplusReply(int bytesAdded) { return {Kind::SurplusReply, bytesAdded}; }
    static Fault exception(std::uint8_t exceptionCode) { return {Kind::Exception, 0, 0, exceptionCode}; }
    static Fault splitReply(int gapMs, int firstPieceBytes = 0) { return {Kind::SplitReply, firstPieceBytes, gapMs}; }
    static Fault delay(int delayMs) { return {Kind::Delay, 0, delayMs}; }
    static Fault dropConnection() { return {Kind::DropConnection}; }
    // TCP: the controller goes away in this request: it stops listening (as refuseConnections(-1),
    // until clearRefusal()) and then closes the client's socket, in one step, so no reconnection
    // slips in between. RTU: no reply.
    static Fault goAway() { return {Kind::DropConnection, 1}; }
    static Fault flood(int forMs = 0) { return {Kind::Flood, 0, forMs}; }
    static Fault alterByte(int index, std::uint8_t mask) { return {Kind::AlterByte, index, 0, mask}; }
    static Fault junkAhead(int bytes) { return {Kind::JunkAhead, bytes}; }
    static Fault drip(int gapMs) { return {Kind::Drip, 0, gapMs}; }
    // The bound only keeps a test that never releases from hanging; a test waits far less.
    static Fault hold(int atMostMs = 60000) { return {Kind::Hold, 0, atMostMs}; }
};

// A fault for the requests it picks: by function code and first register (any when absent),
// for the next `times` of them, or for every one. A reply late once beyond the client's
// time-out is a Delay rule with `times` 1: on the serial line, the request the client sends
// meanwhile (the one it repeats after its time-out) is answered after the late reply, as a
// controller that serves one request at a time answers it, so the late reply lands in that
// request's read.
struct FaultRule {
    static constexpr int ALWAYS = -1;
    Fault fault;
    std::optional<std::uint8_t> functionCode;
    std::optional<std::uint16_t> firstRegister;
    int times = 1;
};

// One request frame as it arrived: the MBAP frame for TCP, the whole RTU frame with its CRC.
struct LoggedRequest {
    Transport transport = Transport::Tcp;
    Bytes frame;
    std::chrono::steady_clock::time_point time;
};

class SimController {
public:
    SimController();
    ~SimController();  // stops both servers and joins their threads
    SimController(const SimController &) = delete;
    SimController &operator=(const SimController &) = delete;

    // --- Data model; all accessors are thread-safe. Addresses are Modbus protocol addresses.
    void setHoldingRegister(std::uint16_t address, std::uint16_t value);
    std::uint16_t holdingRegister(std::uint16_t address) const;
    void setHoldingRegisters(std::uint16_t start, const std::vector<std::uint16_t> &values);
    std::vector<std::uint16_t> holdingRegisters(std::uint16_t start, std::size_t count) const;

    void setInputRegister(std::uint16_t address, std::uint16_t value);
    std::uint16_t inputRegister(std::uint16_t address) const;
    void setInputRegisters(std::uint16_t start, const std::vector<std::uint16_t> &values);
    std::vector<std::uint16_t> inputRegisters(std::uint16_t start, std::size_t count) const;

    // Coils keep what was set or written (function code 15, as the terminal's remote controls
    // write coils 32-37) until the next change.
    void setCoil(std::uint16_t address, bool on);
    bool coil(std::uint16_t address) const;
    void setDiscreteInput(std::uint16_t address, bool on);
    bool discreteInput(std::uint16_t address) const;

    // --- Live terminal.
    // The firmware version text: controller identity bytes 18-37 (input registers 370-379),
    // which the scan reads as the version (bytes 18-36) and the terminal reads whole. `text`
    // goes in as its bytes, cut at 20 and followed by NULs.
    void setFirmwareVersion(std::string_view text);
    void setTorqueUnit(std::uint16_t code);  // holding register 7373
    // Results waiting for the terminal, oldest first. A read of input registers that covers the
    // result-ready register while one waits loads it (record into 0-124, the rest zero; chart
    // blocks into 152-222 and 223-293) before it is answered, reports 1 in the result-ready
    // register and takes it off the queue; the register holds 0 afterwards. With none waiting
    // the register reads what it holds (0 unless a test sets it). A reply that a fault spoils
    // (lost, cut, altered, an exception, a dropped connection) hands nothing over: the result
    // stays queued and the next read reports it. A late or split reply does hand it over.
    void queueResult(const SimResult &result);
    std::size_t queuedResults() const;
    void clearResults();
    // When a read of the result-ready register last came in (a terminal polling for results);
    // none before the first.
    std::optional<std::chrono::steady_clock::time_point> lastResultPoll() const;

    // Every value written into the remote-programming register, in order (also by a block
    // write that covers it). clearRequests() leaves it; clearRemoteProgrammingWrites() empties it.
    std::vector<std::uint16_t> remoteProgrammingWrites() const;
    void clearRemoteProgrammingWrites();
    // Strict mode (off unless set): a write into the configuration registers (below the
    // remote-programming register) while that register does not hold 1 gets an exception
    // reply (server device failure) and changes nothing.
    void setStrictRemoteProgramming(bool on);

    // --- Servers. Each returns false (and leaves nothing running) when it cannot start.
    // Listens on 127.0.0.1 only; port 0 picks a free port, reported by tcpPort(). When it
    // cannot listen, errno says why (EADDRINUSE: the port is taken; EACCES: a port the user may
    // not listen on). The port stays bound until the program ends, also while connections are
    // refused and once the controller has stopped: connects are refused then, and no other
    // program's controller can take the port meanwhile.
    bool startTcp(std::uint16_t port = 0);
    std::uint16_t tcpPort() const;
    // Serves Modbus RTU on pseudo-terminals; a client opens rtuDevicePath(). Each opening of the
    // port by a client reaches a pseudo-terminal of its own, made before the client could open
    // it, so nothing sent before a client opened the port ever reaches it, however quickly it
    // opens, and another program's open (stty, a second client) leaves what waits for the first
    // one alone. A request ends where its function code and byte count say; a frame that does
    // not add up (unknown code, bad CRC) ends at the silence the line's speed gives: 3.5
    // characters at the baud rate (1.75 ms above 19200 baud), 20 ms without one.
    bool startRtu();
    // A name of this controller's own (a link in a folder of its own under $TMPDIR or /tmp),
    // the same across stopRtu() and startRtu(): it points to the pseudo-terminal served now and
    // nowhere while none is, so a client never reaches a pseudo-terminal that another program's
    // controller got once this one gave it back.
    std::string rtuDevicePath() const;
    // Stops both servers.
    void stop();
    // Stops the RTU server and closes both sides of its pseudo-terminal, as a USB adapter
    // that is unplugged: the client's open port hangs up. startRtu() serves a new one, with
    // the controller's data as they were.
    void stopRtu();

    // Paces replies as a line of `baud` would carry them (10 bits per byte): on the serial side
    // each byte comes once it would have crossed the line; over TCP a reply (each piece of a
    // split one) comes whole once its last byte would have. An RTU request also counts as
    // received only once its own bytes would have crossed such a line, and a frame of unknown
    // length ends at that line's silence. 0 (the default) sends at once.
    void setBaud(int baud);
    // Quiet time before an RTU reply (20 ms unless set), counted from the request. The serial
    // side acts as a line: the reply goes out once, to the client that sent the request, whatever
    // it does meanwhile; what the client empties is gone; a reply for a client that has closed the
    // port reaches nobody; bytes that find the client's input full are lost (an overrun), so a
    // client that reads nothing never holds the controller up. The controller serves one request
    // at a time: of what clients send from a request's end until its reply has gone out (a Delay
    // or Hold fault's wait included), it keeps what a receiver holding one frame keeps, the last
    // request heard whole (also after bytes that are no request), and answers it next; every
    // request before it, and anything that is none, is lost, never logged.
    void setRtuTurnaround(std::chrono::microseconds turnaround);

    // --- Faults. Each request that the controller accepts (its unit, a valid CRC) takes the
    // rule for its index in the request log, if any, else the first fault rule that picks it,
    // else the next queued fault. clearFaults() drops all three.
    void pushFault(const Fault &fault);
    void setFaultForRequest(std::size_t logIndex, const Fault &fault);
    // Rules are tried in the order they were added, after the rules by index and before the
    // queue; a rule that has fired its `times` is gone.
    void addFaultRule(const FaultRule &rule);
    void clearFaults();
    // Held replies (Fault::hold). A release lets the reply held now go, or, when none is held,
    // the next one to be held goes at once. heldReplies() counts the replies held now;
    // waitForHeldReply() blocks the calling thread until one is (a test on the GUI thread,
    // whose client needs that thread, polls heldReplies() while it processes events instead).
    void releaseHeldReply();
    // The reply held now (or, when none is held, the next one to be held) is never sent: the
    // client's exchange runs into its time-out, as with a controller that hangs mid-request.
    void dropHeldReply();
    std::size_t heldReplies() const;
    bool waitForHeldReply(std::chrono::milliseconds timeout) const;
    // TCP reconnections. attempts > 0: the next `attempts` new connections are reset as soon as
    // they are made, so the client's first exchange on them fails. attempts < 0: the controller
    // stops listening (keeping its port) and every connect is refused until clearRefusal()
    // listens again on the same port, with the controller's data as they were. Connections
    // already made stay up: a controller that goes away is a DropConnection fault on the
    // request it goes away in, after refuseConnections(-1).
    void refuseConnections(int attempts);
    void clearRefusal();
    std::size_t acceptedConnections() const;  // TCP connections kept (not refused) so far

    // --- Request log: every frame received, accepted or ignored, in order of arrival. Fault
    // rules by index count from the last clearRequests().
    std::vector<LoggedRequest> requests() const;
    std::vector<Bytes> requestFrames() const;
    std::size_t requestCount() const;
    void clearRequests();
    // Waits until the log holds at least `count` frames; false on time-out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the serial side has heard at least `count` bytes from its clients since it
    // started; false on time-out.
    bool waitForRtuBytesHeard(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the first `count` frames of the log (since the last clearRequests(), over
    // either transport) have each had their turn: their replies sent (or, by a fault or for a
    // client that left, not), so that nothing more of them comes.
    bool waitForServed(std::size_t count, std::chrono::milliseconds timeout) const;

    // The reply PDU the controller gives to a request PDU (function code onward), with no
    // fault applied. Exposed so the data model can be exercised without a transport.
    Bytes answerPdu(const Bytes &requestPdu);

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace sim
