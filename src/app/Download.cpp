#include "app/Download.h"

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
#include "files/QtuRecords.h"
#include "link/InterfaceGui.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"
#include "widgets/VGui.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

const char *const TESSEL_DOWNLOAD_ADDRESS = "https://www.example.com/tessel";

namespace {

const QString kComError = QStringLiteral("Comunication Error");
const QString kCommError = QStringLiteral("Communication Error");
const QString kIncompatible = QStringLiteral("Incompatible version");
const QString kLinkLost = QStringLiteral("Connection interrupted, please check your connection.\nExiting now.");

constexpr int kProgressMaximum = 73;

// The download has ended: its message is shown and its window destroyed.
struct DownloadEnded {};

// What the editor and the identity fields show, to be put back when showing a downloaded
// configuration fails half-way. GUI thread.
struct ShownState {
    QStringList texts;   // every program field's and identity field's variable
    QString selector;
    int shown = 1;

    static std::vector<ParamDesc *> descriptors()
    {
        std::vector<ParamDesc *> all;
        for (ParamDesc &d : progsdict_Dictionaries)
            all.push_back(&d);
        for (ParamDesc *d : {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict, &progsdict_SFatCDict,
                             &progsdict_ControllerMacAddrDict, &progsdict_ControllerVersionDict,
                             &progsdict_StationNameDict})
            all.push_back(d);
        return all;
    }

    static ShownState capture()
    {
        ShownState state;
        for (const ParamDesc *d : descriptors())
            state.texts << (d->updateVar ? d->updateVar->get() : QString());
        state.selector = progs_CurrentProgramUpdVar->get();
        state.shown = tessel_ProgGui->shownProgram();
        return state;
    }

    void restore() const
    {
        const auto all = descriptors();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->updateVar)
                all[i]->updateVar->set(texts[qsizetype(i)]);
        progs_CurrentProgramUpdVar->set(selector);
        tessel_ProgGui->showProgram(shown - 1);
        tessel_ProgGui->manageWdgWithOnOff();
        tessel_ProgGui->manageWdgWithTAControl();
        tessel_ProgGui->manageWdgWithMode();
        tessel_ProgGui->manageWdgWithAngleStartMode();
        tessel_ProgGui->setPrgLimits();
        tessel_ProgGui->updateTorqueLabelsWithUnit();
    }
};

// The worker reads the whole configuration into a copy. The records, the editor and the
// identity change only once every block was read and checked, in one go on the GUI thread; a
// download that stops on the way leaves them as they were. Only a key code the firmware check
// refuses lands in the settings record at once (the next save writes its own key again).
class DownloadWorker {
public:
    DownloadWorker(std::shared_ptr<tessel_WindowRef> window, std::shared_ptr<tessel_ProgressRef> bar)
        : window_(std::move(window)), bar_(std::move(bar))
    {
    }

    void run();

private:
    struct Reply {
        bool ok = false;
        mb_Bytes payload;
    };

    // One read with its reconnections; the caller counts the bad replies.
    Reply transaction(const tessel_Read &read);
    // The end of a failed download: the box, the link closed, the window destroyed.
    [[noreturn]] void fail(const QString &title, const QString &text, bool forgetController);
    void step();
    void closeWindow();

    void readSettings1();
    void readSettings2();
    void applyUnitAndTimeMode();
    void readPrograms();
    void readSequences();
    void readScrewdriverIdentity();
    void readControllerIdentity();
    void commitAndShow();
    void reportChecks();

    std::shared_ptr<tessel_WindowRef> window_;
    std::shared_ptr<tessel_ProgressRef> bar_;
    int modbusType_ = mb_MB_TYPE_TCP;
    int progBarValue_ = 0;
    int errCnt_ = 0;
    int currProg_ = 0;
    // What the download has read so far, over the configuration it found.
    files_Records copy_;
    std::optional<transfer_ScrewdriverIdentity> screwdriver_;
    std::optional<transfer_ControllerIdentity> controller_;
    // What the worker is doing, in the words of a message that says where it stopped.
    QString doing_ = QStringLiteral("reading the general settings");
    bool committed_ = false;
    std::vector<int> sockets_;
    std::vector<int> barcodes_;
};

DownloadWorker::Reply DownloadWorker::transaction(const tessel_Read &read)
{
    const tessel_Request req = tessel_BuildRead(modbusType_, read);
    mb_Reply reply;
    try {
        reply = tessel_SendWithReconnect(req, true);
    } catch (const tessel_LinkLost &) {
        fail(kComError, kLinkLost, false);
    }
    tessel_PauseAfterExchange(modbusType_);
    Reply r;
    r.ok = tessel_ReplyOk(modbusType_, read, req.expectedRecvBytes, reply);
    if (r.ok)
        r.payload = tessel_CutPayload(modbusType_, reply);
    return r;
}

void DownloadWorker::closeWindow()
{
    if (!window_->destroy())
        throw tessel_BridgeClosed{};
}

void DownloadWorker::fail(const QString &title, const QString &text, bool forgetController)
{
    // A tool that is ending shows nothing more; it closes the link itself.
    tessel_TransferBox([&] { dialogs().showError(title, text); });
    if (forgetController)
        resetConnectedSystemData();
    tessel_InterfGui->closeInterface();
    closeWindow();
    throw DownloadEnded{};
}

void DownloadWorker::step()
{
    // The bar moves on the GUI thread in the order of the blocks; the worker goes on reading
    // meanwhile, and every later wait on the GUI thread comes after it in the same queue.
    bar_->record(++progBarValue_);
    if (!guibridge::post([bar = bar_] { bar->show(); }))
        throw tessel_BridgeClosed{};
}

void DownloadWorker::readSettings1()
{
    doing_ = QStringLiteral("reading the general settings");
    errCnt_ = 0;
    while (errCnt_ < tessel_ERRMAX) {
        const Reply r = transaction({mb_RD_HD, transfer_SETTINGS_1_START, transfer_OPTS_LEN_1});
        if (!r.ok) {
            ++errCnt_;
            continue;
        }
        step();
        const std::int64_t keyCode = transfer_decodeKeyCode(r.payload);
        transfer_setSettingCode(copy_.settings[0], keyCode);
        if (keyCode != QTU_1A_KEYCODE_v36 && keyCode != QTU_1_KEYCODE_v36) {
            // The refused key is kept, as an opened file's refused key is.
            tessel_OnGui([keyCode] { transfer_setSettingCode(opts_Options.arrayValue[0], keyCode); });
        }
        if (keyCode > QTU_1A_KEYCODE_v36) {
            fail(kIncompatible,
                 QStringLiteral("The connected controller has a newer firmware than this Tessel version supports.\n"
                                "Please download the latest Tessel from ")
                     + QLatin1String(TESSEL_DOWNLOAD_ADDRESS) + QLatin1Char('\n') + TESSEL_VERSIONS_STRING,
                 false);
        }
        if (keyCode != QTU_1A_KEYCODE_v36 && keyCode != QTU_1_KEYCODE_v36) {
            fail(kIncompatible,
                 QStringLiteral("The connected controller does not have firmware version v36.\n"
                                "To import and convert the configuration, you must save it to a USB drive on the "
                                "controller itself, then import it on Tessel using the 'Open File' button.\n"
                                "If you do not wish to convert the data, please use the appropriate Tessel "
                                "software version for your controller version:\n")
                     + TESSEL_VERSIONS_STRING,
                 false);
        }
        transfer_decodeSettings1(r.payload, copy_.settings);
        return;
    }
    fail(kComError, QStringLiteral("Failed to get General Settings data.\nExiting Now."), false);
}

void DownloadWorker::applyUnitAndTimeMode()
{
    const auto unit = transfer_settingCode(copy_.settings[opts_slotOf(optsdict_UnnitSelDict)]);
    copy_.torqueUnit = static_cast<int>(unit.value_or(0));
    transfer_setSettingCode(copy_.settings[opts_slotOf(optsdict_TimerModeDict)], 0);
}

void DownloadWorker::readSettings2()
{
    errCnt_ = 0;
    while (errCnt_ < tessel_ERRMAX) {
        const Reply r = transaction({mb_RD_HD, transfer_SETTINGS_2_START, transfer_OPTS_LEN_2});
        if (!r.ok) {
            ++errCnt_;
            continue;
        }
        step();
        transfer_decodeSettings2(r.payload, copy_.settings);
        return;
    }
    fail(kComError, QStringLiteral("Failed to get General Settings data.\nExiting Now."), false);
}

void DownloadWorker::readPrograms()
{
    // errCnt_ goes on from the second settings block: the first program inherits its bad replies.
    for (int i = 0; i < transfer_PROGRAMS;) {
        doing_ = QStringLiteral("reading program %1").arg(i + 1);
        const Reply r = transaction({mb_RD_HD, transfer_programStart(i), transfer_PROG_LEN});
        if (r.ok) {
            errCnt_ = 0;
            step();
            const std::vector<UtilityValue> values = transfer_decodeProgram(r.payload);
            files_ProgValues &program = copy_.programs.at(static_cast<std::size_t>(i));
            if (values.size() != program.size())
                throw std::logic_error("program block of unexpected size");
            std::copy(values.begin(), values.end(), program.begin());
            ++i;
        } else if (errCnt_ < tessel_ERRMAX) {
            ++errCnt_;
        } else {
            fail(kComError, QStringLiteral("Failed to get Program Data %1.\nExiting Now").arg(i + 1), false);
        }
    }
}

void DownloadWorker::readSequences()
{
    errCnt_ = 0;
    for (int s = 0; s < transfer_SEQUENCES;) {
        doing_ = QStringLiteral("reading sequence %1").arg(seqs_seqLetter(s));
        const Reply r = transaction({mb_RD_HD, transfer_sequenceStart(s), transfer_SEQ_LEN});
        if (r.ok) {
            step();
            transfer_decodeSequence(r.payload, copy_.sequences.at(static_cast<std::size_t>(s)));
            ++s;
            continue;
        }
        ++errCnt_;
        if (errCnt_ >= tessel_ERRMAX)
            fail(kComError, QStringLiteral("Failed to get Sequence%1 data.\nExiting Now.").arg(seqs_seqLetter(s)),
                 false);
    }
}

void DownloadWorker::readScrewdriverIdentity()
{
    doing_ = QStringLiteral("reading the screwdriver identity");
    errCnt_ = 0;
    while (errCnt_ < tessel_ERRMAX) {
        const Reply r = transaction({mb_RD_IN, transfer_SCREWDRIVER_ID_START, transfer_SCREWDRIVER_ID_LEN});
        if (!r.ok) {
            ++errCnt_;
            continue;
        }
        // A model code no model has changes nothing.
        const transfer_ScrewdriverIdentity identity = transfer_decodeScrewdriverIdentity(r.payload);
        if (identity.modelCode >= 0 && !progsdict_ScrewdriverModelName(identity.modelCode).isEmpty())
            screwdriver_ = identity;
        return;
    }
    fail(kCommError, QStringLiteral("Failed to get Screwdriver Data.\nExiting Now."), true);
}

void DownloadWorker::readControllerIdentity()
{
    doing_ = QStringLiteral("reading the controller identity");
    const tessel_Read read{mb_RD_IN, transfer_CONTROLLER_ID_START, transfer_CONTROLLER_ID_LEN};
    errCnt_ = 0;
    while (errCnt_ < tessel_ERRMAX) {
        // One exchange per attempt, without reconnection.
        const tessel_Request req = tessel_BuildRead(modbusType_, read);
        mb_Reply reply;
        try {
            reply = tessel_SendWithReconnect(req, false);
        } catch (const tessel_LinkLost &) {
            fail(kCommError, kLinkLost, true);
        }
        tessel_PauseAfterExchange(modbusType_);
        if (!tessel_ReplyOk(modbusType_, read, req.expectedRecvBytes, reply)) {
            ++errCnt_;
            continue;
        }
        controller_ = transfer_decodeControllerIdentity(tessel_CutPayload(modbusType_, reply));
        return;
    }
    fail(kCommError,
         QStringLiteral("Failed to get Controller Data.\nYou may have a controller version incompatible with this "
                        "Tessel version:\n")
             + TESSEL_VERSIONS_STRING,
         true);
}

QString strippedText(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text[end - 1];
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n')
            && c != QChar(0))
            break;
        --end;
    }
    return text.left(end);
}

// The program the editor is to show after the download: the one the selector names (0 names
// the first), else the one the fields show now. GUI thread.
int programToShow()
{
    bool isNumber = false;
    const int typed = progs_CurrentProgramUpdVar->get().trimmed().toInt(&isNumber);
    if (isNumber && typed >= 0 && typed <= transfer_PROGRAMS)
        return typed > 0 ? typed - 1 : 0;
    return tessel_ProgGui->shownProgram() - 1;
}

void DownloadWorker::commitAndShow()
{
    doing_ = QStringLiteral("showing the downloaded configuration");
    tessel_OnGui([&] {
        const files_Records before = files_snapshot();
        const auto systemBefore = tessel_ConnectedSystemData();
        const ShownState shownBefore = ShownState::capture();
        try {
            files_commit(copy_);
            committed_ = true;
            if (screwdriver_)
                tessel_ShowScrewdriverIdentity(*screwdriver_);
            if (controller_)
                tessel_ShowControllerIdentity(*controller_);

            // 1-2. The unit of the settings, the limits in it, the programs within them.
            const auto unit = transfer_settingCode(opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)]);
            progs_TorqueLimitInd = static_cast<int>(unit.value_or(0));
            tessel_ProgGui->setPrgLimits();
            tessel_ProgGui->checkAllProgramsValuesWithLimits();

            // 3. The shown program, its texts without their padding in the record too. A value a
            // field cannot show (an option position outside its list) shows the field's default.
            currProg_ = programToShow();
            if (progs_CurrentProgramUpdVar->get().trimmed() != QString::number(currProg_ + 1))
                progs_CurrentProgramUpdVar->set(QString::number(currProg_ + 1));
            progs_ProgData &shown = progs_Programs.at(static_cast<std::size_t>(currProg_));
            for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k)
                if (const auto *text = std::get_if<QString>(&shown.valuesArray.at(static_cast<std::size_t>(k))))
                    shown.valuesArray[static_cast<std::size_t>(k)] = strippedText(*text);
            shown.LoadAllValues();
            tessel_ProgGui->showProgram(currProg_);
            const auto fields = tessel_ProgGui->progsParamsWdg();
            for (int k = 0; k < static_cast<int>(fields.size()); ++k)
                if (progsdict_IsValATorque(k) && fields[static_cast<std::size_t>(k)])
                    fields[static_cast<std::size_t>(k)]->resetValChanged();

            // 4. Each field checks and clamps what it shows.
            for (vgui_GuiElement *field : fields)
                if (field)
                    field->entryEval();

            // 5. The enable rules.
            tessel_ProgGui->manageWdgWithOnOff();
            tessel_ProgGui->manageWdgWithTAControl();
            tessel_ProgGui->manageWdgWithMode();
            tessel_ProgGui->manageWdgWithAngleStartMode();
            tessel_ProgGui->setPrgLimits();
            tessel_ProgGui->checkSinglePrgValuesWithLimits(currProg_);
            tessel_ProgGui->updateTorqueLabelsWithUnit();

            sockets_ = tessel_ProgGui->PrgSocket_Check();
            barcodes_ = tessel_ProgGui->PrgBarcode_Check();
        } catch (...) {
            // Nothing of the download stays: the configuration, the identity and what the
            // editor shows go back to what they were.
            files_commit(before);
            tessel_UpdateConnectedSystemData([&](tessel_ConnectedSystem &r) { r = *systemBefore; });
            shownBefore.restore();
            committed_ = false;
            throw;
        }
    });
}

void DownloadWorker::reportChecks()
{
    doing_ = QStringLiteral("checking the downloaded configuration");
    // 6. The window closes before the checks report.
    closeWindow();

    // 7-10.
    if (!sockets_.empty()) {
        QStringList numbers;
        for (int n : sockets_)
            numbers << QString::number(n);
        tessel_TransferBox([&] {
            dialogs().showWarning(QStringLiteral("Warning"),
                                  QStringLiteral("Error: Programs [") + numbers.join(QStringLiteral(", "))
                                      + QStringLiteral("] have duplicate VELX/DQM sockets selected.\n"
                                                       "An invalid configuration has been downloaded."));
        });
        return;
    }
    if (!barcodes_.empty()) {
        QStringList numbers;
        for (int n : barcodes_)
            numbers << QString::number(n);
        tessel_TransferBox([&] {
            dialogs().showWarning(QStringLiteral("Error"),
                                  QStringLiteral("Warning: Programs ") + numbers.join(QStringLiteral(", "))
                                      + QStringLiteral(" have the same barcode set.\n"
                                                       "An invalid configuration has been downloaded."));
        });
        return;
    }
    bool selectionOk = true;
    tessel_OnGui([&] { selectionOk = opts_Options.Check_RemoteSeq_RemotePrg_VELX_BarcodeMode(); });
    if (!selectionOk) {
        tessel_TransferBox([] {
            dialogs().showWarning(
                QStringLiteral("Warning"),
                QStringLiteral("Warning: Invalid REMOTE PRG - REMOTE SEQ - VELX - BARCODE combination downloaded.\n"
                               "Those parameter will be truned off to prevent the defining of an invalid "
                               "configuration.\nThe remaining parameters like Torques, Angles, Speeds, etc. will be "
                               "kept as downloaded."));
        });
        tessel_OnGui([] { opts_Options.TurnOff_RemoteSeq_RemotePrg_VELX_BarCodeMode(); });
        return;
    }
    tessel_TransferBox(
        [] { dialogs().showInfo(QStringLiteral("OK"), QStringLiteral("Configuration downloaded correctly from controller.")); });
}

void DownloadWorker::run()
{
    try {
        tessel_OnGui([&] {
            modbusType_ = tessel_ModbusTypeOf(static_cast<int>(tessel_InterfGui->selected->getInt().value_or(0)));
            copy_ = files_snapshot();
        });
        readSettings1();
        applyUnitAndTimeMode();
        readSettings2();
        applyUnitAndTimeMode();
        readPrograms();
        readSequences();
        readScrewdriverIdentity();
        readControllerIdentity();
        commitAndShow();
        reportChecks();
    } catch (const DownloadEnded &) {
    } catch (const tessel_BridgeClosed &) {
        // The program is ending; nothing is left to show anything on.
    } catch (...) {
        utility_except_print(TESSEL_LOG_ACTIVE);
        // Never end without a word, and never with a library's own text: say where the
        // download stopped and what became of the configuration in memory.
        QString text = QStringLiteral("The download stopped while %1.").arg(doing_);
        if (!committed_)
            text += QStringLiteral("\nThe configuration in memory was left as it was.");
        tessel_EndTransferWithError(*window_, text);
    }
}

} // namespace

void tessel_DownloadFromUnit(std::shared_ptr<tessel_WindowRef> window, std::shared_ptr<tessel_ProgressRef> bar)
{
    DownloadWorker(std::move(window), std::move(bar)).run();
}

void tessel_DownloadFromUnitPopup()
{
    if (!tessel_ConnectedSystemData()->connected()) {
        dialogs().showError(kComError, QStringLiteral("No controller connected.\nClick 'Scan Now' to connect."));
        return;
    }
    tessel_OpenProgressWindow(QStringLiteral("Downloading"), kProgressMaximum);
    // The worker keeps its own references: `popup` may name another window by the time it ends.
    tessel_StartWorker([window = popup, bar = progress] { tessel_DownloadFromUnit(window, bar); });
}
