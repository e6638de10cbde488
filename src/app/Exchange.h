#pragma once
// One register read as the scan and the download make it: the request framed for the selected
// link, the length of a complete reply, the pause after every exchange, the reply check and the
// cut down to the payload.

#include "link/Mb.h"

#include "core/DialogService.h"
#include "core/GuiBridge.h"

#include <QString>

#include <exception>
#include <span>
#include <stdexcept>

struct tessel_Read {
    int fc = 0;
    int first = 0;   // first register
    int count = 0;   // registers
};

struct tessel_Request {
    mb_Frame frame;
    int expectedRecvBytes = 0;
};

// mb_MB_TYPE_RTU when the interface panel's selection is USB serial, else mb_MB_TYPE_TCP.
int tessel_ModbusTypeOf(int selected);

// The frame of a read with unit address 55, and its reply length.
tessel_Request tessel_BuildRead(int modbusType, const tessel_Read &read);

// Sleeps tessel_RtuSleep (serial) or tessel_TcpSleep (TCP).
void tessel_PauseAfterExchange(int modbusType);

// The reply check of a read: length, and on RTU address, function code, byte count and CRC.
bool tessel_ReplyOk(int modbusType, const tessel_Read &read, int expectedRecvBytes, const mb_Reply &reply);

// The reply without its header, byte count and check bytes (RTU: the first 3 and the last 2;
// TCP: from byte 9). Empty when the reply is shorter than that.
mb_Bytes tessel_CutPayload(int modbusType, const mb_Reply &reply);

// A register write with unit address 55: function code 6 (`data` the register's two bytes) or
// 16 (`data` the block, `count` registers), and the length of its acknowledgement.
tessel_Request tessel_BuildWrite(int modbusType, int fc, int first, int count, std::span<const std::uint8_t> data);

// The acknowledgement check of a write: header, function code, and the echo of the sent
// frame's first register and count (or value).
bool tessel_WriteReplyOk(int modbusType, int fc, int count, const tessel_Request &sent, const mb_Reply &reply);

// The link broke and could not be opened again.
struct tessel_LinkLost {};

// A transfer that cannot go on, for a reason its text gives in the user's words; the worker
// shows that text. Any other error is reported by where the transfer stopped, never by a
// library's own text.
class tessel_TransferStopped : public std::runtime_error {
public:
    explicit tessel_TransferStopped(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

// Sends a request's frame and returns the reply. When the link raises: with `reconnect`
// false, throws tessel_LinkLost at once; otherwise opens it again up to tessel_TRYMAX times
// (the warning "Connection interrupted, press Ok to attempt reconnecting." before the first,
// tessel_TRYSLEEP before each) and sends the same frame, and throws tessel_LinkLost when the
// link raises once more. Once the tool is ending it sends nothing and throws
// tessel_BridgeClosed, also in place of a reconnection and of a reply that came after the quit:
// a transfer takes nothing more from the controller then.
mb_Reply tessel_SendWithReconnect(const tessel_Request &request, bool reconnect);

// The GUI bridge takes no more calls: the program is ending.
struct tessel_BridgeClosed {};

class tessel_WindowRef;

// The end of a transfer stopped by the unexpected: the "Error" box with `text`, then its
// window goes. Once the tool is ending, neither: it shows nothing more.
void tessel_EndTransferWithError(tessel_WindowRef &window, const QString &text);

// The tool is ending (its main window was closed, or the GUI bridge has stopped): a transfer
// sends nothing more and shows nothing, whatever its last exchange gave.
bool tessel_TransferEnding();

// Runs fn on the GUI thread and waits; an error fn raises comes back to the caller. Once the
// tool is ending (as seen on the GUI thread, where the quit is decided, just before fn would
// run) fn does not run, and neither does it when the bridge is closed: both throw
// tessel_BridgeClosed. So a transfer changes nothing in memory and shows nothing after the quit.
template <class F>
void tessel_OnGui(F &&fn)
{
    std::exception_ptr error;
    bool ending = false;
    const bool ran = guibridge::invoke([&] {
        if (tessel_TransferEnding()) {
            ending = true;
            return;
        }
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    if (!ran || ending)
        throw tessel_BridgeClosed{};
}

// A transfer's message box (`show` asks the dialog service) on the GUI thread, waited for,
// unless the tool is ending by then (tessel_BridgeClosed, nothing shown). Like every box of a
// transfer worker it names no parent, whatever the GUI thread is doing meanwhile.
template <class F>
void tessel_TransferBox(F &&show)
{
    tessel_OnGui([&] {
        DialogParentScope noParent(nullptr);
        show();
    });
}
