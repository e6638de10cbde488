/*
 * Turns a register or coil block into a framed Modbus request, and the reply back into values. A
 * request is built from the inside out, PDU first and then the serial or TCP wrapping, and travels
 * with the reply length to wait for. On the way back a reply is tested, then stripped of its frame
 * according to link kind, and the bare data bytes go to the word, text or bit decoders, which know
 * nothing of framing. No state is kept between calls, so the caller must pass the same block and
 * link kind to the build and to the check.
 */
#include "terminal/TerminalRegs.h"

namespace {

constexpr std::size_t kRtuFrontBytes = 3;   // address, function code, byte count
constexpr std::size_t kRtuCrcBytes = 2;
// The TCP header already ends with the unit address, so two more bytes precede the data, against
// three on serial.
constexpr std::size_t kTcpFrontBytes = mb_TCP_HEADER_LEN + 2;   // header, function code, count

bool isRegisterRead(int fc)
{
    return fc == mb_RD_HD || fc == mb_RD_IN;
}

bool isTrailingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

} // namespace

tessel_TerminalRequest tessel_buildTerminalRequest(const mb_MbClass &mb, int mbType,
                                                   const tessel_TerminalBlock &block,
                                                   std::span<const std::uint8_t> data)
{
    tessel_TerminalRequest request;
    if (data.empty())
        mb.preparePdu(request.frame, block.fc, block.start, block.count);
    else
        mb.preparePdu(request.frame, block.fc, block.start, block.count, data);
    // Must follow preparePdu: the wrapping goes around the PDU already in the frame.
    mb.prepareAdu(request.frame, mbType, tessel_TERMINAL_RTU_ADDR);
    request.expectedBytes = mb.getResponseExpectedBytes(mbType, block.fc, block.count);
    return request;
}

bool tessel_startupReplyPassed(const mb_MbClass &mb, int mbType, const tessel_TerminalBlock &block,
                               const mb_Reply &reply, mb_ByteView request)
{
    const int expected = mb.getResponseExpectedBytes(mbType, block.fc, block.count);
    // Two bytes per register: the version block's 10 registers must announce 20. This holds for
    // register blocks only, as 20 discrete inputs arrive packed in 3 bytes.
    return mb.checkMbResponse(mbType, tessel_TERMINAL_RTU_ADDR, block.fc, 2 * block.count,
                              expected, reply, request);
}

bool tessel_cycleReplyPassed(const mb_MbClass &mb, int mbType, const tessel_TerminalBlock &block,
                             const mb_Reply &reply, mb_ByteView request)
{
    const int expected = mb.getResponseExpectedBytes(mbType, block.fc, block.count);
    // The count plays no part in the test; bit reads and coil writes pass 0 for it.
    const int nElems = isRegisterRead(block.fc) ? block.count : 0;
    return mb.CheckResponse(mbType, block.fc, nElems, expected, tessel_TERMINAL_RTU_ADDR, reply,
                            request);
}

std::optional<mb_Bytes> tessel_stripReply(int mbType, const mb_Reply &reply)
{
    if (!reply)
        return std::nullopt;
    const mb_Bytes &r = *reply;
    if (mbType == mb_MB_TYPE_RTU) {
        // Keeps the two iterators below from crossing. A reply of exactly 5 bytes passes and
        // yields an empty payload, which is not the same as nullopt.
        if (r.size() < kRtuFrontBytes + kRtuCrcBytes)
            return std::nullopt;
        return mb_Bytes(r.begin() + kRtuFrontBytes, r.end() - kRtuCrcBytes);
    }
    if (r.size() < kTcpFrontBytes)
        return std::nullopt;
    // TCP carries no CRC, so the data runs to the end of the reply.
    return mb_Bytes(r.begin() + kTcpFrontBytes, r.end());
}

std::optional<mb_Bytes> tessel_startupPayload(const mb_MbClass &mb, int mbType,
                                              const tessel_TerminalBlock &block,
                                              const mb_Reply &reply, mb_ByteView request)
{
    if (!tessel_startupReplyPassed(mb, mbType, block, reply, request))
        return std::nullopt;
    return tessel_stripReply(mbType, reply);
}

std::optional<mb_Bytes> tessel_cyclePayload(const mb_MbClass &mb, int mbType,
                                            const tessel_TerminalBlock &block,
                                            const mb_Reply &reply, mb_ByteView request)
{
    if (!tessel_cycleReplyPassed(mb, mbType, block, reply, request))
        return std::nullopt;
    return tessel_stripReply(mbType, reply);
}

std::vector<int> tessel_payloadWords(std::span<const std::uint8_t> payload)
{
    std::vector<int> words;
    words.reserve(payload.size() / 2);
    // Written as i + 1 < size because size() - 1 would wrap around on an empty payload. Bytes 1
    // and 44 give 1 * 256 + 44 = 300; five bytes give two words.
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2)
        words.push_back(payload[i] * 256 + payload[i + 1]);
    return words;
}

std::string tessel_decodeTerminalText(std::span<const std::uint8_t> payload)
{
    std::string text;
    text.reserve(payload.size());
    for (const std::uint8_t b : payload) {
        if (b <= 127)
            text.push_back(static_cast<char>(b));
    }
    // Only the tail is trimmed, after the filtering above, so a blank or NUL between characters
    // stays in the text.
    while (!text.empty() && isTrailingBlank(text.back()))
        text.pop_back();
    return text;
}

bool tessel_versionAccepted(std::string_view versionText)
{
    return versionText.find(".36") != std::string_view::npos
        || versionText.find(".37") != std::string_view::npos;
}

std::optional<tessel_ChartTUnit> tessel_decodeTorqueUnit(int word)
{
    switch (word) {
    case 0: return tessel_ChartTUnit{0, "TORQUE [Nm]"};
    case 1: return tessel_ChartTUnit{1, "TORQUE [Kgfcm]"};
    case 2: return tessel_ChartTUnit{2, "TORQUE [Lbfin]"};
    case 3: return tessel_ChartTUnit{3, "TORQUE [Ozfin]"};
    default: return std::nullopt;
    }
}

bool tessel_resultReady(int word)
{
    return word == 1;
}

std::vector<std::optional<bool>> tessel_decodeBits(std::span<const std::uint8_t> payload, int count)
{
    // Every lamp starts without a state. A negative count gives an empty list; cast directly it
    // would become a huge size.
    std::vector<std::optional<bool>> lamps(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<std::size_t>(i / 8);
        // Lamp 10 is bit 2 of byte 1, so a second byte of 4 lights it. With 20 lamps and a
        // two-byte payload, lamps 16 to 19 stay without a state.
        if (byte < payload.size())
            lamps[static_cast<std::size_t>(i)] = ((payload[byte] >> (i % 8)) & 1) != 0;
    }
    return lamps;
}
