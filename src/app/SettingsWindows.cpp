/*
 * Builds and shows the two modal editor windows and carries out the buttons of the
 * general-settings one. Both windows take the same path: openEditorWindow makes the window and
 * stores it in `popup`, the caller records it in tessel_Opts or tessel_Seqs, buildEditor puts the
 * editor in, and placeAndShow brings it up. The handlers keep no pointer to the editor but ask
 * tessel_OptsEditor for it at each call, and do nothing when it is gone. They work on state shared
 * with the program editor: the settings record in opts_Options and the unit index
 * progs_TorqueLimitInd.
 */
#include "app/SettingsWindows.h"

#include "app/ProgramEditor.h"
#include "app/Tessel.h"
#include "app/transfer/Registers.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/gui/SeqsGui.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"
#include "settings/gui/OptsGui.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLayout>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kWindowOffset = 20;
constexpr double kSettleSeconds = 0.05;

// Blocks the calling thread, so the event loop stands still for these 50 ms; saveAll calls it
// twice and so takes at least 100 ms.
void settle()
{
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
}

// Closing runs once the event that asked for it is over: the window and its buttons are
// still in use while their own handlers run.
void closePopupLater()
{
    // The context is qApp and not the window, so the queued call does not hang on the life of the
    // window it closes.
    QMetaObject::invokeMethod(qApp, [] { closePopup(); }, Qt::QueuedConnection);
}

// A modal window that owns the editor built in it; the editor goes before its widgets.
template <class Editor>
class EditorWindow : public QWidget {
public:
    EditorWindow() : QWidget(nullptr, Qt::Window) {}
    ~EditorWindow() override { editor.reset(); }

    std::unique_ptr<Editor> editor;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Ignored so that Qt does not hide the window by itself: closePopup stays the one way out,
        // for the title bar and the Close button alike.
        event->ignore();
        closePopupLater();
    }
};

// Steps 1-2 and 4-5 of both windows: the window in `popup`, its frame.
template <class Editor>
EditorWindow<Editor> *openEditorWindow(QWidget *&frame)
{
    auto *window = new EditorWindow<Editor>;
    window->setObjectName(QStringLiteral("popup"));
    tk::configure(window, QStringLiteral("bg"), QString::fromLatin1(mervantCommonBg));
    window->setWindowTitle(tessel_Title);
    window->setWindowModality(Qt::ApplicationModal);
    popup = std::make_shared<tessel_WindowRef>(window);
    frame = new QFrame(window);
    tk::configure(frame, QStringLiteral("bg"), QString::fromLatin1(mervantCommonBg));
    tk::grid(tk::gridOf(window), frame, 0, 0);
    // Ties the window to the size its layout asks for: it follows the editor built into the frame
    // later, and the user cannot resize it.
    tk::gridOf(window)->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

// An editor that cannot be built (an image missing) leaves no empty modal window behind.
template <class Editor>
void buildEditor(EditorWindow<Editor> *window, QWidget *frame)
{
    try {
        window->editor = std::make_unique<Editor>(frame, tessel_Root.data());
    } catch (...) {
        // Deleted directly, not through closePopupLater: the window has not been shown yet and
        // none of its handlers is running. The error still reaches the caller.
        delete window;
        throw;
    }
}

// The position is set before the window is shown, so it does not jump. With the main window's
// frame at (100, 80) it opens at (120, 100); without a main window the position is left to the
// platform.
void placeAndShow(QWidget *window)
{
    window->setWindowIcon(QIcon(QStringLiteral("imgs/favicon.ico")));
    if (tessel_Root)
        tk::placeWindow(window, tk::framePosition(tessel_Root) + QPoint(kWindowOffset, kWindowOffset),
                        tessel_Root);
    window->show();
}

// Null when the unit setting has no index or the index lies beyond the editor's rows; callers then
// leave the unit arrows alone.
vgui_GuiElement *unitRow(opts_OptsGui &editor)
{
    const int ind = optsdict_UnnitSelDict.index.value_or(-1);
    if (ind < 0 || ind >= static_cast<int>(editor.optsWdgs.size()))
        return nullptr;
    return editor.optsWdgs[static_cast<std::size_t>(ind)].get();
}

// The unit the row shows after one step of its arrow: it stops at either end.
void applyUnitStep(int direction)
{
    opts_OptsGui *editor = tessel_OptsEditor();
    vgui_GuiElement *row = editor ? unitRow(*editor) : nullptr;
    if (!row || !row->updateVar)
        return;
    const QStringList opts = optsdict_UnnitSelDict.opts ? *optsdict_UnnitSelDict.opts : QStringList();
    // With three units `last` is 2: a step up from 2 gives 3 and is held at 2, a step down from 0
    // is held at 0. A text that is not in the list gives -1 and starts over at code 0. That test
    // also covers an empty list, where `last` is -1 and std::clamp would get an upper bound below
    // its lower one.
    const qsizetype before = opts.indexOf(row->updateVar->get());
    const int last = static_cast<int>(opts.size()) - 1;
    const int code = before < 0 ? 0 : std::clamp(static_cast<int>(before) + direction, 0, last);

    // The new index is in place before the program editor is called, so none of the calls below
    // can still meet the old one. They run even when the step was held at an end. The row's own
    // text is only read in this function.
    progs_TorqueLimitInd = code;
    tessel_ProgGui->loadShownProgram();
    opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)] = ParamValue(code);
    tessel_ProgGui->manageWdgWithOnOff();
    tessel_ProgGui->manageWdgWithTAControl();
    tessel_ProgGui->manageWdgWithMode();
    tessel_ProgGui->setPrgLimits();
    tessel_ProgGui->checkAllProgramsValuesWithLimits();
    tessel_ProgGui->updateTorqueLabelsWithUnit();
}

} // namespace

opts_OptsGui *tessel_OptsEditor()
{
    // The cast gives null for no window and for a window of another kind. The editor itself is
    // null while it is still being built, as tessel_Opts is set before buildEditor runs.
    auto *window = dynamic_cast<EditorWindow<opts_OptsGui> *>(tessel_Opts.data());
    return window ? window->editor.get() : nullptr;
}

seqs_SeqsGui *tessel_SeqsEditor()
{
    auto *window = dynamic_cast<EditorWindow<seqs_SeqsGui> *>(tessel_Seqs.data());
    return window ? window->editor.get() : nullptr;
}

void saveAll()
{
    opts_OptsGui *editor = tessel_OptsEditor();
    if (!editor)
        return;
    // The rows go into the record first; the shown program is reloaded only afterwards, with the
    // new settings in memory.
    editor->SaveAll(opts_Options.arrayValue);
    settle();
    tessel_ProgGui->loadShownProgram();
    settle();
    if (editor->btnSave) {
        tk::configure(editor->btnSave, QStringLiteral("bg"), QString::fromLatin1(mervantGrey));
        // The grey lasts until the button loses the focus, which turns it blue again through
        // toggleSaveBtnColor. Without the focus there would be no such loss, and it would stay
        // grey.
        editor->btnSave->setFocus(Qt::OtherFocusReason);
    }
}

void toggleSaveBtnColor()
{
    if (opts_OptsGui *editor = tessel_OptsEditor(); editor && editor->btnSave)
        tk::configure(editor->btnSave, QStringLiteral("bg"), QString::fromLatin1(mervantBlue));
}

void btnIncUnitConv()
{
    applyUnitStep(+1);
}

void btnDecUnitConv()
{
    applyUnitStep(-1);
}

void tessel_OpenOptsPopup()
{
    // 1. The passcode the settings in memory hold, typed hidden.
    const opts_ArrayValue &settings = opts_Options.arrayValue;
    // A setting without a code is not equal to 1, so the window then opens without asking.
    if (transfer_settingCode(settings[opts_slotOf(optsdict_GuestPwEnDict)]) == 1) {
        const auto answer = dialogs().askInteger(QStringLiteral("Passcode Lock"),
                                                 QStringLiteral("Enter the controller passcode:"), true);
        const auto passcode = transfer_settingCode(settings[opts_slotOf(optsdict_GuestPwSetDict)]);
        // No answer, or a stored passcode without a code, counts as a wrong entry: the lock holds
        // when there is nothing to compare.
        if (!answer || !passcode || *answer != *passcode) {
            dialogs().showError(QStringLiteral("Passcode Lock"), QStringLiteral("Incorrect passcode."));
            return;
        }
    }

    // 2-3. The shown program into its record; a field that cannot be stored is named, and the
    // window opens all the same.
    const int shown = tessel_ProgGui->shownProgram();
    const int result = tessel_ProgGui->saveShownProgram();
    settle();
    if (result != progs_SaveValueOk)
        dialogs().showError(QStringLiteral("Error"), tessel_InvalidValueText(result, shown));

    // 4-7.
    QWidget *frame = nullptr;
    auto *window = openEditorWindow<opts_OptsGui>(frame);
    tessel_Opts = window;
    buildEditor(window, frame);
    opts_OptsGui &editor = *window->editor;
    // Values first, then the enabled state, which is thus worked out on the loaded rows and not on
    // empty ones.
    editor.LoadAll(opts_Options.arrayValue);
    editor.UpdateWidgetsEnableState();

    // 8. The buttons.
    editor.btnClose->command = closePopupLater;
    editor.btnSave->command = saveAll;
    tk::bind(editor.btnSave, QStringLiteral("<FocusOut>"), [](const tk::Event &) { toggleSaveBtnColor(); });
    if (vgui_GuiElement *row = unitRow(editor)) {
        tk::bind(row->btnInc, QStringLiteral("<ButtonRelease-1>"), [](const tk::Event &) { btnIncUnitConv(); });
        tk::bind(row->btnDec, QStringLiteral("<ButtonRelease-1>"), [](const tk::Event &) { btnDecUnitConv(); });
    }

    // 9.
    placeAndShow(window);
}

// Asks for no passcode and does not store the shown program first, unlike the general-settings
// window.
void tessel_OpenSeqsPopup()
{
    QWidget *frame = nullptr;
    auto *window = openEditorWindow<seqs_SeqsGui>(frame);
    tessel_Seqs = window;
    buildEditor(window, frame);
    window->editor->btnClose->command = closePopupLater;
    placeAndShow(window);
}
