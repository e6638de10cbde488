#pragma once
// Every window and pop-up of the program, opened from the main window in a known state, for the
// layout test and for `tessel-shots`. The main window must be up (tessel_StartUp) before a scene
// opens; each scene's close() leaves the main window as it found it.
//
// The terminal scenes fill every text of the window with the longest text it can show in the
// scene's torque unit: five-digit counts, torques with their unit word, a negative C_mk and the
// connection-loss line with both of its times.

#include "app/MainWindow.h"
#include "app/ProgramEditorView.h"
#include "app/ProgressWindow.h"
#include "app/SettingsWindows.h"
#include "app/Tessel.h"
#include "charts/gui/ChartWindow.h"
#include "programs/gui/ProgGui.h"
#include "sequences/gui/SeqsGui.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWindow.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QTabWidget>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace scenes {

// A laptop screen: the smallest the windows must fit, title bar included.
inline constexpr int kScreenWidth = 1366;
inline constexpr int kScreenHeight = 768;
// Room a window manager's title bar takes above a window.
inline constexpr int kTitleBar = 32;

struct WindowScene {
    std::string name;
    int maxWidth = kScreenWidth;
    int maxHeight = kScreenHeight - kTitleBar;
    std::function<QWidget *()> open;   // the window, shown
    std::function<void()> close;
};

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline progs_ProgGui &programEditor()
{
    auto *view = dynamic_cast<tessel_ProgramEditorView *>(tessel_ProgGui);
    if (!view)
        throw std::runtime_error("the main window has no program editor");
    return view->editor();
}

inline QWidget *mainWindowOnTab(int tab)
{
    auto *notebook = tessel_Root->findChild<QTabWidget *>();
    if (!notebook || tab >= notebook->count())
        throw std::runtime_error("the program editor has no such tab");
    notebook->setCurrentIndex(tab);
    settle();
    return tessel_Root;
}

inline void closeModal()
{
    closePopup();
    settle();
}

// A program field whose keyboard button opens the given kind of keyboard.
inline vgui_GuiElement &fieldWithKeyboard(int kind)
{
    for (vgui_GuiElement *f : programEditor().progsParamsWdg) {
        if (f && f->withKeyboard && *f->withKeyboard == kind && f->updateVar)
            return *f;
    }
    throw std::runtime_error("no program field has that keyboard");
}

inline QWidget *openKeyboard(int kind)
{
    vgui_GuiElement &field = fieldWithKeyboard(kind);
    field.openWidgetKeyboard();
    settle();
    return field.popup;
}

inline void closeKeyboard(int kind)
{
    fieldWithKeyboard(kind).closeWidgetKeyboard();
    settle();
}

// The texts of one torque unit, each as long as the unit's torques get (up to 72 Nm: 734 kgf.cm,
// 637 lbf.in, 10196 ozf.in).
struct UnitTexts {
    const char *name;
    const char *word;    // as the statistics write it
    const char *torque;  // the widest torque of the unit
};

inline const std::vector<UnitTexts> &units()
{
    static const std::vector<UnitTexts> list{
        {"nm", "Nm", "99.99"},
        {"kgfcm", "Kgfcm", "999.99"},
        {"lbfin", "Lbfin", "999.99"},
        {"ozin", "Ozfin", "10999.99"},
    };
    return list;
}

inline void fillTerminalTexts(const UnitTexts &unit)
{
    const QString torque = QStringLiteral("%1 %2").arg(QLatin1String(unit.torque), QLatin1String(unit.word));
    for (const TkVarPtr &var : {tessel_statistics_USL, tessel_statistics_LSL, tessel_statistics_targetTorque_for_label,
                                tessel_statistics_avg, tessel_statistics_stdev, tessel_statistics_min,
                                tessel_statistics_max, tessel_statistics_spread}) {
        if (var)
            var->set(torque);
    }
    if (tessel_statistics_N)
        tessel_statistics_N->set(QStringLiteral("99999"));
    if (tessel_statistics_Cm)
        tessel_statistics_Cm->set(QStringLiteral("9999.99"));
    if (tessel_statistics_Cmk)
        tessel_statistics_Cmk->set(QStringLiteral("-9999.99"));
    if (tessel_statistics_SL)
        tessel_statistics_SL->set(QStringLiteral("10%"));
    if (tessel_connectionError_label_updVar)
        tessel_connectionError_label_updVar->set(QStringLiteral(
            "Drivon ethernet connection lost at 2026-12-14 09:15:05. Reconnection may take up to a minute. "
            "Last reconnection attempt: 2026-12-14 09:16:44"));
}

inline QWidget *openTerminal(const UnitTexts &unit)
{
    QWidget *window = tessel_BuildTerminalWindow(tessel_Root);
    window->show();
    fillTerminalTexts(unit);
    settle();
    return window;
}

inline void closeTerminal()
{
    tessel_DestroyTerminalPopup();
    settle();
}

inline QWidget *openChartWindow()
{
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.reset();
    }
    if (tessel_PrintStringUpdVar)
        tessel_PrintStringUpdVar->set(QStringLiteral(
            "A7-0031, OK, 1, Cover, NXD-R15, 20417, 1.20 Nm, 0.62, 600 rpm, 1.22 Nm, 398 deg, 14/12/26 09:15:40"));
    tessel_OpenChartsPopup();
    settle();
    return tessel_ChartsPopup;
}

inline void closeChartWindow()
{
    tessel_CloseChartsPopup();
    settle();
}

inline std::vector<WindowScene> windowScenes()
{
    std::vector<WindowScene> list;
    static const char *const tabs[] = {"torque_angle", "ramp_time", "pvt_rt", "reverse_prerev", "other"};
    for (int tab = 0; tab < 5; ++tab)
        list.push_back({std::string("main_") + tabs[tab], kScreenWidth, kScreenHeight - kTitleBar,
                        [tab] { return mainWindowOnTab(tab); }, [] { mainWindowOnTab(0); }});
    list.push_back({"general_settings", kScreenWidth, kScreenHeight - kTitleBar,
                    [] {
                        tessel_OpenOptsPopup();
                        settle();
                        return tessel_Opts.data();
                    },
                    closeModal});
    list.push_back({"sequence_settings", kScreenWidth, kScreenHeight - kTitleBar,
                    [] {
                        tessel_OpenSeqsPopup();
                        settle();
                        return tessel_Seqs.data();
                    },
                    closeModal});
    list.push_back({"barcode_keyboard", kScreenWidth, kScreenHeight - kTitleBar,
                    [] {
                        tessel_OpenSeqsPopup();
                        seqs_SeqsGui *editor = tessel_SeqsEditor();
                        editor->openBarcodePopup();
                        settle();
                        return editor->barcodeEntryPopup.data();
                    },
                    [] {
                        if (seqs_SeqsGui *editor = tessel_SeqsEditor())
                            editor->closeBarCodePopup();
                        closeModal();
                    }});
    list.push_back({"text_keyboard", kScreenWidth, kScreenHeight - kTitleBar,
                    [] { return openKeyboard(keyboard_QWERTY); }, [] { closeKeyboard(keyboard_QWERTY); }});
    list.push_back({"number_pad", kScreenWidth, kScreenHeight - kTitleBar,
                    [] { return openKeyboard(keyboard_NUMPAD); }, [] { closeKeyboard(keyboard_NUMPAD); }});
    list.push_back({"program_pad", kScreenWidth, kScreenHeight - kTitleBar,
                    [] {
                        programEditor().openProgSelNumpad();
                        settle();
                        return programEditor().prgSelPopup.data();
                    },
                    [] {
                        programEditor().closeProgSelNumpad();
                        settle();
                    }});
    for (const char *title : {"Downloading", "Uploading"})
        list.push_back({std::string("progress_") + title, kScreenWidth, kScreenHeight - kTitleBar,
                        [title] {
                            QWidget *window = tessel_OpenProgressWindow(QString::fromLatin1(title), 73);
                            settle();
                            return window;
                        },
                        [] {
                            if (popup)
                                delete popup->window();
                            settle();
                        }});
    // The terminal is as wide as it is set and as tall as it may grow.
    for (const UnitTexts &unit : units())
        list.push_back({std::string("terminal_") + unit.name, tessel_terminal_window_size_w,
                        tessel_terminal_window_size_h, [&unit] { return openTerminal(unit); }, closeTerminal});
    list.push_back({"chart_window", kScreenWidth, kScreenHeight - kTitleBar, openChartWindow, closeChartWindow});
    return list;
}

} // namespace scenes
