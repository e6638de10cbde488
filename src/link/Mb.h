#pragma once
// Modbus requests to the controller and checks of its replies, for RTU (USB-serial) and TCP.
//
// The builder keeps no state of its own: every request is built into an `mb_Frame` that the
// caller owns, so the scan, the transfers and the terminal's polling thread can share one
// builder without ever sharing a buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QChar;

// Frame kinds.
inline constexpr int mb_MB_TYPE_TCP = 0;   // 7-byte header, then the PDU
inline constexpr int mb_MB_TYPE_RTU = 1;   // unit address, PDU, CRC-16 (low byte first)

// Function codes.
inline constexpr int mb_RD_COILS = 1;
inline constexpr int mb_RD_DISC_IN = 2;
inline constexpr int mb_RD_HD = 3;
inline constexpr int mb_RD_IN = 4;
inline constexpr int mb_WR_SINGLE = 6;
inline constexpr int mb_WR_MULTI_COILS = 15;
inline constexpr int mb_WR_MULTI = 16;

// Fixed parts of the Modbus TCP application header every request carries.
inline constexpr int mb_TCP_TRANSACTION_ID = 1;
inline constexpr int mb_TCP_PROTOCOL_ID = 0;
inline constexpr int mb_TCP_UNIT_ID = 7;
inline constexpr std::size_t mb_TCP_HEADER_LEN = 7;
// Where the header's fields sit: transaction, protocol and length take two bytes each, high
// byte first; the length counts the unit identifier and the PDU.
inline constexpr std::size_t mb_TCP_TRANSACTION_POS = 0;
inline constexpr std::size_t mb_TCP_PROTOCOL_POS = 2;
inline constexpr std::size_t mb_TCP_LENGTH_POS = 4;
inline constexpr std::size_t mb_TCP_UNIT_POS = 6;

// An RTU frame: the unit address ahead of the PDU, the CRC after it.
inline constexpr std::size_t mb_RTU_ADDRESS_LEN = 1;
inline constexpr std::size_t mb_RTU_CRC_LEN = 2;

// An exception reply carries the request's function code with this bit set, then one code.
inline constexpr std::uint8_t mb_EXCEPTION_BIT = 0x80;
inline constexpr std::size_t mb_EXCEPTION_PDU_LEN = 2;
// A write is acknowledged by echoing its start address and its quantity (or value).
inline constexpr std::size_t mb_WRITE_ECHO_LEN = 4;

using mb_Bytes = std::vector<std::uint8_t>;
using mb_ByteView = std::span<const std::uint8_t>;

// Whether the first bytes of a reply belong to the reply to a request: `SoFar` while too few
// have come to tell.
enum class mb_HeadMatch { No, SoFar, Yes };
// A reply as the transport returned it: possibly short or empty, absent when no link was open.
using mb_Reply = std::optional<mb_Bytes>;

// CRC-16/MODBUS lookup table of the reflected polynomial 0xA001.
extern const std::array<std::uint16_t, 256> mb_RtuCrcTable;

// One request under construction: the protocol data unit and the complete frame to send.
struct mb_Frame {
    mb_Bytes pduBuf;
    mb_Bytes aduBuf;
};

class mb_MbClass {
public:
    mb_MbClass() = default;

    // One CRC step over one byte; a character counts by its character code.
    std::uint16_t calcByteCrc(std::uint8_t ch, std::uint16_t crc) const;
    std::uint16_t calcByteCrc(QChar ch, std::uint16_t crc) const;

    // CRC-16/MODBUS of the first `bufferSize` bytes (start 0xFFFF, no final XOR).
    // Throws std::out_of_range when the buffer holds fewer bytes.
    std::uint16_t Crc16(std::span<const std::uint8_t> buffer, std::size_t bufferSize) const;

    // Reply check without the byte count. `nElems` is not used.
    // A TCP reply must echo the request's header (transaction 1, protocol 0, unit 7), carry a
    // length field that counts the bytes after it, and the request's function code. Given
    // the request frame that was sent, a write's acknowledgement must also echo its start
    // address and quantity (or value), and a TCP reply its transaction and unit.
    bool CheckResponse(int mbType, int fc, int nElems, int expectedBytes,
                       std::optional<int> rtuAddr = std::nullopt,
                       const mb_Reply &recvBuf = std::nullopt, mb_ByteView request = {}) const;

    // Length in bytes of a complete reply to the request.
    int getResponseExpectedBytes(int mbType, int fc, int nElems) const;

    // Fills frame.pduBuf anew. `bytesToSend` carries the data of a write (the register value,
    // high byte first, for a single write). A single write with fewer than two data bytes,
    // a function code or byte count that does not fit one byte, throws std::out_of_range.
    void preparePdu(mb_Frame &frame, int fc, int startAddr, int nElems,
                    std::optional<std::span<const std::uint8_t>> bytesToSend = std::nullopt) const;

    // Fills frame.aduBuf anew from frame.pduBuf. An RTU frame without a unit address stays
    // empty; a unit address outside 0..255 throws std::out_of_range.
    void prepareAdu(mb_Frame &frame, int mbType, std::optional<int> rtuAddr = std::nullopt) const;

    // Reply check of a register read, byte count included. `byteCnt` is twice the register
    // count of the request. The TCP header is checked as by CheckResponse.
    bool checkMbResponse(int mbType, std::optional<int> rtuAddr, int cmd, int byteCnt,
                         int expectedRecvBytes, const mb_Reply &recvBuf,
                         mb_ByteView request = {}) const;

    // --- Framing questions the transports ask instead of reading header bytes themselves.

    // Whether `reply` (complete or only its head) is an exception reply.
    bool isExceptionReply(int mbType, mb_ByteView reply) const;
    // How many bytes make the whole reply whose first bytes are `head`: an exception reply is
    // complete early, any other reply at `expectedBytes`.
    std::size_t replyLength(int mbType, int expectedBytes, mb_ByteView head) const;
    // Whether `head` begins the reply to `request`: the same unit and function code (or its
    // exception form), and for TCP the same transaction and protocol identifiers.
    mb_HeadMatch headAnswers(int mbType, mb_ByteView request, mb_ByteView head) const;
    // Bytes of a reply head that headAnswers needs to give a final answer.
    std::size_t replyHeadLen(int mbType) const;

private:
    bool rtuCrcMatches(const mb_Bytes &reply) const;
    bool replyMatches(int mbType, int fc, std::optional<int> byteCnt, int expectedBytes,
                      std::optional<int> rtuAddr, const mb_Reply &recvBuf,
                      mb_ByteView request) const;
};
