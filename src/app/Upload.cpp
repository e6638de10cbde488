/*
 * Sends the whole configuration in memory to the connected controller. The GUI side first runs
 * every check that needs no exchange with the controller, asks for confirmation, opens the
 * progress window and starts a worker. The worker reads the controller's identity, passcode and
 * screwdriver, sets the torque limits, switches remote programming on, writes programs, settings
 * and sequences in that order, and switches it off again. Records and widgets are touched inside
 * calls to the GUI thread, while the exchanges and pauses run on the worker. A failure leaves the
 * sequence as an exception that run() turns into the right ending.
 */
#include "app/Upload.h"

#include "app/ConnectedSystem.h"
#include "app/Exchange.h"
#include "app/IdentityFields.h"
#include "app/ProgramEditor.h"
#include "app/ProgressWindow.h"
#include "app/Scan.h"
#include "app/Tessel.h"
#include "app/transfer/Registers.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/Utility.h"
#include "link/InterfaceGui.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"

#include <QStringList>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Titles the boxes for failed writes and for a missing controller; kCommError titles those for
// failed reads and a lost link.
const QString kComError = QStringLiteral("Comunication Error");
const QString kCommError = QStringLiteral("Communication Error");
const QString kLinkLost = QStringLiteral("Connection interrupted, please check your connection.\nExiting now.");
const QString kPasscodeTitle = QStringLiteral("Passcode Lock");
const QString kWrongPasscode = QStringLiteral("Incorrect passcode, cannot proceed with the upload.");

constexpr double kRemoteProgrammingPause = 0.05;   // after each attempt of a 7789 write
constexpr double kStorePause = 0.05;               // around the store of the shown program
constexpr int kRemoteProgrammingOn = 1;
constexpr int kRemoteProgrammingOff = 2;

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Seconds to wait after an exchange: 0.012 for RTU, 0.01 for every other type.
double linkPause(int modbusType)
{
    return modbusType == mb_MB_TYPE_RTU ? tessel_RtuSleep : tessel_TcpSleep;
}

// Returns a reference into the encoded argument, so a caller passing a temporary must copy the
// bytes within the same statement, as the assignments to block do. onError is expected to throw;
// if it returned, std::get would throw std::bad_variant_access.
template <class T>
const transfer_Bytes &bytesOrThrow(const transfer_Encoded &encoded, T &&onError)
{
    if (const auto *error = std::get_if<transfer_EncodeError>(&encoded))
        onError(*error);
    return std::get<transfer_Bytes>(encoded);
}

// The first block of the configuration in memory that cannot travel, in upload order. GUI thread.
std::optional<transfer_EncodeError> firstEncodeError()
{
    // Programs are handed over with their number counted from 1, sequences with their index
    // counted from 0. The encoded bytes are dropped here; the worker encodes each block again just
    // before sending it.
    for (int p = 0; p < transfer_PROGRAMS; ++p) {
        const auto e = transfer_encodeProgram(progs_Programs.at(static_cast<std::size_t>(p)).valuesArray, p + 1);
        if (const auto *error = std::get_if<transfer_EncodeError>(&e))
            return *error;
    }
    if (const auto e = transfer_encodeSettings(opts_Options.arrayValue); std::holds_alternative<transfer_EncodeError>(e))
        return std::get<transfer_EncodeError>(e);
    for (int s = 0; s < transfer_SEQUENCES; ++s) {
        const auto e = transfer_encodeSequence(seqs_Sequences.at(static_cast<std::size_t>(s)), s);
        if (const auto *error = std::get_if<transfer_EncodeError>(&e))
            return *error;
    }
    return std::nullopt;
}

// The upload has ended: its message is shown and its window destroyed.
struct UploadEnded {};

// One upload, used for a single call of run(). It owns shared references to its window and bar, so
// a later window that replaces the globals cannot redirect its progress or its closing.
class UploadWorker {
public:
    UploadWorker(std::shared_ptr<tessel_WindowRef> window, std::shared_ptr<tessel_ProgressRef> bar)
        : window_(std::move(window)), bar_(std::move(bar))
    {
    }

    void run();

private:
    // A read of up to tessel_ERRMAX attempts; its payload, or nothing after the last failed one.
    std::optional<mb_Bytes> read(const tessel_Read &read, bool reconnect);
    // A write of up to tessel_ERRMAX attempts; false when all of them failed.
    bool write(int fc, int first, int count, const transfer_Bytes &data, double pauseAfter);
    bool writeRemoteProgramming(int value);
    // Ends the upload with a message and does not return: it throws UploadEnded, which run()
    // swallows because the user has already been told. With forgetController the record of the
    // connected system is reset too, as after a lost link or a failed identity check; failed block
    // writes keep it.
    [[noreturn]] void fail(const QString &title, const QString &text, bool forgetController);
    void step();
    void closeWindow();

    void readControllerIdentity();
    void readPasscode();
    void readScrewdriverIdentity();
    void applyTorqueUnit();
    void storeShownProgram();
    void writePrograms();
    void writeSettings();
    void writeSequences();

    std::shared_ptr<tessel_WindowRef> window_;
    std::shared_ptr<tessel_ProgressRef> bar_;
    // Replaced at the start of run() by the type of the selected interface. It decides how
    // requests are built, how replies are checked and how long the pauses last, so it must be set
    // before the first exchange.
    int modbusType_ = mb_MB_TYPE_TCP;
    // Steps finished so far: one for remote programming on, one per program, one for the settings,
    // one per sequence and one for remote programming off. The reads before them do not move the
    // bar.
    int progBarVal_ = 0;
    // What the worker is doing, in the words of a message that says where it stopped.
    QString doing_ = QStringLiteral("reading the controller identity");
};

// A refused call means the bridge has shut down, so the worker unwinds through tessel_BridgeClosed
// instead of going on without a GUI thread.
void UploadWorker::closeWindow()
{
    if (!window_->destroy())
        throw tessel_BridgeClosed{};
}

void UploadWorker::fail(const QString &title, const QString &text, bool forgetController)
{
    // A tool that is ending shows nothing more; it closes the link itself.
    tessel_TransferBox([&] { dialogs().showError(title, text); });
    // Runs after the message box, so the record and the link stay as they were until the box has
    // been dealt with.
    if (forgetController)
        resetConnectedSystemData();
    tessel_InterfGui->closeInterface();
    closeWindow();
    throw UploadEnded{};
}

void UploadWorker::step()
{
    // The bar moves on the GUI thread in the order of the steps; the worker goes on writing
    // meanwhile, and every later wait on the GUI thread comes after it in the same queue.
    bar_->record(++progBarVal_);
    if (!guibridge::post([bar = bar_] { bar->show(); }))
        throw tessel_BridgeClosed{};
}

// Sends the same request up to four times and returns the payload of the first reply that passes
// the check. Three things can end it otherwise: a lost link goes through fail(), an empty reply
// stops the transfer at once without using up the attempts, and four bad replies give nullopt, for
// which the caller chooses the message.
std::optional<mb_Bytes> UploadWorker::read(const tessel_Read &read, bool reconnect)
{
    const tessel_Request req = tessel_BuildRead(modbusType_, read);
    for (int errCnt = 0; errCnt < tessel_ERRMAX; ++errCnt) {
        mb_Reply reply;
        try {
            reply = tessel_SendWithReconnect(req, reconnect);
        } catch (const tessel_LinkLost &) {
            fail(kCommError, kLinkLost, true);
        }
        // Waited after good and bad replies alike, so the next request, a retry included, never
        // follows directly.
        pause(linkPause(modbusType_));
        if (!reply)
            throw tessel_TransferStopped(QStringLiteral("the serial port is closed: no reply to the read of register %1")
                                             .arg(read.first));
        if (tessel_ReplyOk(modbusType_, read, req.expectedRecvBytes, reply))
            return tessel_CutPayload(modbusType_, reply);
    }
    return std::nullopt;
}

// Works like read(), with three differences: it passes true for reconnect every time, the caller
// chooses the pause, and an empty reply is left to tessel_WriteReplyOk instead of stopping the
// transfer here. Resending is harmless to the data, since each attempt carries the same bytes to
// the same registers.
bool UploadWorker::write(int fc, int first, int count, const transfer_Bytes &data, double pauseAfter)
{
    const tessel_Request req = tessel_BuildWrite(modbusType_, fc, first, count, data);
    for (int errCnt = 0; errCnt < tessel_ERRMAX; ++errCnt) {
        mb_Reply reply;
        try {
            reply = tessel_SendWithReconnect(req, true);
        } catch (const tessel_LinkLost &) {
            fail(kCommError, kLinkLost, true);
        }
        pause(pauseAfter);
        if (tessel_WriteReplyOk(modbusType_, fc, count, req, reply))
            return true;
    }
    return false;
}

bool UploadWorker::writeRemoteProgramming(int value)
{
    // One register is two bytes, high byte first, so switching on sends 0, 1 and switching off
    // sends 0, 2. Four failed attempts spend 4 x 0.05 = 0.2 seconds in pauses.
    const transfer_Bytes data{0, static_cast<std::uint8_t>(value)};
    return write(mb_WR_SINGLE, transfer_REMOTE_PROG_REG, 1, data, kRemoteProgrammingPause);
}

void UploadWorker::readControllerIdentity()
{
    const auto payload = read({mb_RD_IN, transfer_CONTROLLER_ID_START, transfer_CONTROLLER_ID_LEN}, false);
    if (!payload)
        fail(kCommError,
             QStringLiteral("Failed to get Controller Data, upload cancelled.\nYou may have a controller version "
                            "incompatible with this Tessel version:\n")
                 + TESSEL_VERSIONS_STRING,
             true);
    const transfer_ControllerIdentity identity = transfer_decodeControllerIdentity(*payload);
    // Shown before the version check, so the user also sees the serial number and version of a
    // controller that is then refused.
    tessel_OnGui([&] { tessel_ShowControllerSerialAndVersion(identity); });
    // The text is searched for either mark at any position: firmware ending in .37 passes, while
    // one ending in .35 ends the upload before anything has been written.
    if (!identity.firmware.contains(QLatin1String(".36")) && !identity.firmware.contains(QLatin1String(".37")))
        fail(kCommError,
             QStringLiteral("The connected controller version is %1.\nIt is incompatible with this Tessel version:\n%2")
                 .arg(identity.firmware, TESSEL_VERSIONS_STRING),
             true);
}

void UploadWorker::readPasscode()
{
    const auto payload = read({mb_RD_HD, transfer_PASSCODE_REG, 1}, false);
    if (!payload)
        fail(kCommError, QStringLiteral("Failed to get Controller Data.\nPlease check your connection."), true);
    // The register arrives high byte first: bytes 4 and 210 give 4 * 256 + 210 = 1234. If the scan
    // left no passcode value, the comparison below counts as different and the upload is refused.
    const std::int64_t passcode = std::int64_t(payload->at(0)) * 256 + payload->at(1);
    // The controller must still hold the passcode of the scan, whatever its lock says.
    if (tessel_ConnectedSystemData()->guestPwValue != passcode)
        fail(kPasscodeTitle, kWrongPasscode, true);
}

// Unlike the two reads before it, this one passes true for reconnect. An unknown model stops the
// upload while the controller is still unchanged, because remote programming has not been started
// yet.
void UploadWorker::readScrewdriverIdentity()
{
    const auto payload = read({mb_RD_IN, transfer_SCREWDRIVER_ID_START, transfer_SCREWDRIVER_ID_LEN}, true);
    if (!payload)
        fail(kCommError, QStringLiteral("Failed to get Screwdriver Data.\nExiting Now."), true);
    const transfer_ScrewdriverIdentity identity = transfer_decodeScrewdriverIdentity(*payload);
    bool known = false;
    tessel_OnGui([&] { known = tessel_ShowScrewdriverIdentity(identity); });
    if (!known) {
        // The reported identity is put into the shared record before the throw, so the record
        // names the screwdriver that was found even though the upload goes no further.
        tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) {
            r.screwdriverModel = identity.modelCode;
            r.screwdriverSN = identity.serialNumber;
            r.fatC = identity.fatC;
        });
        throw tessel_TransferStopped(
            QStringLiteral("the controller reports screwdriver model code %1, which this Tessel version does not know")
                .arg(identity.modelCode));
    }
}

// Takes the torque unit from the settings about to be sent, with index 0 when the slot holds no
// usable code. The index is set first so that both calls after it work with the new unit, and all
// three steps share one GUI call so nothing on that thread runs between them.
void UploadWorker::applyTorqueUnit()
{
    tessel_OnGui([] {
        const auto unit = transfer_settingCode(opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)]);
        progs_TorqueLimitInd = static_cast<int>(unit.value_or(0));
        tessel_ProgGui->setPrgLimits();
        tessel_ProgGui->checkAllProgramsValuesWithLimits();
    });
}

// Saves the fields of the program on screen into its record before the programs are encoded. A
// value that cannot be stored is reported, but the upload then carries on with what the record
// holds.
void UploadWorker::storeShownProgram()
{
    pause(kStorePause);
    int result = progs_SaveValueOk;
    int shown = 0;
    tessel_OnGui([&] {
        // Read in the same GUI call as the save, so the message names the program that was
        // actually saved even if the user switches afterwards.
        shown = tessel_ProgGui->shownProgram();
        result = tessel_ProgGui->saveShownProgram();
    });
    pause(kStorePause);
    if (result != progs_SaveValueOk)
        tessel_TransferBox([&] { dialogs().showError(QStringLiteral("Error"), tessel_InvalidValueText(result, shown)); });
}

// Handles one program at a time: limits check and encoding on the GUI thread, then the write from
// the worker's own copy, which leaves the GUI thread free during the exchange. The first program
// that fails ends the upload, with the earlier ones already written.
void UploadWorker::writePrograms()
{
    for (int p = 0; p < transfer_PROGRAMS; ++p) {
        doing_ = QStringLiteral("writing program %1").arg(p + 1);
        transfer_Bytes block;
        // The check has to precede the encoding, and both stay in one GUI call, so the bytes sent
        // are those of the record as the check left it.
        tessel_OnGui([&] {
            tessel_ProgGui->checkSinglePrgValuesWithLimits(p);
            block = bytesOrThrow(transfer_encodeProgram(progs_Programs.at(static_cast<std::size_t>(p)).valuesArray,
                                                        p + 1),
                                 [](const transfer_EncodeError &e) { throw tessel_TransferStopped(e.text()); });
        });
        // The count is in registers of two bytes each, so a block of 60 bytes is written as 30
        // registers.
        if (!write(mb_WR_MULTI, transfer_programStart(p), static_cast<int>(block.size() / 2), block,
                   linkPause(modbusType_)))
            fail(kComError, QStringLiteral("Failed To Write Program %1").arg(p + 1), false);
        step();
    }
}

// Sends the settings as one block and counts as one step of the bar, however many registers it
// covers.
void UploadWorker::writeSettings()
{
    doing_ = QStringLiteral("writing the general settings");
    pause(kStorePause);
    transfer_Bytes block;
    tessel_OnGui([&] {
        block = bytesOrThrow(transfer_encodeSettings(opts_Options.arrayValue),
                             [](const transfer_EncodeError &e) { throw tessel_TransferStopped(e.text()); });
    });
    if (!write(mb_WR_MULTI, transfer_SETTINGS_WRITE_START, static_cast<int>(block.size() / 2), block,
               linkPause(modbusType_)))
        fail(kComError, QStringLiteral("Failed To Write Options"), false);
    step();
}

// Same pattern as the programs, without a limits check. The failure message does not name the
// sequence, but doing_ does, should an unexpected exception end the loop.
void UploadWorker::writeSequences()
{
    for (int s = 0; s < transfer_SEQUENCES; ++s) {
        doing_ = QStringLiteral("writing sequence %1").arg(seqs_seqLetter(s));
        transfer_Bytes block;
        tessel_OnGui([&] {
            block = bytesOrThrow(transfer_encodeSequence(seqs_Sequences.at(static_cast<std::size_t>(s)), s),
                                 [](const transfer_EncodeError &e) { throw tessel_TransferStopped(e.text()); });
        });
        if (!write(mb_WR_MULTI, transfer_sequenceStart(s), static_cast<int>(block.size() / 2), block,
                   linkPause(modbusType_)))
            fail(kComError, QStringLiteral("Failed To Write Sequences"), false);
        step();
    }
}

// Runs on the worker thread from the first read to the closing of the window. Each phase sets
// doing_ before it starts, because the last handler builds its message from it: an unexpected
// exception at index 4 of the programs reads "The upload stopped while writing program 5." A new
// phase should set it too, or the message will name the previous one.
void UploadWorker::run()
{
    try {
        // The selection belongs to a widget variable, so it is read on the GUI thread; an
        // unreadable selection counts as 0.
        tessel_OnGui([&] {
            modbusType_ = tessel_ModbusTypeOf(static_cast<int>(tessel_InterfGui->selected->getInt().value_or(0)));
        });
        readControllerIdentity();
        doing_ = QStringLiteral("reading the passcode");
        readPasscode();
        doing_ = QStringLiteral("reading the screwdriver identity");
        readScrewdriverIdentity();
        doing_ = QStringLiteral("checking the programs against their limits");
        applyTorqueUnit();

        doing_ = QStringLiteral("starting remote programming");
        // Everything that can turn the controller down has passed by now. The block writes below
        // depend on this one, so a failure here ends the upload before any block is sent.
        if (!writeRemoteProgramming(kRemoteProgrammingOn))
            fail(kComError, QStringLiteral("Failed To Write Remote Programming Register"), false);
        step();
        doing_ = QStringLiteral("storing the shown program");
        storeShownProgram();
        writePrograms();
        writeSettings();
        writeSequences();
        doing_ = QStringLiteral("ending remote programming");
        // A short extra wait between the last sequence and the closing write, 0.012 seconds on
        // both serial and TCP.
        pause(tessel_RtuSleep);
        if (!writeRemoteProgramming(kRemoteProgrammingOff))
            fail(kComError, QStringLiteral("Failed To Write Remote Programming Register"), false);
        step();

        doing_ = QStringLiteral("showing the program again");
        tessel_OnGui([] { tessel_ProgGui->loadShownProgram(); });
        tessel_TransferBox(
            [] { dialogs().showInfo(QStringLiteral("OK"), QStringLiteral("Configuration uploaded correctly to controller.")); });
        // Reached only after the off write was accepted and the success box was shown; the failure
        // paths close the window themselves.
        closeWindow();
    } catch (const UploadEnded &) {
    } catch (const tessel_BridgeClosed &) {
        // The program is ending; nothing is left to show anything on.
    } catch (const tessel_TransferStopped &e) {
        utility_except_print(TESSEL_LOG_ACTIVE);
        // Never end without a word: once 7789 is 1 the controller holds a partial configuration.
        tessel_EndTransferWithError(*window_, QStringLiteral("The upload stopped: %1").arg(e.reason()));
    } catch (...) {
        utility_except_print(TESSEL_LOG_ACTIVE);
        // Said in the user's words: where the upload stopped, never a library's own text.
        tessel_EndTransferWithError(*window_, QStringLiteral("The upload stopped while %1.").arg(doing_));
    }
}

} // namespace

// Blocks until the upload has ended, so it belongs on a worker thread.
void tessel_UploadToUnit(std::shared_ptr<tessel_WindowRef> window, std::shared_ptr<tessel_ProgressRef> bar)
{
    UploadWorker(std::move(window), std::move(bar)).run();
}

// Runs on the GUI thread and returns once the worker has started. Each check that fails leaves
// early, with the controller still untouched and no progress window open.
void tessel_UploadToUnitPopup()
{
    // 1. A controller found by a complete scan.
    const auto system = tessel_ConnectedSystemData();
    if (!system->connected()) {
        dialogs().showError(kComError, QStringLiteral("No controller connected.\nClick 'Scan Now' to connect."));
        return;
    }

    // 2. The passcode of a locked controller, typed hidden.
    if (system->guestPwEnable == 1) {
        const auto answer = dialogs().askInteger(
            kPasscodeTitle,
            QStringLiteral("The connected controller is passcode protected.\nPlease enter the passcode to proceed:"),
            true);
        // A cancelled prompt, a scan without a passcode value and a wrong number all end with the
        // same message. The worker later compares the scanned value with the controller itself.
        if (!answer || !system->guestPwValue || *answer != *system->guestPwValue) {
            dialogs().showError(kPasscodeTitle, kWrongPasscode);
            return;
        }
    }

    // 3. The shown program, stored in full: a field that cannot be stored would send the
    // record's older value.
    const std::optional<int> stored = tessel_ProgGui->SaveCurrent();
    // No result at all ends the upload without a message from here, unlike a result other than
    // progs_SaveValueOk, which is explained in a box.
    if (!stored)
        return;
    if (*stored != progs_SaveValueOk) {
        dialogs().showError(QStringLiteral("Error"), tessel_InvalidValueText(*stored, tessel_ProgGui->shownProgram()));
        return;
    }

    // 4-5. Programs sharing a socket or a barcode.
    const std::vector<int> sockets = tessel_ProgGui->PrgSocket_Check();
    // An empty list means no clash. Otherwise it holds the program numbers, so 2 and 5 appear as
    // "Programs [2, 5]".
    if (!sockets.empty()) {
        QStringList numbers;
        for (int n : sockets)
            numbers << QString::number(n);
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Error: Programs [") + numbers.join(QStringLiteral(", "))
                                + QStringLiteral("] have duplicate VELX/DQM sockets selected.\nUpload procedure aborted."));
        return;
    }
    const std::vector<int> barcodes = tessel_ProgGui->PrgBarcode_Check();
    if (!barcodes.empty()) {
        QStringList numbers;
        for (int n : barcodes)
            numbers << QString::number(n);
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Error: Programs ") + numbers.join(QStringLiteral(", "))
                                + QStringLiteral(" have the same barcode set.\nUpload procedure aborted."));
        return;
    }
    // A sequence barcode longer than the controller holds is refused, as the save refuses it,
    // rather than cut.
    if (const auto longBarcode = seqs_firstLongBarcode()) {
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Error: Sequence %1, Barcode: %2 characters, at most %3 fit\n"
                                           "Upload procedure aborted.")
                                .arg(seqs_seqLetter(longBarcode->seqInd))
                                .arg(longBarcode->length)
                                .arg(seqs_BarcodeLen));
        return;
    }

    // Every block must travel before remote programming starts: a text too long for its
    // registers or a character a byte cannot hold is refused here, naming program and field.
    if (const auto error = firstEncodeError()) {
        // Found now, such an error costs nothing; found by the worker, it would stop the upload
        // with some blocks already replaced.
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Error: ") + error->text() + QStringLiteral("\nUpload procedure aborted."));
        return;
    }

    // 6. Confirmation.
    if (!dialogs().askYesNo(QStringLiteral("Upload to QTU?"),
                            QStringLiteral("All programs, sequences, and general settings on the Drivon will be "
                                           "erased and replaced with the current Tessel configuration. Do you want to "
                                           "continue?")))
        return;

    // 7-8. The window, then the worker; it keeps its own references to both.
    tessel_OpenProgressWindow(QStringLiteral("Uploading"), tessel_UPLOAD_BAR_MAXIMUM);
    // The globals are copied into the lambda here on the GUI thread, straight after the window has
    // been opened, so the worker never reads popup or progress itself.
    tessel_StartWorker([window = popup, bar = progress] { tessel_UploadToUnit(window, bar); });
}
