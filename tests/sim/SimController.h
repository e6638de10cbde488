#pragma once
// A simulated screwdriving controller for tests and benchmarks.
//
// It holds the controller's Modbus data (holding and input registers, coils, discrete inputs)
// and answers Modbus TCP on 127.0.0.1 and Modbus RTU on the master side of a pseudo-terminal,
// each on a thread of its own. Tests script misbehaviour per request (lost, broken, late or
// split replies, dropped and refused connections) and read back every frame the controller
// received. It never listens anywhere but loopback.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

// Unit addresses the controller answers to; frames for any other unit are ignored.
inline constexpr std::uint8_t TCP_UNIT_ID = 7;
inline constexpr std::uint8_t RTU_UNIT_ADDRESS = 55;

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
    static Fault flood(int forMs = 0) { return {Kind::Flood, 0, forMs}; }
    static Fault alterByte(int index, std::uint8_t mask) { return {Kind::AlterByte, index, 0, mask}; }
    static Fault junkAhead(int bytes) { return {Kind::JunkAhead, bytes}; }
};

// A fault for the requests it picks: by function code and first register (any when absent),
// for the next `times` of them, or for every one.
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

    void setCoil(std::uint16_t address, bool on);
    bool coil(std::uint16_t address) const;
    void setDiscreteInput(std::uint16_t address, bool on);
    bool discreteInput(std::uint16_t address) const;

    // --- Servers. Each returns false (and leaves nothing running) when it cannot start.
    // Listens on 127.0.0.1 only; port 0 picks a free port, reported by tcpPort().
    bool startTcp(std::uint16_t port = 0);
    std::uint16_t tcpPort() const;
    // Opens a pseudo-terminal in raw mode and serves its master side; the client opens
    // rtuDevicePath() (for example /dev/pts/4). A request ends where its function code and
    // byte count say; a frame that does not add up (unknown code, bad CRC) ends at 20 ms of
    // silence, as on a line.
    bool startRtu();
    std::string rtuDevicePath() const;
    void stop();

    // Paces reply bytes as a line of `baud` would carry them (10 bits per byte); an RTU request
    // also counts as received only once its own bytes would have crossed such a line.
    // 0 (the default) sends at once.
    void setBaud(int baud);
    // Quiet time before an RTU reply (20 ms unless set). The master clears its input right
    // after its request has gone out; a real controller on a 9600 baud line answers well after
    // that (the request alone takes about 8 ms on the wire), so neither does this one, even
    // when the machine running both is busy.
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
    // TCP reconnections. attempts > 0: the next `attempts` new connections are reset as soon as
    // they are made, so the client's first exchange on them fails. attempts < 0: the listening
    // socket closes and every connect is refused until clearRefusal() listens again on the
    // same port.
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

    // The reply PDU the controller gives to a request PDU (function code onward), with no
    // fault applied. Exposed so the data model can be exercised without a transport.
    Bytes answerPdu(const Bytes &requestPdu);

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace sim
