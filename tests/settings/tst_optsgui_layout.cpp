// The general-settings editor as built: its rows and columns, its defaults, the Time Mode row
// that never works, the buttons left to the window, and its life beside the window's.

#include "support_opts.h"

#include "settings/OptsDict.h"

#include "core/GuiBridge.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>

using namespace optstest;

// Each test builds opts_OptsGui on its own Host and reads back what the constructor left: row
// texts, grid cells, enabled states, arrow bindings and button commands. The checks lean on one
// shared order, in which optsWdgs[k] is built from optsdict_Dictionaries[k], so moving a
// descriptor moves its row and the indices written here. Qt Test runs initTestCase once and init
// before each test, so the bridge and the dialogs are in place before an editor exists. The last
// tests turn to lifetime: a second editor, a window destroyed first, and a constructor that
// throws.
class TstOptsGuiLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installDialogs(); }

    void twoColumnsOfTenRowsInDescriptorOrder();
    void newEditorShowsTheDefaultsWithOnlyTimeModeDisabled();
    void timeModeArrowsDoNothing();
    void ruleRowsFoundByName();
    void buttonsHaveNoCommand();
    void eachEditorStartsFromTheDefaults();
    void editorMayOutliveItsWindow();
    void missingImageLeavesNothingBehind();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

namespace {

// Grid row and column of w in its parent's grid.
QPair<int, int> cellOf(QWidget *w)
{
    // The cast gives null for a parent without a layout or with another kind of layout, and the
    // result is then (-1, -1), so the comparison fails instead of crashing. The widget itself must
    // have a parent.
    auto *g = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    const int i = g ? g->indexOf(w) : -1;
    if (i < 0)
        return {-1, -1};
    int row, col, rs, cs;
    g->getItemPosition(i, &row, &col, &rs, &cs);
    return {row, col};
}

} // namespace

void TstOptsGuiLayout::twoColumnsOfTenRowsInDescriptorOrder()
{
    Host host;
    opts_OptsGui gui(host.frame, host.window);
    QCOMPARE(int(gui.optsWdgs.size()), 20);
    QCOMPARE(gui.optsFrame->title(), QStringLiteral("GENERAL SETTINGS"));
    for (int k = 0; k < 20; ++k) {
        const vgui_GuiElement &f = *gui.optsWdgs[k];
        QCOMPARE(f.labelTxt, optsdict_Dictionaries[k]->labelTxt.value());
        QCOMPARE(f.updateVar, optsdict_Dictionaries[k]->updateVar);
        // The window passed as second argument must reach each row as topLevel.
        QCOMPARE(f.topLevel, host.window);
        const bool left = k < 10;
        QCOMPARE(f.parentFrame.data(), left ? gui.leftSubFrame.data() : gui.rightSubFrame.data());
        // Caption at the first column, the value right of it.
        QCOMPARE(cellOf(f.Label), qMakePair(left ? k : k - 10, left ? 0 : 2));
    }
    QCOMPARE(gui.optsWdgs[9]->labelTxt, QStringLiteral("VELX88/DQM880"));
    QCOMPARE(gui.optsWdgs[10]->labelTxt, QStringLiteral("Connection Error Msg"));
    QCOMPARE(gui.optsWdgs[19]->labelTxt, QStringLiteral("TT Mode"));
    QCOMPARE(cellOf(gui.leftSubFrame), qMakePair(0, 0));
    QCOMPARE(cellOf(gui.rightSubFrame), qMakePair(0, 1));
    QCOMPARE(cellOf(gui.btnsFrame), qMakePair(1, 1));
    QCOMPARE(cellOf(gui.btnSave), qMakePair(10, 0));
    QCOMPARE(cellOf(gui.btnClose), qMakePair(10, 1));
    QCOMPARE(gui.btnSave->text(), QStringLiteral("Save"));
    QCOMPARE(gui.btnClose->text(), QStringLiteral("Close"));
}

void TstOptsGuiLayout::newEditorShowsTheDefaultsWithOnlyTimeModeDisabled()
{
    Host host;
    opts_OptsGui gui(host.frame);
    for (int k = 0; k < 20; ++k)
        QCOMPARE(gui.optsWdgs[k]->updateVar->get(), optsdict_Dictionaries[k]->default_->text());
    // These defaults mean program mode with the passcode off, for which UpdateWidgetsEnableState
    // would disable two more rows. The constructor leaves that to a later call.
    QCOMPARE(disabledRows(gui), QStringList{"Time Mode"});
    // The Time Mode row's keyboard button is off too, as every option row's.
    QCOMPARE(tk::state(gui.optsWdgs[1]->btnKeyboard), QStringLiteral("disabled"));
}

void TstOptsGuiLayout::timeModeArrowsDoNothing()
{
    Host host;
    opts_OptsGui gui(host.frame);
    vgui_GuiElement &timeMode = *gui.optsWdgs[1];
    // Set by hand first, so that a click that still stepped or reset the row would show as a
    // changed text.
    timeMode.updateVar->set(QStringLiteral("24 H"));
    QTest::mouseClick(timeMode.btnInc, Qt::LeftButton);
    QTest::mouseClick(timeMode.btnDec, Qt::LeftButton);
    QCOMPARE(timeMode.updateVar->get(), QStringLiteral("24 H"));
    QCOMPARE(rowState(timeMode), QStringLiteral("disabled"));
    // Other option rows step by themselves.
    vgui_GuiElement &language = *gui.optsWdgs[0];
    QTest::mouseClick(language.btnInc, Qt::LeftButton);
    QCOMPARE(language.updateVar->get(), QStringLiteral("Italian"));
}

void TstOptsGuiLayout::ruleRowsFoundByName()
{
    Host host;
    opts_OptsGui gui(host.frame);
    // These are positions in optsWdgs, one less than the slot of the same setting in the record:
    // the passcode is row 2 and slot 3.
    QCOMPARE(QList<int>({gui.remPrgInd, gui.remSeqInd, gui.barCodeInd, gui.velxMervantInd,
                         gui.screwModeInd, gui.guestPwEnInd, gui.guestPwSetInd}),
             QList<int>({5, 6, 8, 9, 18, 3, 2}));
    QCOMPARE(gui.remPrgName, QStringLiteral("remotePrg"));
    QCOMPARE(gui.optsWdgs[19]->wdgName, QString());
    // The rule rows' arrows are bound, the others' are not (the window binds the unit row).
    for (int k = 0; k < 20; ++k) {
        const vgui_GuiElement &f = *gui.optsWdgs[k];
        if (!f.btnInc)
            continue;
        // Row 2 is also looked up by name but is missing here: it is the passcode row that the
        // rule of row 3 acts on.
        const bool rule = QList<int>({3, 5, 6, 8, 9, 18}).contains(k);
        QCOMPARE(tk::isBound(f.btnInc, QStringLiteral("<ButtonRelease-1>")), rule);
        QCOMPARE(tk::isBound(f.btnDec, QStringLiteral("<ButtonRelease-1>")), rule);
        // An arrow has either a binding or a command. With both, one click would be handled twice.
        QCOMPARE(bool(f.btnInc->command), !rule);
    }
}

void TstOptsGuiLayout::buttonsHaveNoCommand()
{
    Host host;
    opts_OptsGui gui(host.frame);
    QVERIFY(!gui.btnSave->command);
    QVERIFY(!gui.btnClose->command);
    QTest::mouseClick(gui.btnSave, Qt::LeftButton);   // nothing happens, nothing breaks
}

void TstOptsGuiLayout::eachEditorStartsFromTheDefaults()
{
    Host host;
    auto first = std::make_unique<opts_OptsGui>(host.frame);
    first->optsWdgs[12]->updateVar->set(QStringLiteral("Off"));
    // Copied before the reset, because the first editor's rows cannot be asked afterwards.
    const TkVarPtr firstVar = first->optsWdgs[12]->updateVar;
    first.reset();
    Host other;
    opts_OptsGui second(other.frame);
    QCOMPARE(second.optsWdgs[12]->updateVar->get(), QStringLiteral("On"));
    QVERIFY(second.optsWdgs[12]->updateVar != firstVar);
}

void TstOptsGuiLayout::editorMayOutliveItsWindow()
{
    auto host = std::make_unique<Host>();
    opts_OptsGui gui(host->frame);
    // Declared after host, gui would normally be destroyed first; the reset turns that order
    // round. Its pointers must read as null, and its destructor then runs with the widgets already
    // gone.
    host.reset();   // the window goes first and takes every widget with it
    QVERIFY(!gui.optsFrame);
    QVERIFY(!gui.optsWdgs[0]->widget);
}

void TstOptsGuiLayout::missingImageLeavesNothingBehind()
{
    Host host;
    QTemporaryDir empty;
    const QString home = QDir::currentPath();
    // The editor looks for its images relative to the current directory, so an empty one makes the
    // constructor throw.
    QDir::setCurrent(empty.path());
    bool threw = false;
    try {
        opts_OptsGui gui(host.frame);
    } catch (const std::runtime_error &) {
        threw = true;
    }
    // Restored before the checks, since a failing QVERIFY returns at once and would leave the
    // process in a directory that is about to be deleted.
    QDir::setCurrent(home);
    QVERIFY(threw);
    // A constructor that throws gets no destructor call, so the widgets it had already placed in
    // the frame must be removed on the way out.
    QVERIFY(host.frame->findChildren<QWidget *>().isEmpty());
}

QTEST_MAIN(TstOptsGuiLayout)
#include "tst_optsgui_layout.moc"
