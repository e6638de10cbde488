/*
 * Builds Modbus request frames for RTU and TCP and decides whether received bytes answer them. A
 * request takes two steps in fixed order: preparePdu fills frame.pduBuf, then prepareAdu wraps
 * that into frame.aduBuf. On the receiving side, headAnswers and replyLength judge a reply from
 * its first bytes, while CheckResponse and checkMbResponse judge the finished reply through the
 * shared replyMatches. The CRC table is the only data the methods share, and it is constant.
 */
#include "link/Mb.h"

#include <QChar>
#include <algorithm>
#include <stdexcept>

namespace {

// Each entry is the CRC register after eight shifts of its index, so that calcByteCrc can take a
// whole byte in one lookup. Index 1 ends as 0xC0C1.
constexpr std::array<std::uint16_t, 256> buildCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) ? (reg >> 1) ^ 0xA001u : reg >> 1;
        table[i] = static_cast<std::uint16_t>(reg);
    }
    return table;
}

// Coils and discrete inputs travel eight to a byte, the last byte partly filled.
constexpr int coilBytes(int n)
{
    // Rounds up: 8 coils take 1 byte, 9 take 2, and 0 take none.
    return n % 8 == 0 ? n / 8 : n / 8 + 1;
}

// High byte first, as Modbus sends its words: 300 becomes 0x01 0x2C.
void appendWord(mb_Bytes &buf, int value)
{
    buf.push_back(static_cast<std::uint8_t>((value & 0xFF00) >> 8));
    buf.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Reads what appendWord writes. There is no bounds check, so the caller must know that pos + 1
// lies inside the view.
int word(mb_ByteView b, std::size_t pos)
{
    return b[pos] << 8 | b[pos + 1];
}

// Where the PDU starts in a frame of either kind.
constexpr std::size_t pduPos(int mbType)
{
    return mbType == mb_MB_TYPE_RTU ? mb_RTU_ADDRESS_LEN : mb_TCP_HEADER_LEN;
}

constexpr bool isWrite(int fc)
{
    return fc == mb_WR_SINGLE || fc == mb_WR_MULTI || fc == mb_WR_MULTI_COILS;
}

// Throws instead of cutting the value to eight bits, which would put a different number on the
// wire; `what` names the field in the message.
std::uint8_t frameByte(int value, const char *what)
{
    if (value < 0 || value > 0xFF)
        throw std::out_of_range(std::string("Modbus frame byte out of range: ") + what);
    return static_cast<std::uint8_t>(value);
}

} // namespace

const std::array<std::uint16_t, 256> mb_RtuCrcTable = buildCrcTable();

std::uint16_t mb_MbClass::calcByteCrc(std::uint8_t ch, std::uint16_t crc) const
{
    // Starting from 0xFFFF, byte 0x01 picks entry 0xFE (0x8081), and 0x00FF ^ 0x8081 gives 0x807E.
    const unsigned next = (static_cast<unsigned>(crc) >> 8) ^ mb_RtuCrcTable[(crc ^ ch) & 0xFFu];
    return static_cast<std::uint16_t>(next & 0xFFFFu);
}

std::uint16_t mb_MbClass::calcByteCrc(QChar ch, std::uint16_t crc) const
{
    // Only the low byte of the character code takes part in the step.
    return calcByteCrc(static_cast<std::uint8_t>(ch.unicode() & 0xFFu), crc);
}

std::uint16_t mb_MbClass::Crc16(std::span<const std::uint8_t> buffer, std::size_t bufferSize) const
{
    // Indexing a span is unchecked, so the length is tested before the loop.
    if (bufferSize > buffer.size())
        throw std::out_of_range("CRC length beyond the buffer");
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < bufferSize; ++i)
        crc = calcByteCrc(buffer[i], crc);
    return crc;
}

bool mb_MbClass::rtuCrcMatches(const mb_Bytes &reply) const
{
    const std::size_t len = reply.size();
    if (len < mb_RTU_CRC_LEN)
        return false;
    // The CRC travels low byte first.
    const unsigned received = static_cast<unsigned>(reply[len - 1]) * 256u + reply[len - 2];
    return Crc16(reply, len - mb_RTU_CRC_LEN) == received;
}

bool mb_MbClass::CheckResponse(int mbType, int fc, int /*nElems*/, int expectedBytes,
                               std::optional<int> rtuAddr, const mb_Reply &recvBuf,
                               mb_ByteView request) const
{
    // The empty byte count makes replyMatches skip that comparison.
    return replyMatches(mbType, fc, std::nullopt, expectedBytes, rtuAddr, recvBuf, request);
}

bool mb_MbClass::replyMatches(int mbType, int fc, std::optional<int> byteCnt, int expectedBytes,
                              std::optional<int> rtuAddr, const mb_Reply &recvBuf,
                              mb_ByteView request) const
{
    // Compared as signed numbers, so a negative expectedBytes matches no reply.
    if (!recvBuf || static_cast<long long>(recvBuf->size()) != expectedBytes)
        return false;
    const mb_Bytes &r = *recvBuf;
    const std::size_t pdu = pduPos(mbType);
    // Too short to hold a function code: it cannot be a reply at all.
    if (r.size() <= pdu)
        return false;
    if (mbType == mb_MB_TYPE_RTU) {
        // An RTU check without a unit address fails; the TCP branch ignores rtuAddr.
        if (!rtuAddr || r[0] != *rtuAddr)
            return false;
    } else {
        // Without the request, the header every request of this tool carries.
        const bool haveRequest = request.size() >= mb_TCP_HEADER_LEN;
        const int transaction =
            haveRequest ? word(request, mb_TCP_TRANSACTION_POS) : mb_TCP_TRANSACTION_ID;
        const int unit = haveRequest ? request[mb_TCP_UNIT_POS] : mb_TCP_UNIT_ID;
        // The length field leaves out the six bytes up to its own end: a 13-byte reply must carry
        // 7.
        if (word(r, mb_TCP_TRANSACTION_POS) != transaction
            || word(r, mb_TCP_PROTOCOL_POS) != mb_TCP_PROTOCOL_ID
            || static_cast<std::size_t>(word(r, mb_TCP_LENGTH_POS)) != r.size() - mb_TCP_UNIT_POS
            || r[mb_TCP_UNIT_POS] != unit)
            return false;
    }
    // An exception reply fails here too, since its function code has the top bit set (0x83 for a
    // request of 3).
    if (r[pdu] != fc)
        return false;
    if (byteCnt && (r.size() <= pdu + 1 || r[pdu + 1] != *byteCnt))
        return false;
    if (isWrite(fc) && request.size() > pdu) {
        // A write is acknowledged by echoing where it wrote and how much (or what).
        const std::size_t echo = pdu + 1;
        if (request[pdu] != fc || request.size() < echo + mb_WRITE_ECHO_LEN
            || r.size() < echo + mb_WRITE_ECHO_LEN
            || !std::equal(r.begin() + echo, r.begin() + echo + mb_WRITE_ECHO_LEN,
                           request.begin() + echo))
            return false;
    }
    return mbType != mb_MB_TYPE_RTU || rtuCrcMatches(r);
}

bool mb_MbClass::isExceptionReply(int mbType, mb_ByteView reply) const
{
    // A head too short to reach the function code counts as no exception, so ask again once more
    // bytes are in.
    const std::size_t pdu = pduPos(mbType);
    return reply.size() > pdu && (reply[pdu] & mb_EXCEPTION_BIT) != 0;
}

std::size_t mb_MbClass::replyLength(int mbType, int expectedBytes, mb_ByteView head) const
{
    // An exception reply is 5 bytes long on RTU (1 + 2 + 2) and 9 on TCP (7 + 2), whatever length
    // was expected.
    if (isExceptionReply(mbType, head))
        return pduPos(mbType) + mb_EXCEPTION_PDU_LEN
               + (mbType == mb_MB_TYPE_RTU ? mb_RTU_CRC_LEN : 0);
    return expectedBytes > 0 ? static_cast<std::size_t>(expectedBytes) : 0;
}

std::size_t mb_MbClass::replyHeadLen(int mbType) const
{
    return pduPos(mbType) + 1;   // up to the function code
}

mb_HeadMatch mb_MbClass::headAnswers(int mbType, mb_ByteView request, mb_ByteView head) const
{
    const std::size_t len = replyHeadLen(mbType);
    const std::size_t fcPos = len - 1;
    if (request.size() < len)
        return mb_HeadMatch::No;
    // Only the bytes received so far are compared, so a wrong one gives No at once, and an empty
    // head gives SoFar.
    const std::size_t n = std::min(head.size(), len);
    for (std::size_t i = 0; i < n; ++i) {
        // The length field differs between a reply and its request.
        if (mbType != mb_MB_TYPE_RTU && (i == mb_TCP_LENGTH_POS || i == mb_TCP_LENGTH_POS + 1))
            continue;
        if (i == fcPos) {
            // Clearing the exception bit lets 0x83 answer a request of 3.
            if ((head[i] & ~mb_EXCEPTION_BIT) != request[i])
                return mb_HeadMatch::No;
        } else if (head[i] != request[i]) {
            return mb_HeadMatch::No;
        }
    }
    return n == len ? mb_HeadMatch::Yes : mb_HeadMatch::SoFar;
}

// Ten holding registers give 2 + 20 = 22 bytes of PDU, so 25 on RTU and 29 on TCP. An acknowledged
// write has 5 bytes of PDU: 8 and 12.
int mb_MbClass::getResponseExpectedBytes(int mbType, int fc, int nElems) const
{
    const int offset = static_cast<int>(
        mbType == mb_MB_TYPE_RTU ? mb_RTU_ADDRESS_LEN + mb_RTU_CRC_LEN : mb_TCP_HEADER_LEN);
    int base = 0;
    if (fc == mb_RD_HD || fc == mb_RD_IN)
        base = 2 + 2 * nElems;
    else if (fc == mb_WR_SINGLE || fc == mb_WR_MULTI || fc == mb_WR_MULTI_COILS)
        base = 5;
    else if (fc == mb_RD_COILS || fc == mb_RD_DISC_IN)
        base = 2 + coilBytes(nElems);
    return base + offset;
}

void mb_MbClass::preparePdu(mb_Frame &frame, int fc, int startAddr, int nElems,
                            std::optional<std::span<const std::uint8_t>> bytesToSend) const
{
    // Built in a local and moved at the end, so a throw leaves the caller's pduBuf as it was.
    mb_Bytes pdu;
    pdu.push_back(frameByte(fc, "function code"));
    appendWord(pdu, startAddr);

    if (fc == mb_RD_HD || fc == mb_RD_IN) {
        appendWord(pdu, nElems);
    } else if (fc == mb_WR_SINGLE) {
        if (bytesToSend) {
            if (bytesToSend->size() < 2)
                throw std::out_of_range("single register write needs two data bytes");
            pdu.push_back((*bytesToSend)[0]);
            pdu.push_back((*bytesToSend)[1]);
        }
    } else if (fc == mb_WR_MULTI || fc == mb_WR_MULTI_COILS) {
        appendWord(pdu, nElems);
        const int byteCount = fc == mb_WR_MULTI ? nElems * 2 : coilBytes(nElems);
        // The count must fit one byte: 127 registers give 254, while 128 give 256 and throw.
        pdu.push_back(frameByte(byteCount, "byte count"));
        // The data goes in as given; its size is not compared with the byte count, so the caller
        // must make them agree.
        if (bytesToSend)
            pdu.insert(pdu.end(), bytesToSend->begin(), bytesToSend->end());
    } else if (fc == mb_RD_DISC_IN || fc == mb_RD_COILS) {
        appendWord(pdu, nElems);
    }
    frame.pduBuf = std::move(pdu);
}

void mb_MbClass::prepareAdu(mb_Frame &frame, int mbType, std::optional<int> rtuAddr) const
{
    mb_Bytes adu;
    const mb_Bytes &pdu = frame.pduBuf;

    if (mbType == mb_MB_TYPE_TCP) {
        // The function code is read from the PDU below, so preparePdu must have run first.
        if (pdu.empty())
            throw std::out_of_range("no request to frame");
        // The transaction identifier is the same on every request; a reply must echo it.
        std::array<std::uint8_t, mb_TCP_HEADER_LEN> header{
            0, static_cast<std::uint8_t>(mb_TCP_TRANSACTION_ID),
            0, static_cast<std::uint8_t>(mb_TCP_PROTOCOL_ID),
            0, 0,
            static_cast<std::uint8_t>(mb_TCP_UNIT_ID)};
        const int fc = pdu[0];
        if (fc == mb_RD_HD || fc == mb_RD_IN || fc == mb_WR_SINGLE || fc == mb_RD_COILS
            || fc == mb_RD_DISC_IN) {
            header[mb_TCP_LENGTH_POS] = 0;
            // Unit, function code, address and one more word: 1 + 1 + 2 + 2.
            header[mb_TCP_LENGTH_POS + 1] = 6;
        } else if (fc == mb_WR_MULTI || fc == mb_WR_MULTI_COILS) {
            if (pdu.size() < 5)
                throw std::out_of_range("write request without a quantity");
            // The controller's length field follows the low byte of the quantity.
            const int n = pdu[4];
            // The 7 counts unit, function code, address, quantity and byte count; the data
            // follows. Ten registers give 27, ten coils 9.
            const int length = fc == mb_WR_MULTI ? 7 + 2 * n : 7 + coilBytes(n);
            header[mb_TCP_LENGTH_POS] = static_cast<std::uint8_t>((length & 0xFF00) >> 8);
            header[mb_TCP_LENGTH_POS + 1] = static_cast<std::uint8_t>(length & 0xFF);
        }
        adu.assign(header.begin(), header.end());
        adu.insert(adu.end(), pdu.begin(), pdu.end());
    } else if (rtuAddr) {
        adu.push_back(frameByte(*rtuAddr, "unit address"));
        adu.insert(adu.end(), pdu.begin(), pdu.end());
        // Taken over address and PDU before the CRC bytes are appended, the same span that
        // rtuCrcMatches checks.
        const std::uint16_t crc = Crc16(adu, adu.size());
        adu.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        adu.push_back(static_cast<std::uint8_t>((crc & 0xFF00) >> 8));
    }
    frame.aduBuf = std::move(adu);
}

bool mb_MbClass::checkMbResponse(int mbType, std::optional<int> rtuAddr, int cmd, int byteCnt,
                                 int expectedRecvBytes, const mb_Reply &recvBuf,
                                 mb_ByteView request) const
{
    // With byteCnt given, the byte after the function code must equal it, such as 20 for ten
    // registers.
    return replyMatches(mbType, cmd, byteCnt, expectedRecvBytes, rtuAddr, recvBuf, request);
}
