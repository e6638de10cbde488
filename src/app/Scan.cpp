/*
 * Runs one controller scan from the button's release to the final message box. scan opens the
 * link, then makes three register reads in a fixed order, and each result is stored before the
 * next read starts. The connected-system record is emptied first and again after a failed read, so
 * a scan that stops halfway leaves no half-filled record. Failures travel in two ways: repeated
 * bad replies come back from readWithRetries as an empty optional, for which scan has a text of
 * its own, while an exception during the exchange is reported on the spot and unwinds as
 * ScanAborted to tessel_ScanForScrewDriver.
 */
#include "app/Scan.h"

#include "app/ConnectedSystem.h"
#include "app/Exchange.h"
#include "app/IdentityFields.h"
#include "app/ProgramEditor.h"
#include "app/Tessel.h"
#include "app/transfer/Registers.h"
#include "core/DialogService.h"
#include "core/Guarded.h"
#include "link/InterfaceGui.h"
#include "link/InterfaceDict.h"
#include "programs/Progs.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"
#include "widgets/VGui.h"

#include <QWidget>

#include <optional>

namespace {

const QString kError = QStringLiteral("Error");
const QString kCommError = QStringLiteral("Communication Error");
const QString kNoEthernet = QStringLiteral(
    "Can't Establish Connection.\nMake sure the QTU is turned on, in the main screen, and configured with "
    "the proper IP settings (click 'OPEN MANUALS' and refer to the QTU manual).");

// A link that raised during an exchange: the scan has already told the user and closed it.
struct ScanAborted {};

// One read, up to tessel_ERRMAX attempts; its payload, or nothing after that many bad replies.
std::optional<mb_Bytes> readWithRetries(int modbusType, const tessel_Read &read)
{
    // Only bad replies count as attempts; an exception from the link leaves the loop at once,
    // whatever the count.
    for (int errCnt = 0; errCnt < tessel_ERRMAX;) {
        const tessel_Request req = tessel_BuildRead(modbusType, read);
        mb_Reply reply;
        try {
            reply = tessel_InterfGui->SendAndReceive(req.frame.aduBuf, req.expectedRecvBytes);
        } catch (const std::exception &) {
            utility_except_print(TESSEL_LOG_ACTIVE);
            dialogs().showError(kCommError,
                                QStringLiteral("Connection interrupted, please check your connection.\nExiting now."));
            resetConnectedSystemData();
            tessel_InterfGui->closeInterface();
            // Thrown rather than returned as nothing: the caller would otherwise show a second
            // error box and go on with a link that is closed.
            throw ScanAborted{};
        }
        // The pause follows bad replies too, so a retry never starts straight after the reply
        // before it.
        tessel_PauseAfterExchange(modbusType);
        const bool ok = tessel_ReplyOk(modbusType, read, req.expectedRecvBytes, reply);
        // Cut before `ok` is looked at, so this also runs on a bad reply, whose payload is then
        // dropped.
        mb_Bytes payload = tessel_CutPayload(modbusType, reply);
        if (ok)
            return payload;
        ++errCnt;
    }
    return std::nullopt;
}

bool openLink(const QString &callingWdgName)
{
    // Any other name, the empty one included, takes the Ethernet path below.
    if (callingWdgName == QLatin1String("btnUsbScan")) {
        const auto result = tessel_InterfGui->scanUsbSerial();
        // The result holds either a bool or a text. Only a bool that is true means an open port; a
        // text is the reason to show, and a plain false gives an empty message.
        if (const bool *opened = std::get_if<bool>(&result); opened && *opened)
            return true;
        const QString *text = std::get_if<QString>(&result);
        dialogs().showError(kError, text ? *text : QString());
        return false;
    }
    if (tessel_InterfGui->scanEthSocket())
        return true;
    // The address is an extra: if the field cannot be looked up, the catch shows the same advice
    // without it.
    try {
        const QString address = tessel_InterfGui->ethWdgs.at(interfacedict_ETH_IP_IND)->updateVar->get();
        // The constant ends in "manual)."; chopped(1) takes off that period and the next piece
        // begins with one, so the joined text has a single period before its line break.
        dialogs().showError(kError, kNoEthernet.chopped(1)
                                        + QStringLiteral(".\nIf Pontis is installed and connected to ") + address
                                        + QStringLiteral(", you must pause it before using Tessel, refer to the "
                                                         "Pontis manual for more information."));
    } catch (const std::exception &) {
        dialogs().showError(kError, kNoEthernet);
    }
    return false;
}

// A failed identity read returns with the link still open; a failed passcode read closes it as
// well. Either way the record and the identity fields are back at their defaults.
void scan(const QString &callingWdgName)
{
    // 1-2. Nothing counts as connected until this scan completes.
    resetConnectedSystemData();

    // 3. Open the link the button names.
    if (!openLink(callingWdgName))
        return;

    // 4. The selection chooses the frames and the pause.
    const int modbusType = tessel_ModbusTypeOf(static_cast<int>(tessel_InterfGui->selected->getInt().value_or(0)));

    // 5-6. Screwdriver identity.
    const auto screwdriver = readWithRetries(modbusType, {mb_RD_IN, transfer_SCREWDRIVER_ID_START,
                                                          transfer_SCREWDRIVER_ID_LEN});
    if (!screwdriver) {
        dialogs().showError(kCommError,
                            QStringLiteral("Failed to get Screwdriver Data.\nScan again or try a different interface."));
        resetConnectedSystemData();
        return;
    }
    tessel_ShowScrewdriverIdentity(transfer_decodeScrewdriverIdentity(*screwdriver));

    // 7. Torques in the unit of the settings in memory, and the programs within the limits.
    if (const auto unit = transfer_settingCode(opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)]))
        progs_TorqueLimitInd = static_cast<int>(*unit);
    // A setting without a code leaves progs_TorqueLimitInd as it was; the limits are applied and
    // checked all the same.
    tessel_ProgGui->setPrgLimits();
    tessel_ProgGui->checkAllProgramsValuesWithLimits();

    // 8-9. Controller identity.
    const auto controller = readWithRetries(modbusType, {mb_RD_IN, transfer_CONTROLLER_ID_START,
                                                         transfer_CONTROLLER_ID_LEN});
    if (!controller) {
        dialogs().showError(kCommError, QStringLiteral("Failed to get Controller Data.\nYou may have a controller "
                                                       "version incompatible with this Tessel version:\n")
                                            + TESSEL_VERSIONS_STRING);
        resetConnectedSystemData();
        return;
    }
    tessel_ShowControllerIdentity(transfer_decodeControllerIdentity(*controller));

    // 10-11. The passcode registers; the last value stored makes the controller connected.
    const auto passcode = readWithRetries(modbusType, {mb_RD_HD, transfer_PASSCODE_REG, 2});
    if (!passcode) {
        dialogs().showError(kCommError, QStringLiteral("Failed to get Controller Data.\nPlease check your connection."));
        resetConnectedSystemData();
        tessel_InterfGui->closeInterface();
        return;
    }
    const transfer_Passcode pw = transfer_decodePasscode(*passcode);
    // Value before enable: the second update completes the record, so whoever finds it connected
    // also finds the passcode value in it.
    tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) { r.guestPwValue = pw.value; });
    tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) { r.guestPwEnable = pw.enable; });

    // 12. Success.
    if (callingWdgName == QLatin1String("btnUsbScan")) {
        // With several ports listed the first one's device name is shown; with none the port field
        // keeps its text.
        const auto ports = tessel_InterfGui->ftdiPorts();
        if (!ports.empty())
            tessel_InterfGui->usbWdgs.at(interfacedict_USB_PORT_IND)->updateVar->set(ports.front().device);
        tessel_InterfGui->usbWdgs.at(interfacedict_USB_MODEL_IND)->updateVar->set(QStringLiteral("Drivon"));
        dialogs().showInfo(QStringLiteral("OK"), QStringLiteral("FTDI Serial Port Open"));
    } else {
        dialogs().showInfo(QStringLiteral("OK"), QStringLiteral("Connection Established"));
    }
}

} // namespace

void resetConnectedSystemData()
{
    tessel_NewConnectedSystemData();
    tessel_ResetIdentityFields();
}

void tessel_ScanForScrewDriver(const tk::Event &event)
{
    const QString callingWdgName = event.widget ? event.widget->objectName() : QString();
    // ScanAborted needs no answer here, as the user has been told, the record emptied and the link
    // closed by then. Other exceptions pass on to the caller.
    try {
        scan(callingWdgName);
    } catch (const ScanAborted &) {
    }
}
