#include "app/FileCommands.h"
#include "app/ProgramEditor.h"
#include "app/Tessel.h"

#include "core/AtomicFile.h"
#include "core/DialogService.h"
#include "core/Utility.h"
#include "files/QtuRecords.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "programs/gui/ProgGui.h"
#include "settings/Opts.h"

#include <QFile>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFilter = QStringLiteral("qtu files (*.qtu)");
const QString kSuffix = QStringLiteral("qtu");

const QString kTitleError = QStringLiteral("Error");
const QString kTitleWarning = QStringLiteral("Warning");
const QString kTitleOk = QStringLiteral("OK");
const QString kTitleFormat = QStringLiteral("File format");
const QString kTitleConversion = QStringLiteral("File conversion");

const QString kNotSaved = QStringLiteral("Setup file not saved.\n");
const QString kOpenError = QStringLiteral("Error opening QTU file:\n");
const QString kConversionFailed = QStringLiteral(
    "This QTU file comes from an older version of the Drivon.\nConversion was attempted and failed.");

QString joined(const std::vector<int> &numbers)
{
    QStringList parts;
    for (const int n : numbers)
        parts << QString::number(n);
    return parts.join(QStringLiteral(", "));
}

std::span<const std::uint8_t> bytesOf(const QByteArray &data)
{
    return {reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size())};
}

// The file's first bytes, at most `limit` of them: a file longer than any configuration file is
// never read whole (it may be huge). Only a regular file is read: a named pipe, a device or a
// directory is refused before anything is read from it, so the command never waits for a
// writer that does not come. The open itself does not wait either.
bool readHead(const QString &path, qint64 limit, QByteArray &data, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = QStringLiteral("Cannot open \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        error = QStringLiteral("Cannot open \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = QStringLiteral("Cannot open \"%1\": it is not a regular file.").arg(path);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    data.clear();
    char buffer[16384];
    while (data.size() < limit) {
        const auto want = static_cast<std::size_t>(std::min<qint64>(limit - data.size(), qint64(sizeof buffer)));
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("Cannot read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    return true;
}

// The settings rules turned off in a copy, as the settings record would turn them off.
bool modeCombinationAllowed(const files_Records &r)
{
    opts_OptsData check;
    check.arrayValue = r.settings;
    return check.Check_RemoteSeq_RemotePrg_VELX_BarcodeMode();
}

void turnOffModeCombination(files_Records &r)
{
    opts_OptsData off;
    off.arrayValue = r.settings;
    off.TurnOff_RemoteSeq_RemotePrg_VELX_BarCodeMode();
    r.settings = off.arrayValue;
}

// Stores the shown program. A field that still shows what its record holds keeps the record's
// value (the record's own rule), so a save that only opened and saved a file writes back what
// it read.
bool storeShownEdits(const FileCommandsEditor &editor)
{
    return editor.storeShownProgram ? editor.storeShownProgram() : true;
}

void saveFile(const FileCommandsEditor &editor)
{
    // Unsaved edits of the shown program belong in the file.
    if (!storeShownEdits(editor))
        return;
    QThread::msleep(50);

    const std::vector<int> sockets = progs_PrgSocket_Check();
    if (!sockets.empty()) {
        dialogs().showError(kTitleError,
                            QStringLiteral("Error: Programs [%1] have duplicate VELX/DQM sockets "
                                           "selected.\nSave procedure aborted.")
                                .arg(joined(sockets)));
        return;
    }
    const std::vector<int> barcodes = progs_PrgBarcode_Check();
    if (!barcodes.empty()) {
        dialogs().showError(kTitleError,
                            QStringLiteral("Error: Programs %1 have the same barcode set.\nSave "
                                           "procedure aborted.")
                                .arg(joined(barcodes)));
        return;
    }

    // A file always carries the QTU-1A key, whatever controller the records came from.
    opts_Options.arrayValue[0] = ParamValue(files_KEY_QTU_1A);

    // The whole image exists before the user is asked where to put it.
    const files_Image image = files_encodeQtu(files_snapshot());
    if (!image.ok()) {
        dialogs().showError(kTitleError, kNotSaved + image.failure->text());
        return;
    }

    const QString path =
        dialogs().saveFileName(QStringLiteral("Save As"), kFilter, kSuffix);
    if (path.isEmpty())
        return;

    QString error;
    bool replaced = false;
    if (!writeFileAtomically(path, image.bytes, &error, &replaced)) {
        // A file that took the name was written: only its folder could not be put on the disk.
        dialogs().showError(kTitleError, replaced ? error : kNotSaved + error);
        return;
    }
    dialogs().showInfo(kTitleOk, QStringLiteral("Setup file saved correctly."));
}

void openFile(const FileCommandsEditor &editor)
{
    const QString path = dialogs().openFileName(QStringLiteral("Open"), kFilter);
    if (path.isEmpty())
        return;

    QByteArray data;
    QString error;
    if (!readHead(path, files_QTU_FILE_SIZE + 1, data, error)) {
        dialogs().showError(kTitleError, kOpenError + error);
        return;
    }
    if (data.size() != files_QTU_FILE_SIZE && data.size() != files_QTU_OLD_FILE_SIZE) {
        dialogs().showError(kTitleFormat,
                            QStringLiteral("The file selected does not appear to be a proper QTU file."));
        return;
    }
    const auto bytes = bytesOf(data);

    // A file of the current length whose key names neither current controller: read with
    // the older layout its programs would land at the wrong offsets. Refused untouched.
    const int key = files_versionKey(bytes).value_or(0);
    if (files_layoutForFile(key, data.size()) == files_KeyVerdict::Unknown) {
        dialogs().showError(
            kTitleFormat,
            QStringLiteral("The file selected has a version key (%1) that this Tessel version does "
                           "not know; it may come from a newer version of the Drivon.\nThe file "
                           "was not opened. Please use the appropriate Tessel software version for "
                           "your controller version:\n%2")
                .arg(key)
                .arg(TESSEL_VERSIONS_STRING));
        return;
    }

    // The key is kept even when the file is refused; a save writes its own key again.
    opts_Options.arrayValue[0] = ParamValue(key);

    const auto layout = files_layoutForKey(key);
    if (!layout) {
        dialogs().showError(kTitleConversion, kConversionFailed);
        return;
    }

    files_Records copy = files_snapshot();
    bool converted = false;
    if (*layout == files_Layout::Older) {
        if (!tessel_OpenQtuFile_from_v24tov35(bytes, copy)) {
            dialogs().showError(kTitleConversion, kConversionFailed);
            return;
        }
        converted = true;
    } else {
        if (const auto failure = files_readSettings(bytes, files_Layout::Current, copy)) {
            dialogs().showError(kTitleError, kOpenError + failure->text());
            return;
        }
        if (!modeCombinationAllowed(copy)) {
            dialogs().showWarning(
                kTitleWarning,
                QStringLiteral(
                    "Warning: Invalid REMOTE PRG - REMOTE SEQ - VELX - BARCODE combination "
                    "loaded.\nThose parameter will be truned off to prevent the defining of an "
                    "invalid configuration.\nThe remaining parameters like Torques, Angles, "
                    "Speeds, etc. will be kept as loaded."));
            turnOffModeCombination(copy);
        }
        auto failure = files_readSequences(bytes, files_Layout::Current, copy);
        if (!failure)
            failure = files_readPrograms(bytes, files_Layout::Current, copy);
        if (failure) {
            dialogs().showError(kTitleError, kOpenError + failure->text());
            return;
        }
    }

    files_commit(copy);
    if (editor.refresh)
        editor.refresh();

    if (!converted) {
        dialogs().showInfo(kTitleOk, QStringLiteral("Setup file loaded correctly."));
        const std::vector<int> barcodes = progs_PrgBarcode_Check();
        if (!barcodes.empty())
            dialogs().showWarning(kTitleWarning,
                                  QStringLiteral("Warning: Programs %1 have the same barcode "
                                                 "set.\nAn invalid qtu file has been opened")
                                      .arg(joined(barcodes)));
        return;
    }
    dialogs().showInfo(
        kTitleConversion,
        QStringLiteral("This QTU file comes from an older version of the Drivon.\nThe data was "
                       "loaded and converted, please save the converted file.\nIf you do not "
                       "wish to convert the data, please use the appropriate Tessel software "
                       "version for your controller version:\n%1")
            .arg(TESSEL_VERSIONS_STRING));
    tessel_SaveUsbFile(editor);
}

// A field the store refused would leave its record's older value in the file behind a field
// that shows another: the save stops, and says which field.
bool storedOrTold(int result, int program)
{
    if (result == progs_SaveValueOk)
        return true;
    dialogs().showError(kTitleError, tessel_InvalidValueText(result, program));
    return false;
}

} // namespace

FileCommandsEditor fileCommands_editorOf(progs_ProgGui &gui)
{
    FileCommandsEditor editor;
    editor.shownProgram = [&gui] { return std::optional<int>(gui.programSelected); };
    editor.storeShownProgram = [&gui] {
        if (!progs_CurrentProgram())
            return gui.SaveCurrent();   // its box names the refused program number
        return storedOrTold(gui.saveFieldsInto(progs_Programs.at(std::size_t(gui.programSelected - 1))),
                            gui.programSelected);
    };
    editor.refresh = [&gui] {
        // The program shown before the open, with its new values, under the new limits. The
        // records are checked before it is shown too, so that the fields show what the check
        // leaves in its record.
        gui.checkAllProgramsValuesWithLimits();
        gui.loadFieldsFrom(progs_Programs.at(std::size_t(gui.programSelected - 1)));
        gui.manageWdgWithOnOff();
        gui.manageWdgWithTAControl();
        gui.manageWdgWithMode();
        gui.manageWdgWithAngleStartMode();
        gui.setPrgLimits();
        gui.checkAllProgramsValuesWithLimits();
        gui.updateTorqueLabelsWithUnit();
    };
    return editor;
}

FileCommandsEditor fileCommands_headlessEditor()
{
    FileCommandsEditor editor;
    editor.shownProgram = []() -> std::optional<int> {
        if (const progs_ProgData *shown = progs_CurrentProgram())
            return shown->progNumber;
        return std::nullopt;
    };
    editor.storeShownProgram = [] {
        progs_ProgData *shown = progs_CurrentProgram();
        if (!shown) {
            dialogs().showError(kTitleError,
                                QStringLiteral("Invalid Program Number. Save Current Program failed."));
            return false;
        }
        return storedOrTold(shown->SaveAllValues(), shown->progNumber);
    };
    editor.refresh = [] {
        if (const progs_ProgData *shown = progs_CurrentProgram())
            shown->LoadAllValues();
    };
    return editor;
}

void tessel_SaveUsbFile(const FileCommandsEditor &editor)
{
    try {
        saveFile(editor);
    } catch (...) {
        utility_except_print(TESSEL_LOG_ACTIVE);
        // After a conversion the user has just been asked to save: no failure may pass
        // silently. Said in the user's words, never with a library's own text.
        dialogs().showError(kTitleError,
                            kNotSaved + QStringLiteral("The configuration in memory could not be made into a file."));
    }
}

void tessel_OpenQtuFile(const FileCommandsEditor &editor)
{
    try {
        openFile(editor);
    } catch (...) {
        dialogs().showError(kTitleError,
                            kOpenError + QStringLiteral("The file could not be read into the configuration."));
        utility_except_print(TESSEL_LOG_ACTIVE);
    }
}

namespace {
FileCommandsEditor &buttonEditor()
{
    static FileCommandsEditor editor = fileCommands_headlessEditor();
    return editor;
}
} // namespace

void fileCommands_setEditor(FileCommandsEditor editor)
{
    buttonEditor() = std::move(editor);
}

void tessel_SaveUsbFile()
{
    // A copy: a command must not lose its editor if start-up replaces it meanwhile.
    const FileCommandsEditor editor = buttonEditor();
    tessel_SaveUsbFile(editor);
}

void tessel_OpenQtuFile()
{
    const FileCommandsEditor editor = buttonEditor();
    tessel_OpenQtuFile(editor);
}

bool tessel_OpenQtuFile_from_v24tov35(std::span<const std::uint8_t> fileData, files_Records &into)
{
    return !files_decodeQtu(fileData, files_Layout::Older, into);
}
