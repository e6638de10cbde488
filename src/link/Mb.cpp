#include "link/Mb.h"

#include <QChar>
#include <stdexcept>

namespace {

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
    return n % 8 == 0 ? n / 8 : n / 8 + 1;
}

void appendWord(mb_Bytes &buf, int value)
{
    buf.push_back(static_cast<std::uint8_t>((value & 0xFF00) >> 8));
    buf.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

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
    if (len < 2)
        return false;
    const unsigned received = static_cast<unsigned>(reply[len - 1]) * 256u + reply[len - 2];
    return Crc16(reply, len - 2) == received;
}

bool mb_MbClass::CheckResponse(int mbType, int fc, int /*nElems*/, int expectedBytes,
                               std::optional<int> rtuAddr, const mb_Reply &recvBuf) const
{
    if (!recvBuf || static_cast<long long>(recvBuf->size()) != expectedBytes)
        return false;
    if (mbType != mb_MB_TYPE_RTU)
        return true;   // a TCP reply is judged by its length alone
    const mb_Bytes &r = *recvBuf;
    // Too short to hold an address and a function code: it cannot be a reply at all.
    if (r.size() < 2)
        return false;
    if (!rtuAddr || r[0] != *rtuAddr)
        return false;
    if (r[1] != fc)
        return false;
    return rtuCrcMatches(r);
}

int mb_MbClass::getResponseExpectedBytes(int mbType, int fc, int nElems) const
{
    const int offset = mbType == mb_MB_TYPE_RTU ? 3 : 7;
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
        pdu.push_back(frameByte(byteCount, "byte count"));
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
        if (pdu.empty())
            throw std::out_of_range("no request to frame");
        // The transaction identifier is the same on every request; replies are matched by
        // the order of the exchanges, never by this number.
        std::array<std::uint8_t, mb_TCP_HEADER_LEN> header{
            0, static_cast<std::uint8_t>(mb_TCP_TRANSACTION_ID),
            0, static_cast<std::uint8_t>(mb_TCP_PROTOCOL_ID),
            0, 0,
            static_cast<std::uint8_t>(mb_TCP_UNIT_ID)};
        const int fc = pdu[0];
        if (fc == mb_RD_HD || fc == mb_RD_IN || fc == mb_WR_SINGLE || fc == mb_RD_COILS
            || fc == mb_RD_DISC_IN) {
            header[4] = 0;
            header[5] = 6;
        } else if (fc == mb_WR_MULTI || fc == mb_WR_MULTI_COILS) {
            if (pdu.size() < 5)
                throw std::out_of_range("write request without a quantity");
            // The controller's length field follows the low byte of the quantity.
            const int n = pdu[4];
            const int length = fc == mb_WR_MULTI ? 7 + 2 * n : 7 + coilBytes(n);
            header[4] = static_cast<std::uint8_t>((length & 0xFF00) >> 8);
            header[5] = static_cast<std::uint8_t>(length & 0xFF);
        }
        adu.assign(header.begin(), header.end());
        adu.insert(adu.end(), pdu.begin(), pdu.end());
    } else if (rtuAddr) {
        adu.push_back(frameByte(*rtuAddr, "unit address"));
        adu.insert(adu.end(), pdu.begin(), pdu.end());
        const std::uint16_t crc = Crc16(adu, adu.size());
        adu.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        adu.push_back(static_cast<std::uint8_t>((crc & 0xFF00) >> 8));
    }
    frame.aduBuf = std::move(adu);
}

bool mb_MbClass::checkMbResponse(int mbType, std::optional<int> rtuAddr, int cmd, int byteCnt,
                                 int expectedRecvBytes, const mb_Reply &recvBuf) const
{
    if (!recvBuf || static_cast<long long>(recvBuf->size()) != expectedRecvBytes)
        return false;
    if (mbType != mb_MB_TYPE_RTU)
        return true;
    const mb_Bytes &r = *recvBuf;
    if (r.size() < 3)
        return false;
    if (!rtuAddr || r[0] != *rtuAddr)
        return false;
    if (r[1] != cmd)
        return false;
    if (r[2] != byteCnt)
        return false;
    return rtuCrcMatches(r);
}
