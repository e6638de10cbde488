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

using mb_Bytes = std::vector<std::uint8_t>;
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
    bool CheckResponse(int mbType, int fc, int nElems, int expectedBytes,
                       std::optional<int> rtuAddr = std::nullopt,
                       const mb_Reply &recvBuf = std::nullopt) const;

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
    // count of the request.
    bool checkMbResponse(int mbType, std::optional<int> rtuAddr, int cmd, int byteCnt,
                         int expectedRecvBytes, const mb_Reply &recvBuf) const;

private:
    bool rtuCrcMatches(const mb_Bytes &reply) const;
};
