/*
 * Frames Modbus reads and writes for the selected link, sends them and judges the replies. A
 * transfer builds a request, passes it to tessel_SendWithReconnect, then checks the reply with the
 * expected length the request carries, and cuts out a read's payload. The same modbusType has to
 * go through all these steps, since framing, reply length and header size depend on it. The quit
 * state is shared by all transfers and ends them by exception.
 */
#include "app/Exchange.h"

#include "app/Quit.h"
#include "app/Tessel.h"
#include "core/DialogService.h"
#include "core/Utility.h"
#include "link/Interface.h"
#include "link/InterfaceGui.h"

#include <chrono>
#include <thread>

bool tessel_TransferEnding()
{
    return tessel_Quitting() || !guibridge::isInstalled();
}

int tessel_ModbusTypeOf(int selected)
{
    return selected == interface_USB_SERIAL ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP;
}

tessel_Request tessel_BuildRead(int modbusType, const tessel_Read &read)
{
    tessel_Request r;
    tessel_MbObj.preparePdu(r.frame, read.fc, read.first, read.count);
    // The ADU wraps the PDU already in the frame, so this has to follow preparePdu.
    tessel_MbObj.prepareAdu(r.frame, modbusType, tessel_RTU_ADDR);
    r.expectedRecvBytes = tessel_MbObj.getResponseExpectedBytes(modbusType, read.fc, read.count);
    return r;
}

void tessel_PauseAfterExchange(int modbusType)
{
    const double seconds = modbusType == mb_MB_TYPE_RTU ? tessel_RtuSleep : tessel_TcpSleep;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool tessel_ReplyOk(int modbusType, const tessel_Read &read, int expectedRecvBytes, const mb_Reply &reply)
{
    // A register is two bytes, so a read of 10 registers must announce 20 data bytes.
    return tessel_MbObj.checkMbResponse(modbusType, tessel_RTU_ADDR, read.fc, 2 * read.count,
                                        expectedRecvBytes, reply);
}

mb_Bytes tessel_CutPayload(int modbusType, const mb_Reply &reply)
{
    if (!reply)
        return {};
    const std::size_t head = modbusType == mb_MB_TYPE_RTU ? 3 : 9;
    const std::size_t tail = modbusType == mb_MB_TYPE_RTU ? 2 : 0;
    // Without this test a short reply would give a reversed range. An RTU reply to a 2-register
    // read has 3 + 4 + 2 = 9 bytes and yields 4.
    if (reply->size() < head + tail)
        return {};
    return mb_Bytes(reply->begin() + static_cast<std::ptrdiff_t>(head),
                    reply->end() - static_cast<std::ptrdiff_t>(tail));
}

tessel_Request tessel_BuildWrite(int modbusType, int fc, int first, int count, std::span<const std::uint8_t> data)
{
    tessel_Request r;
    tessel_MbObj.preparePdu(r.frame, fc, first, count, data);
    tessel_MbObj.prepareAdu(r.frame, modbusType, tessel_RTU_ADDR);
    r.expectedRecvBytes = tessel_MbObj.getResponseExpectedBytes(modbusType, fc, count);
    return r;
}

bool tessel_WriteReplyOk(int modbusType, int fc, int count, const tessel_Request &sent, const mb_Reply &reply)
{
    // The acknowledgement is compared with the sent bytes, so `sent` must be the request this
    // reply answers.
    return tessel_MbObj.CheckResponse(modbusType, fc, count, sent.expectedRecvBytes, tessel_RTU_ADDR, reply,
                                      sent.frame.aduBuf);
}

void tessel_EndTransferWithError(tessel_WindowRef &window, const QString &text)
{
    try {
        // The box blocks until it is dismissed, so the window stays up behind it. Errors other
        // than tessel_BridgeClosed still reach the caller.
        tessel_TransferBox([&] { dialogs().showError(QStringLiteral("Error"), text); });
        window.destroy();
    } catch (const tessel_BridgeClosed &) {
    }
}

mb_Reply tessel_SendWithReconnect(const tessel_Request &request, bool reconnect)
{
    for (int tryCnt = 0;;) {
        // A program that is ending sends nothing more: its transfer ends after the exchange
        // under way.
        if (tessel_TransferEnding())
            throw tessel_BridgeClosed{};
        try {
            mb_Reply reply = tessel_InterfGui->SendAndReceive(request.frame.aduBuf, request.expectedRecvBytes);
            // tessel_BridgeClosed does not derive from std::exception, so the handler below lets
            // it through instead of reconnecting.
            if (tessel_TransferEnding())
                throw tessel_BridgeClosed{};
            return reply;
        } catch (const std::exception &) {
            utility_except_print(TESSEL_LOG_ACTIVE);
            // No warning, wait or reconnection for a tool that is ending: it closes the link.
            if (tessel_TransferEnding())
                throw tessel_BridgeClosed{};
            // tryCnt counts reconnections, not sends: with a limit of 3 the frame goes out at most
            // 4 times.
            if (!reconnect || tryCnt >= tessel_TRYMAX)
                throw tessel_LinkLost{};
            // Only the first failure asks the user; later attempts of the same call run silently.
            if (tryCnt == 0)
                tessel_TransferBox([] {
                    dialogs().showWarning(QStringLiteral("Warning"),
                                          QStringLiteral("Connection interrupted, press Ok to attempt reconnecting."));
                });
            ++tryCnt;
            std::this_thread::sleep_for(std::chrono::duration<double>(tessel_TRYSLEEP));
            tessel_InterfGui->rescanInterface();
        }
    }
}
