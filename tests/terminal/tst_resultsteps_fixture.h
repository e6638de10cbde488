#pragma once
// A terminal window without its polling worker, for the result steps and the log commands: the
// window as the opening builds it, a scripted dialog service and the results of a fresh
// opening. The step tests run the steps themselves against the simulated controller.

#include "charts/gui/ChartWindow.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "link/Interface.h"
#include "SimController.h"
#include "terminal/ResultStep.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalCycle.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fixture {

// The worked example of a record of 34 fields, and its print string.
inline const std::string kRecord =
    "BX42,OK,3,Panel,NXD-R6,815,1.50,Nm,0.85,450,2,4,B,1,3,1.52,1.60,0,0.00,1.52,725,0,0.00,0,0,0,"
    "0.00,Nm,deg,rpm,s,12/11/26 10:31:07,,Nm";
inline const std::string kPrintString =
    "BC: BX42 OK  PR:3  SEQ:B 01/3  NXD-R6   s/n: 815      Target: 1.50Nm     ST: 0.85  S: "
    "450rpm Screw: 2/4  T: 1.52Nm     A:   725deg 12/11/26 10:31:07 \n";

// A record like the worked example with another result, final torque and time.
inline std::string record(const std::string &okNok, const std::string &torque, const std::string &time)
{
    return "BX42," + okNok + ",3,Panel,NXD-R6,815,1.50,Nm,0.85,450,2,4,B,1,3," + torque
         + ",1.60,0,0.00,1.52,725,0,0.00,0,0,0,0.00,Nm,deg,rpm,s,12/11/26 " + time + ",,Nm";
}

// A chart block: the x-interval, then the samples given, then zeros.
inline std::vector<std::uint16_t> block(std::uint16_t xInterval, const std::vector<std::uint16_t> &samples)
{
    std::vector<std::uint16_t> words(71, 0);
    words[0] = xInterval;
    for (std::size_t i = 0; i < samples.size(); ++i)
        words[i + 1] = samples[i];
    return words;
}

// The result string registers holding text, high byte first, NUL-padded.
inline std::vector<std::uint16_t> stringRegisters(const std::string &text)
{
    std::vector<std::uint16_t> words(125, 0);
    for (std::size_t i = 0; i < text.size() && i < 250; ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        words[i / 2] |= (i % 2 == 0) ? std::uint16_t(b << 8) : std::uint16_t(b);
    }
    return words;
}

// The data bytes of the result string registers, as the step hands them on.
inline std::vector<std::uint8_t> stringPayload(const std::string &text)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.resize(250, 0);
    return out;
}

inline tessel_ChartBlock chartBlock(std::uint16_t xInterval, const std::vector<std::uint16_t> &samples)
{
    tessel_ChartBlock b{};
    const auto words = block(xInterval, samples);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = words[i];
    return b;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline QByteArray hex(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex(' ').toUpper();
}

// The terminal window as the opening builds it (no worker runs), and its widgets.
struct Widgets {
    std::unique_ptr<QWidget> window;
    tessel_TerminalLog *log = nullptr;
    TkButton *saveLog = nullptr;
    TkButton *saveGraphs = nullptr;
    TkButton *saveStatistics = nullptr;
    TkButton *toggleLog = nullptr;
    ToolTip *saveLogTip = nullptr;
    ToolTip *saveGraphsTip = nullptr;
    ToolTip *toggleLogTip = nullptr;

    void make()
    {
        window.reset(tessel_BuildTerminalWindow(nullptr));
        if (!tessel_BtnSaveStatistics) {
            // The statistics frame is not built yet: a stand-in as it will make it.
            auto *b = new TkButton(window.get());
            b->setText(QStringLiteral("Save Statistics"));
            tk::configure(b, QStringLiteral("bg"), QString::fromLatin1(mervantGrey));
            tessel_BtnSaveStatistics = b;
        }
        log = qobject_cast<tessel_TerminalLog *>(tessel_TerminalText.data());
        saveLog = qobject_cast<TkButton *>(tessel_BtnSavePrintString.data());
        saveGraphs = qobject_cast<TkButton *>(tessel_BtnSaveGraphs.data());
        saveStatistics = qobject_cast<TkButton *>(tessel_BtnSaveStatistics.data());
        toggleLog = qobject_cast<TkButton *>(tessel_BtnToggleAutoSaveStringPrint.data());
        saveLogTip = qobject_cast<ToolTip *>(tessel_BtnSavePrintString_tooltip.data());
        saveGraphsTip = qobject_cast<ToolTip *>(tessel_BtnSaveGraphs_tooltip.data());
        toggleLogTip = qobject_cast<ToolTip *>(tessel_BtnToggleAutoSaveStringPrint_tooltip.data());
        QVERIFY(log && saveLog && saveGraphs && saveStatistics && toggleLog);
        QVERIFY(saveLogTip && saveGraphsTip && toggleLogTip);
    }
};

// The program's start-up state of the terminal and the chart window, a fresh opening, the
// toggle images and a scripted dialog service.
inline std::shared_ptr<ScriptedDialogService> freshTerminal(Widgets &widgets)
{
    tessel_InitTerminalWindowSize();
    tessel_InitChartState();
    tessel_InitTerminalState();
    tessel_ToggleImage_Off = QPixmap(QStringLiteral("imgs/toggle_switch_off.png"));
    tessel_ToggleImage_On = QPixmap(QStringLiteral("imgs/toggle_switch_on.png"));
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.reset();
        tessel_Results.history.tessel_ChartTUnits = tessel_decodeTorqueUnit(0);
    }
    widgets.make();
    auto dialogs = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs);
    return dialogs;
}

// Lists a result and, unless told not to, adds its curves, as the two steps do.
inline void addResult(const std::string &text, bool withCurves = true,
                      const tessel_ChartBlock &tt = chartBlock(5, {150, 1500, 1200}),
                      const tessel_ChartBlock &ta = chartBlock(5, {0, 10, 20, 30}))
{
    std::lock_guard lock(tessel_ResultsLock);
    const int n = tessel_Results.history.resultCount() + 1;
    tessel_listResult(tessel_Results.history, tessel_Results.statistics, n, stringPayload(text));
    tessel_Results.tessel_hasUnsavedResult = true;
    if (withCurves)
        tessel_addResultCurves(tessel_Results.history, tt, ta);
}

inline bool unsaved()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.tessel_hasUnsavedResult;
}

inline bool sameImage(const QIcon &icon, const QPixmap &pixmap)
{
    return icon.pixmap(pixmap.size()).toImage().convertToFormat(QImage::Format_ARGB32)
        == pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Runs the GUI bridge's posted calls.
inline void drainPosts()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace fixture
