// Switching a field's widgets off and on, and taking them off the form's grid.

#include "support_fields.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include "core/CommonGui.h"
#include "core/GuiBridge.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QTest>

using namespace fieldtest;

namespace {

// Switches fields through disableElementWidgets(), enableElementWidgets() and
// forgetElementWidgets(), then checks widget state, colours, focus, the shared variable and grid
// membership. Membership is asked of one grid at a time: onGrid() looks in the layout of the
// container it is given and answers false when that has no grid layout. The value and arrows of a
// SelectH field must therefore be checked against the field's container, and the caption and side
// buttons against the host frame. The tests expect switching off to leave the variable's text
// alone.
bool onGrid(QWidget *container, QWidget *w)
{
    auto *grid = qobject_cast<QGridLayout *>(container->layout());
    return grid && grid->indexOf(w) >= 0;
}

} // namespace

class TstVguiState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installRecordingDialogs(); }

    void disableAndEnableSelectH();
    void disabledKeyboardKindStaysDisabled();
    void disabledEntryTakesNoTyping();
    void disablingTheFocusedEntryRunsNoEvaluation();
    void captionOnlyFieldIsLeftAlone();
    void forgetTakesWidgetsOffTheGrid();

private:
    // Holds the recorder that shows whether switching a field off raised a message box.
    std::shared_ptr<RecordingDialogs> dialogs_;
};

// Runs one full off and on cycle over the value, both arrows and the keyboard button. The caption
// is not part of the switch and stays normal throughout.
void TstVguiState::disableAndEnableSelectH()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.withLabel = true;
    d.withKeyboard = keyboard_NUMPAD;
    // Asking for white lets the last check tell a colour that enabling always sets from one it
    // saved and restored.
    d.btnsBg = QStringLiteral("white");
    vgui_GuiElement f(host.frame, 0, 0, d);

    f.disableElementWidgets();
    f.disableElementWidgets();   // twice changes nothing more
    for (QWidget *w : {f.widget.data(), static_cast<QWidget *>(f.btnDec.data()),
                       static_cast<QWidget *>(f.btnInc.data()),
                       static_cast<QWidget *>(f.btnKeyboard.data())})
        QCOMPARE(tk::state(w), QStringLiteral("disabled"));
    QCOMPARE(tk::cget(f.btnKeyboard, "bg").toString(), QStringLiteral("grey"));
    QCOMPARE(tk::state(f.Label), QStringLiteral("normal"));

    f.enableElementWidgets();
    for (QWidget *w : {f.widget.data(), static_cast<QWidget *>(f.btnDec.data()),
                       static_cast<QWidget *>(f.btnInc.data()),
                       static_cast<QWidget *>(f.btnKeyboard.data())})
        QCOMPARE(tk::state(w), QStringLiteral("normal"));
    // Whatever it had before, the keyboard button comes back blue.
    QCOMPARE(tk::cget(f.btnKeyboard, "bg").toString(), QString::fromLatin1(mervantBlue));
}

// Enabling a field must not wake a keyboard button built with keyboard_DISABLED. The loop repeats
// the cycle because a state remembered from one pass could leak into the next. It ends on a
// disable, so the entry itself is off afterwards.
void TstVguiState::disabledKeyboardKindStaysDisabled()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_DISABLED;
    vgui_GuiElement f(host.frame, 0, 0, d);
    for (int i = 0; i < 3; ++i) {
        f.enableElementWidgets();
        QCOMPARE(tk::state(f.btnKeyboard), QStringLiteral("disabled"));
        QCOMPARE(tk::cget(f.btnKeyboard, "bg").toString(), QStringLiteral("grey"));
        f.disableElementWidgets();
    }
    QCOMPARE(tk::state(f.widget), QStringLiteral("disabled"));
}

void TstVguiState::disabledEntryTakesNoTyping()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    d.default_ = QStringLiteral("abc");
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.widget->setFocus();
    f.disableElementWidgets();
    QTest::keyClicks(f.widget, QStringLiteral("xyz"));
    QCOMPARE(d.updateVar->get(), QStringLiteral("abc"));
    // The result must be "abc" plus the one new letter: keys sent while the entry was off are
    // dropped, not kept for later.
    f.enableElementWidgets();
    QTest::keyClicks(f.widget, QStringLiteral("d"));
    QCOMPARE(d.updateVar->get(), QStringLiteral("abcd"));
}

// Qt moves the focus away from a focused widget when setEnabled(false) is called, and a focus-out
// makes this kind evaluate its value. "half-typed" is no whole number, so an evaluation would show
// a box and reset the variable to 1. The untouched text, the empty call list and the unchanged
// focus widget together show that none ran.
void TstVguiState::disablingTheFocusedEntryRunsNoEvaluation()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.default_ = 1;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.widget->setFocus();
    d.updateVar->set(QStringLiteral("half-typed"));
    f.disableElementWidgets();   // a form rule switching the field off mid-edit
    QVERIFY(dialogs_->calls().empty());
    QCOMPARE(d.updateVar->get(), QStringLiteral("half-typed"));
    QCOMPARE(QApplication::focusWidget(), f.widget.data());
}

// A field with onlyLabel set has no value or buttons to switch, so the calls must cope with their
// absence. Only forgetting acts on the caption.
void TstVguiState::captionOnlyFieldIsLeftAlone()
{
    Host host;
    ParamDesc d;
    d.onlyLabel = true;
    d.labelTxt = QStringLiteral("Sequence");
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.disableElementWidgets();
    QCOMPARE(tk::state(f.Label), QStringLiteral("normal"));
    f.enableElementWidgets();
    f.forgetElementWidgets();
    QVERIFY(!onGrid(host.frame, f.Label));
}

// Forgetting empties the container of its value and arrows and takes the caption and keyboard
// button off the form. The container itself and the enter button keep their cells, so a form that
// reuses this row still has those two in it.
void TstVguiState::forgetTakesWidgetsOffTheGrid()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Values"));
    d.withLabel = true;
    d.withKeyboard = keyboard_NUMPAD;
    d.withEnter = true;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.forgetElementWidgets();
    QVERIFY(!onGrid(host.frame, f.Label));
    QVERIFY(!onGrid(host.frame, f.btnKeyboard));
    QVERIFY(!onGrid(f.container, f.widget));
    QVERIFY(!onGrid(f.container, f.btnDec));
    QVERIFY(!onGrid(f.container, f.btnInc));
    QVERIFY(onGrid(host.frame, f.container));
    QVERIFY(onGrid(host.frame, f.btnEnter));
    // The variable still travels with the record.
    d.updateVar->set(QStringLiteral("Option-3"));
    QCOMPARE(d.updateVar->get(), QStringLiteral("Option-3"));
}

QTEST_MAIN(TstVguiState)
#include "tst_vgui_state.moc"
