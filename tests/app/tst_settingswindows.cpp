// The general-settings and sequence-settings windows of the main window, offscreen: the
// passcode guard, the store of the shown program on opening, Save and its colour, the unit
// arrows, placement and closing.

#include "support_app.h"

#include "app/MainWindow.h"
#include "app/ProgramEditor.h"
#include "app/SettingsWindows.h"
#include "app/Tessel.h"
#include "core/CommonGui.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "sequences/Seqs.h"
#include "sequences/gui/SeqsGui.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"
#include "settings/gui/OptsGui.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QFocusEvent>
#include <QTest>

using Kind = ScriptedDialogService::Kind;

namespace {

// The reference points into opts_Options itself, so a test can preset a setting before the window
// opens and later read what the window stored. A test that needs the old value must take a copy.
ParamValue &slotOf(const ParamDesc &d)
{
    return opts_Options.arrayValue[opts_slotOf(d)];
}

// Needs the settings window open, since tessel_OptsEditor() is null once it has closed. A
// description without an index falls back to row 0, and at() throws for an index past the rows.
vgui_GuiElement &row(const ParamDesc &d)
{
    return *tessel_OptsEditor()->optsWdgs.at(std::size_t(d.index.value_or(0)));
}

// These records are globals that live longer than one test's AppFixture. The programs are not
// reset here, so tests compare them with a copy taken beforehand.
void freshRecords()
{
    opts_Options = opts_OptsData();
    seqs_Sequences = {};
    progs_TorqueLimitInd = 0;
}

bool windowOpen()
{
    // popup keeps referring to a window after it has closed, so a test for null alone would report
    // a closed window as open.
    return popup && !popup->destroyed();
}

// Releases the left button over an arrow as the user does: the bindings, then the command.
void click(QWidget *arrow)
{
    QTest::mouseClick(arrow, Qt::LeftButton);
}

} // namespace

class TestSettingsWindows : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test and each data row, so the records are reset before the
    // test body builds its AppFixture.
    void init() { freshRecords(); }

    void passcodeGuard_data();
    void passcodeGuard();
    void fieldNotStoredOnOpening();
    void unitArrows_data();
    void unitArrows();
    void closeWithoutSaveKeepsOnlyTheUnit();
    void unitThereAndBackChangesNoRecord();
    void saveStoresRowsAndTurnsGrey();
    void placementAndClosing_data();
    void placementAndClosing();
    void sequenceWindowAlwaysOpensOnA();
};

void TestSettingsWindows::passcodeGuard_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<std::optional<long long>>("answer");
    QTest::addColumn<bool>("opens");
    // The empty answer is never queued here, because the test queues one only when enable is 1. In
    // the last row the same empty value is queued and stands for a cancelled prompt.
    QTest::newRow("lock off") << 0 << std::optional<long long>() << true;
    QTest::newRow("right passcode") << 1 << std::optional<long long>(4321) << true;
    QTest::newRow("wrong passcode") << 1 << std::optional<long long>(4322) << false;
    QTest::newRow("cancelled") << 1 << std::optional<long long>() << false;
}

void TestSettingsWindows::passcodeGuard()
{
    QFETCH(int, enable);
    QFETCH(std::optional<long long>, answer);
    QFETCH(bool, opens);
    AppFixture app;
    // The lock and its passcode go straight into the record, without the settings window, and must
    // be there before the button is invoked.
    slotOf(optsdict_GuestPwEnDict) = ParamValue(enable);
    slotOf(optsdict_GuestPwSetDict) = ParamValue(4321);
    if (enable == 1)
        app.dialogs().queueAnswer(answer);
    // Only the field changes here. The record still holds its old speed, so the slot shows later
    // whether opening stored the program.
    progsdict_SpeedTargDict.updateVar->set(QStringLiteral("321"));
    const auto before = progs_Programs[0].valuesArray[7];

    // The prompt is answered within this call, so the answer has to be queued by now.
    tessel_BtnOpts->invoke();

    const auto calls = app.dialogs().calls();
    if (enable == 1) {
        QVERIFY(!calls.empty());
        QCOMPARE(int(calls[0].kind), int(Kind::Integer));
        QCOMPARE(calls[0].title, QStringLiteral("Passcode Lock"));
        QCOMPARE(calls[0].text, QStringLiteral("Enter the controller passcode:"));
        QVERIFY(calls[0].masked);
    }
    QCOMPARE(windowOpen(), opens);
    QCOMPARE(tessel_OptsEditor() != nullptr, opens);
    if (opens) {
        // The field's text "321" arrives in the record as an integer, which shows that the store
        // ran on the way to opening the window.
        QCOMPARE(progs_Programs[0].valuesArray[7], UtilityValue(std::int64_t(321)));
        QCOMPARE(popup->window()->windowTitle(), tessel_Title);
        QVERIFY(app.dialogs().boxes().empty());
        closePopup();
        return;
    }
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Passcode Lock"));
    QCOMPARE(boxes[0].text, QStringLiteral("Incorrect passcode."));
    // A refused or cancelled prompt must leave the record alone, so the store may only come after
    // the passcode is accepted.
    QVERIFY(progs_Programs[0].valuesArray[7] == before);
}

void TestSettingsWindows::fieldNotStoredOnOpening()
{
    AppFixture app;
    progs_CurrentProgramUpdVar->set(QStringLiteral("1"));
    // An empty torque target cannot be stored. Opening reports it in a single box and still shows
    // the window, so a bad field does not lock the user out of the settings.
    progsdict_TorqueTargDict.updateVar->set(QString());
    tessel_BtnOpts->invoke();
    const auto boxes = app.dialogs().boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes[0].text, QStringLiteral("Invalid value for \" Torque Target [Nm]\", program: 1"));
    QVERIFY(windowOpen());
    closePopup();
}

void TestSettingsWindows::unitArrows_data()
{
    // The code is the unit's position in the option list. The arrows stop at the ends: left from
    // "Nm" stays at 0 and right from "in.oz" stays at 3. The caption is written differently from
    // the option, "[ozf.in]" for "in.oz".
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Nm, right") << "Nm" << true << 1 << "[kgf.cm]";
    QTest::newRow("Nm, left") << "Nm" << false << 0 << "[Nm]";
    QTest::newRow("kgf.cm, right") << "kgf.cm" << true << 2 << "[lbf.in]";
    QTest::newRow("kgf.cm, left") << "kgf.cm" << false << 0 << "[Nm]";
    QTest::newRow("lbf.in, right") << "lbf.in" << true << 3 << "[ozf.in]";
    QTest::newRow("lbf.in, left") << "lbf.in" << false << 1 << "[kgf.cm]";
    QTest::newRow("in.oz, right") << "in.oz" << true << 3 << "[ozf.in]";
    QTest::newRow("in.oz, left") << "in.oz" << false << 2 << "[lbf.in]";
}

void TestSettingsWindows::unitArrows()
{
    QFETCH(QString, before);
    QFETCH(bool, right);
    QFETCH(int, code);
    QFETCH(QString, caption);
    AppFixture app;
    tessel_BtnOpts->invoke();
    QVERIFY(windowOpen());
    vgui_GuiElement &unit = row(optsdict_UnnitSelDict);
    // Only the shown text is set, so the arrow must step from that text. With "lbf.in" shown,
    // right gives 3 although progs_TorqueLimitInd is put to 0 just below.
    unit.updateVar->set(before);
    // A stale caption, so that the handler's work shows even where the code stays.
    progs_TorqueLimitInd = code == 0 ? 3 : 0;
    tessel_ProgGui->updateTorqueLabelsWithUnit();

    click(right ? unit.btnInc : unit.btnDec);

    QCOMPARE(progs_TorqueLimitInd.load(), code);
    QCOMPARE(slotOf(optsdict_UnnitSelDict), ParamValue(code));
    QCOMPARE(unit.updateVar->get(), optsdict_UnnitSelDict.opts->at(code));
    vgui_GuiElement *torque = tessel_ProgGui->progsParamsWdg().at(0);
    QVERIFY2(torque->labelTxtVar->get().endsWith(caption), qPrintable(torque->labelTxtVar->get()));
    closePopup();
}

void TestSettingsWindows::closeWithoutSaveKeepsOnlyTheUnit()
{
    AppFixture app;
    // A copy, because slotOf() returns a reference into the live record and the last check would
    // otherwise compare the slot with itself.
    const ParamValue buzzer = slotOf(optsdict_BuzzerSoundDict);
    tessel_BtnOpts->invoke();
    vgui_GuiElement &buzzerRow = row(optsdict_BuzzerSoundDict);
    const QStringList opts = *optsdict_BuzzerSoundDict.opts;
    // Takes the option after the shown one, and the modulo wraps the last back to the first, so no
    // index runs past the list.
    buzzerRow.updateVar->set(opts.at((opts.indexOf(buzzerRow.updateVar->get()) + 1) % opts.size()));
    click(row(optsdict_UnnitSelDict).btnInc);

    tessel_OptsEditor()->btnClose->invoke();
    // The close button may destroy the window only after control returns to the event loop, so the
    // check waits for it.
    QTRY_VERIFY(popup->destroyed());
    QCOMPARE(tessel_OptsEditor(), nullptr);
    // The arrow writes the unit at once, without Save, while the buzzer choice lives only in its
    // row until Save and is lost here.
    QCOMPARE(slotOf(optsdict_UnnitSelDict), ParamValue(1));
    QCOMPARE(progs_TorqueLimitInd.load(), 1);
    QCOMPARE(slotOf(optsdict_BuzzerSoundDict), buzzer);
}

void TestSettingsWindows::unitThereAndBackChangesNoRecord()
{
    AppFixture app;
    progsdict_TorqueTargDict.updateVar->set(QStringLiteral("1.23"));
    tessel_BtnOpts->invoke();   // stores the shown program
    // Copies of the values of all programs, taken after the opening has stored the shown one, so
    // only the unit changes can cause a difference.
    std::vector<std::vector<UtilityValue>> before;
    for (const auto &p : progs_Programs)
        before.push_back(p.valuesArray);

    click(row(optsdict_UnnitSelDict).btnInc);
    QCOMPARE(progs_TorqueLimitInd.load(), 1);
    // 1.23 times about 10.197 is 12.542, shown as 12.54. Turned back, 12.54 gives 1.2298, so the
    // records are compared as well, to catch a rounded value stored on the way.
    QCOMPARE(progsdict_TorqueTargDict.updateVar->get(), QStringLiteral("12.54"));   // 123 cNm in kgf.cm
    click(row(optsdict_UnnitSelDict).btnDec);
    QCOMPARE(progs_TorqueLimitInd.load(), 0);

    QCOMPARE(progsdict_TorqueTargDict.updateVar->get(), QStringLiteral("1.23"));
    for (std::size_t p = 0; p < progs_Programs.size(); ++p)
        QVERIFY2(progs_Programs[p].valuesArray == before[p], qPrintable(QString::number(p + 1)));
    closePopup();
}

void TestSettingsWindows::saveStoresRowsAndTurnsGrey()
{
    AppFixture app;
    tessel_BtnOpts->invoke();
    opts_OptsGui *editor = tessel_OptsEditor();
    vgui_GuiElement &buzzerRow = row(optsdict_BuzzerSoundDict);
    const QStringList opts = *optsdict_BuzzerSoundDict.opts;
    // Kept as a number because the record holds the option's position, not its text.
    const int next = int((opts.indexOf(buzzerRow.updateVar->get()) + 1) % opts.size());
    buzzerRow.updateVar->set(opts.at(next));
    // The editor shows the record again after a save: a field changed without a store goes.
    progsdict_SpeedTargDict.updateVar->set(QStringLiteral("321"));

    editor->btnSave->invoke();
    QCOMPARE(slotOf(optsdict_BuzzerSoundDict), ParamValue(next));
    QVERIFY(progsdict_SpeedTargDict.updateVar->get() != QStringLiteral("321"));
    QCOMPARE(tk::cget(editor->btnSave, QStringLiteral("bg")).toString(), QString::fromLatin1(mervantGrey));

    // The events are sent directly, so the result does not depend on the offscreen platform moving
    // the focus. Gaining focus keeps the grey of a finished save; losing it brings back the blue.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(editor->btnSave, &in);
    QCOMPARE(tk::cget(editor->btnSave, QStringLiteral("bg")).toString(), QString::fromLatin1(mervantGrey));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(editor->btnSave, &out);
    QCOMPARE(tk::cget(editor->btnSave, QStringLiteral("bg")).toString(), QString::fromLatin1(mervantBlue));
    closePopup();
}

void TestSettingsWindows::placementAndClosing_data()
{
    QTest::addColumn<bool>("sequences");
    QTest::addColumn<bool>("byCloseButton");
    QTest::newRow("settings, Close") << false << true;
    QTest::newRow("settings, window close") << false << false;
    QTest::newRow("sequences, Close") << true << true;
    QTest::newRow("sequences, window close") << true << false;
}

void TestSettingsWindows::placementAndClosing()
{
    QFETCH(bool, sequences);
    QFETCH(bool, byCloseButton);
    AppFixture app;
    // Moved to a known place so that the offset can be told from a fixed position: the window must
    // come up at 150, 90.
    tessel_Root->move(130, 70);
    const auto before = seqs_Sequences[0];
    (sequences ? tessel_BtnSeqs : tessel_BtnOpts)->invoke();
    QVERIFY(windowOpen());
    QWidget *window = popup->window();
    QCOMPARE(window->pos(), tessel_Root->pos() + QPoint(20, 20));
    QCOMPARE(window->windowTitle(), tessel_Title);
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    QCOMPARE(window->minimumSize(), window->maximumSize());

    if (sequences)
        tessel_SeqsEditor()->barcodeEntry->updateVar->set(QStringLiteral("CHANGED"));
    if (byCloseButton)
        (sequences ? tessel_SeqsEditor()->btnClose : tessel_OptsEditor()->btnClose)->invoke();
    else
        window->close();
    // Both ways of closing must end in the same state, with the window destroyed and both editor
    // pointers null. The typed barcode must not have reached the record.
    QTRY_VERIFY(popup->destroyed());
    QCOMPARE(tessel_OptsEditor(), nullptr);
    QCOMPARE(tessel_SeqsEditor(), nullptr);
    QCOMPARE(seqs_Sequences[0].seqBarCode, before.seqBarCode);
}

void TestSettingsWindows::sequenceWindowAlwaysOpensOnA()
{
    AppFixture app;
    tessel_BtnSeqs->invoke();
    // Each call moves on by one sequence, from A to B and then to C.
    tessel_SeqsEditor()->saveCurrLoadNext();
    tessel_SeqsEditor()->saveCurrLoadNext();
    QCOMPARE(tessel_SeqsEditor()->chooseSeqSel->updateVar->get(), QStringLiteral("C"));
    closePopup();
    // No waiting is needed here, as closePopup() destroys the window before it returns.
    QVERIFY(popup->destroyed());
    tessel_BtnSeqs->invoke();
    QCOMPARE(tessel_SeqsEditor()->chooseSeqSel->updateVar->get(), QStringLiteral("A"));
    closePopup();
}

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsWindows)
#include "tst_settingswindows.moc"
