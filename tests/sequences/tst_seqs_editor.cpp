// The sequence editor: what it shows when it is built, and how Save and Return on the chooser's
// letter store the shown sequence.

#include "support_seqs.h"

#include "core/CommonGui.h"
#include "core/GuiBridge.h"
#include "sequences/SeqsDict.h"
#include "sequences/gui/SeqsGui.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace seqtest;

namespace {

// What tk::state and tk::cget return for a step: "normal" and "raised" while it is in use,
// "disabled" and "solid" while it is not.
const QString kNormal = QStringLiteral("normal");
const QString kDisabled = QStringLiteral("disabled");
const QString kRaised = QStringLiteral("raised");
const QString kSolid = QStringLiteral("solid");

// Changes the field's variable without a key press or loss of focus, so the text reaches the store
// unchecked and the store itself has to check it.
void typeInto(vgui_GuiElement &field, const QString &text)
{
    field.updateVar->set(text);   // typed, not confirmed
}

// Shows sequence seqInd through the arrows, as a user gets there from A.
void goTo(seqs_SeqsGui &gui, int seqInd)
{
    // Each click also stores the sequence it leaves, so edits made before are written on the way,
    // and a snapshot meant for comparison must be taken afterwards. The shown sequence must be
    // storable: a refused store keeps the letter where it is, and the loop would not end. A target
    // before the shown letter moves nothing.
    while (seqs_seqIndexOf(letter(gui)) < seqInd)
        click(gui.chooseSeqSel->btnInc);
}

QString bgOf(QWidget *w)
{
    return tk::cget(w, QStringLiteral("bg")).toString();
}

// Row and column of a widget in its parent's grid; the spans are read but dropped. The parent must
// have a QGridLayout. A widget that the grid does not hold directly gives (-1, -1), because
// getItemPosition() leaves the values alone for an invalid index.
std::pair<int, int> cellOf(QWidget *w)
{
    auto *grid = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &col, &rs, &cs);
    return {row, col};
}

} // namespace

// Each test builds its own window and editor, because many of them change records first and the
// editor reads these while it is built. Host is declared before the editor, so the editor is
// destroyed first. Tests that click or depend on focus also call host.activate().
class TstSeqsEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init()
    {
        dialogs_ = installDialogs();
        resetRecords();
    }

    void defaultRecordsShowAsBuilt();
    void stepsSitInTwoColumns();
    void okLinkDisablesTimeOnBuilding();
    void valuesShownWithoutClamping();
    void buildingStoresNothing();
    void reopeningShowsAWithStoredValues();
    void saveStoresShownSequenceOnly();
    void saveTurnsGreyUntilFocusLeaves();
    void clearedProgramIsStoredAsEmptyStep();
    void typedTextsAreCheckedBeforeStore_data();
    void typedTextsAreCheckedBeforeStore();
    void unreadableTextFallsBackToDefaultWithBox();
    void everyStoreWritesWholeNumbersOrNothing_data();
    void everyStoreWritesWholeNumbersOrNothing();
    void linkTimeSurvivesShowAndStore();
    void storeWritesWholeSequenceOrNothing();
    void disabledTimeFieldIsStoredAsShown();
    void barcodeStoredAsTyped();
    void readBarcodeShownWithoutPadding();
    void barcodeEntryRefusesMultiByteCharacters();
    void linkCodeOutsideOptionsShownAndKept();
    void letterFocusRemembersSequence();
    void returnOnLetterStoresStepsAndShowsAgain();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

void TstSeqsEditor::defaultRecordsShowAsBuilt()
{
    Host host;
    seqs_SeqsGui gui(host.frame);
    QCOMPARE(letter(gui), QStringLiteral("A"));
    QCOMPARE(barcodeText(gui), QString());
    // The global variable has to be the chooser's own, so that code which reads it sees the letter
    // on show.
    QCOMPARE(seqs_CurrSeqsUpdVar, gui.chooseSeqSel->updateVar);
    QCOMPARE(int(gui.seqsGuiElements.size()), 16);
    QCOMPARE(gui.seqsFrame->title(), QStringLiteral("SEQUENCE SETTINGS"));
    QCOMPARE(gui.btnSave->text(), QStringLiteral("Save"));
    QCOMPARE(gui.btnClose->text(), QStringLiteral("Close"));
    QCOMPARE(bgOf(gui.btnSave), QString::fromLatin1(mervantBlue));
    // The entry brings no keyboard button of its own; the editor's separate button opens the
    // barcode keyboard.
    QVERIFY(!gui.barcodeEntry->btnKeyboard);
    QVERIFY(gui.btnKeyboard);

    for (int j = 0; j < 16; ++j) {
        seqs_SeqsElementGui &e = step(gui, j);
        // In a default record only the first step is in use, with program 1; the others show
        // program 0. Link kind and time are alike in all 16: "Time" and 0.3 s, stored as 3 tenths.
        const bool on = j == 0;
        QCOMPARE(e.enable, on);
        QCOMPARE(programText(gui, j), on ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(linkText(gui, j), QStringLiteral("Time"));
        QCOMPARE(timeText(gui, j), QStringLiteral("0.3"));
        QCOMPARE(e.prgWdg->Label->text(), QStringLiteral("Prog %1").arg(j + 1));
        QCOMPARE(e.trWdg->Label->text(), QStringLiteral("Link  %1").arg(j + 1));
        const QString state = on ? kNormal : kDisabled;
        const QString relief = on ? kRaised : kSolid;
        for (QWidget *w : {e.prgWdg->widget.data(), e.trWdg->widget.data(),
                           static_cast<QWidget *>(e.trWdg->btnDec.data()),
                           static_cast<QWidget *>(e.trWdg->btnInc.data())}) {
            QCOMPARE(stateOf(w), state);
            QCOMPARE(reliefOf(w), relief);
        }
        QCOMPARE(reliefOf(e.prgWdg->Label), relief);
        QCOMPARE(reliefOf(e.trWdg->Label), relief);
        QCOMPARE(stateOf(e.prgWdg->btnKeyboard), state);
        QCOMPARE(stateOf(e.timeWdg->widget), state);   // "Time": usable while in use
        QCOMPARE(stateOf(e.timeWdg->btnKeyboard), state);
        if (!on)
            QCOMPARE(reliefOf(e.timeWdg->widget), kSolid);
    }
}

void TstSeqsEditor::stepsSitInTwoColumns()
{
    Host host;
    seqs_SeqsGui gui(host.frame);
    for (int j = 0; j < 16; ++j) {
        QWidget *container = step(gui, j).frame->parentWidget();
        QWidget *column = j < 8 ? gui.rightFrameL.data() : gui.rightFrameR.data();
        QCOMPARE(container->parentWidget(), column);
        // Eight steps to a column, on the even rows. For j = 10 that is the right column and row 2
        // * (10 % 8) = 4.
        QCOMPARE(cellOf(container), std::make_pair(2 * (j % 8), 0));
        QCOMPARE(cellOf(step(gui, j).frame), std::make_pair(0, 0));
    }
    QCOMPARE(cellOf(gui.chooseSeqSel->container), std::make_pair(1, 0));
    QCOMPARE(cellOf(gui.chooseSeqLbl->Label), std::make_pair(0, 0));
    // This label sits in a container of its own, so it is the container's cell that counts in the
    // chooser's column.
    QCOMPARE(cellOf(gui.barCodeLbl->Label->parentWidget()), std::make_pair(2, 0));
    QCOMPARE(gui.barCodeLbl->Label->text(), QStringLiteral("Enter Barcode"));
    QCOMPARE(gui.chooseSeqLbl->Label->alignment(), Qt::AlignCenter);
    QCOMPARE(gui.barCodeLbl->Label->alignment(), Qt::AlignCenter);
    QCOMPARE(cellOf(gui.barcodeEntry->widget), std::make_pair(3, 0));
    QCOMPARE(cellOf(gui.btnKeyboard), std::make_pair(4, 0));
    QCOMPARE(cellOf(gui.btnSave), std::make_pair(0, 0));
    QCOMPARE(cellOf(gui.btnClose), std::make_pair(0, 1));
    // Program on row 0; link kind and link time share row 1.
    seqs_SeqsElementGui &e = step(gui, 3);
    QCOMPARE(cellOf(e.prgWdg->widget), std::make_pair(0, 1));
    QCOMPARE(cellOf(e.trWdg->container), std::make_pair(1, 1));
    QCOMPARE(cellOf(e.timeWdg->widget), std::make_pair(1, 2));
}

void TstSeqsEditor::okLinkDisablesTimeOnBuilding()
{
    // Set before the editor is built, since building is what is tested here. Step 1 is in use by
    // default, so the link alone decides the state of the time field.
    seqs_Sequences[0].prgSeqsLinks[0] = seqs_LINK_OK;
    Host host;
    seqs_SeqsGui gui(host.frame);
    seqs_SeqsElementGui &e = step(gui, 0);
    QCOMPARE(linkText(gui, 0), QStringLiteral("Ok"));
    // The link field stays usable, otherwise the user could not get back from "Ok" to a timed
    // link.
    QCOMPARE(stateOf(e.trWdg->widget), kNormal);
    QCOMPARE(stateOf(e.trWdg->btnInc), kNormal);
    QCOMPARE(stateOf(e.timeWdg->widget), kDisabled);
    QCOMPARE(stateOf(e.timeWdg->btnKeyboard), kDisabled);
    QCOMPARE(reliefOf(e.timeWdg->btnKeyboard), kSolid);
}

void TstSeqsEditor::valuesShownWithoutClamping()
{
    // All three lie outside what may be typed: programs end at 64, times run from 0.3 to 10.0 s.
    // Showing must not alter them, so 255 tenths read "25.5" and 0 reads "0.0".
    seqs_Sequences[0].prgSeqs[1] = 99;
    seqs_Sequences[0].prgSeqsLinkTime[1] = 255;
    seqs_Sequences[0].prgSeqsLinkTime[2] = 0;
    Host host;
    seqs_SeqsGui gui(host.frame);
    QCOMPARE(programText(gui, 1), QStringLiteral("99"));
    QCOMPARE(timeText(gui, 1), QStringLiteral("25.5"));
    QCOMPARE(timeText(gui, 2), QStringLiteral("0.0"));
}

void TstSeqsEditor::buildingStoresNothing()
{
    // An earlier editor left the remembered sequence at C; building shows A and must not
    // write A's steps into C (or anywhere).
    seqs_Sequences[2].prgSeqs = {5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    seqs_Sequences[2].enable[1] = seqs_Sequences[2].enable[2] = true;
    seqs_Sequences[0].prgSeqs[0] = 9;
    seqs_CurrSeqInd = 2;
    const auto before = seqs_Sequences;
    Host host;
    // The first editor is destroyed at the end of its pass, so the comparison in the second pass
    // also covers what closing might have written.
    for (int opening = 0; opening < 2; ++opening) {
        seqs_SeqsGui gui(host.frame);
        QCOMPARE(letter(gui), QStringLiteral("A"));
        QCOMPARE(programText(gui, 0), QStringLiteral("9"));
        QVERIFY(seqs_Sequences == before);
        QCOMPARE(seqs_CurrSeqInd, 2);
    }
}

void TstSeqsEditor::reopeningShowsAWithStoredValues()
{
    Host host;
    host.activate();
    {
        auto gui = std::make_unique<seqs_SeqsGui>(host.frame);
        typeInto(*step(*gui, 0).prgWdg, QStringLiteral("12"));
        // The first arrow click leaves A and thereby stores the 12; closing the editor afterwards
        // adds nothing.
        goTo(*gui, 2);
        QCOMPARE(letter(*gui), QStringLiteral("C"));
    }   // closed: stores nothing
    QCOMPARE(seqs_Sequences[0].prgSeqs[0], 12);
    seqs_SeqsGui gui(host.frame);
    QCOMPARE(letter(gui), QStringLiteral("A"));
    QCOMPARE(programText(gui, 0), QStringLiteral("12"));
    // Counted after the second build: the 16 entries are set anew and not appended, which would
    // give 32.
    QCOMPARE(int(seqsdict_PrgDictionaries.size()), 16);
}

void TstSeqsEditor::saveStoresShownSequenceOnly()
{
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    goTo(gui, 2);
    // Taken after goTo(), because the arrows store A and B on the way to C.
    const auto before = seqs_Sequences;
    // Step 2 is not in use by default. The double click switches it on, and the save must store
    // that flag together with the program.
    doubleClick(step(gui, 1).prgWdg->widget);   // step 2 into use
    typeInto(*step(gui, 1).prgWdg, QStringLiteral("7"));
    click(gui.btnSave);
    QCOMPARE(seqs_Sequences[2].prgSeqs[1], 7);
    QCOMPARE(seqs_Sequences[2].enable[1], true);
    // Compares whole records, so a stray write to a barcode, link or flag of another sequence
    // shows up as well.
    for (int s = 0; s < 8; ++s)
        if (s != 2)
            QVERIFY(seqs_Sequences[s] == before[s]);
    QVERIFY(dialogs_->calls().empty());
}

void TstSeqsEditor::saveTurnsGreyUntilFocusLeaves()
{
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    click(gui.btnSave);
    QCOMPARE(bgOf(gui.btnSave), QString::fromLatin1(mervantGrey));
    QVERIFY(gui.btnSave->hasFocus());
    // Grey lasts as long as the button has the focus. Moving the focus to a field turns it blue
    // again, which works only in an active window.
    step(gui, 0).prgWdg->widget->setFocus(Qt::MouseFocusReason);
    QCOMPARE(bgOf(gui.btnSave), QString::fromLatin1(mervantBlue));
}

void TstSeqsEditor::clearedProgramIsStoredAsEmptyStep()
{
    seqs_Sequences[0].prgSeqs[3] = 8;
    seqs_Sequences[0].enable[3] = true;
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    // Cleared in place: the field still holds the focus when Save takes it.
    auto *program = qobject_cast<QLineEdit *>(step(gui, 3).prgWdg->widget.data());
    // Real focus and a real Delete key, unlike typeInto(), so that the field's own focus handling
    // takes part in the save.
    program->setFocus();
    program->selectAll();
    QTest::keyClick(program, Qt::Key_Delete);
    QCOMPARE(programText(gui, 3), QString());
    click(gui.btnSave);
    // An empty program counts as 0, the empty step, and raises no box. An empty link time, by
    // contrast, is invalid.
    QCOMPARE(seqs_Sequences[0].prgSeqs[3], 0);
    QCOMPARE(programText(gui, 3), QStringLiteral("0"));
    QVERIFY(dialogs_->calls().empty());
}

// Readable numbers are adjusted without a box. Programs are held to 0 to 64, times to 3 to 100
// tenths, and further decimals are cut off, not rounded: "2.55" becomes 25 and shows "2.5", "0.35"
// becomes 3. "30" is held to 100 and shows "10.0", "0.1" is raised to 3.
void TstSeqsEditor::typedTextsAreCheckedBeforeStore_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("linkTime");
    QTest::addColumn<int>("storedProgram");
    QTest::addColumn<int>("storedTenths");
    QTest::addColumn<QString>("shownProgram");
    QTest::addColumn<QString>("shownTime");
    QTest::newRow("as typed") << "7" << "2.5" << 7 << 25 << "7" << "2.5";
    QTest::newRow("2.55 unconfirmed") << "7" << "2.55" << 7 << 25 << "7" << "2.5";
    QTest::newRow("0.35 unconfirmed") << "7" << "0.35" << 7 << 3 << "7" << "0.3";
    QTest::newRow("program 99") << "99" << "0.3" << 64 << 3 << "64" << "0.3";
    QTest::newRow("program 300") << "300" << "0.3" << 64 << 3 << "64" << "0.3";
    QTest::newRow("program -1") << "-1" << "0.3" << 0 << 3 << "0" << "0.3";
    QTest::newRow("30 s") << "5" << "30" << 5 << 100 << "5" << "10.0";
    QTest::newRow("0.1 s") << "5" << "0.1" << 5 << 3 << "5" << "0.3";
}

void TstSeqsEditor::typedTextsAreCheckedBeforeStore()
{
    QFETCH(QString, program);
    QFETCH(QString, linkTime);
    QFETCH(int, storedProgram);
    QFETCH(int, storedTenths);
    QFETCH(QString, shownProgram);
    QFETCH(QString, shownTime);
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    typeInto(*step(gui, 0).prgWdg, program);
    typeInto(*step(gui, 0).timeWdg, linkTime);
    click(gui.btnSave);
    // Record and field are both checked: the store puts the adjusted value back into the field, so
    // the user sees what was saved.
    QCOMPARE(seqs_Sequences[0].prgSeqs[0], storedProgram);
    QCOMPARE(seqs_Sequences[0].prgSeqsLinkTime[0], storedTenths);
    QCOMPARE(programText(gui, 0), shownProgram);
    QCOMPARE(timeText(gui, 0), shownTime);
    QVERIFY(dialogs_->calls().empty());
}

void TstSeqsEditor::unreadableTextFallsBackToDefaultWithBox()
{
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    // Neither text is a number: "1x" has a trailing letter, and the comma is not taken as a
    // decimal point. Each gets its own box, the program's first.
    typeInto(*step(gui, 0).prgWdg, QStringLiteral("1x"));
    typeInto(*step(gui, 0).timeWdg, QStringLiteral("2,5"));
    typeInto(*gui.barcodeEntry, QStringLiteral("NEW"));
    click(gui.btnSave);
    const auto boxes = errors(*dialogs_);
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(boxes[0].text, QStringLiteral("Invalid value!\nResetting to default value: 1"));
    QCOMPARE(boxes[1].text, QStringLiteral("Invalid value!\nResetting to default value: 0.3"));
    // The whole sequence is stored: barcode and steps together.
    QCOMPARE(seqs_Sequences[0].prgSeqs[0], 1);
    QCOMPARE(seqs_Sequences[0].prgSeqsLinkTime[0], 3);
    QCOMPARE(seqs_Sequences[0].seqBarCode, QStringLiteral("NEW"));
}

// The four ways the editor stores the shown sequence.
enum class StoreBy { Save, RightArrow, LeftArrow, ReturnOnLetter };

// Crosses 20 typed texts with 4 ways to store, which makes 80 rows. Save, both arrows and Return
// must treat the same text alike, or the stored value would depend on how the user left the field.
void TstSeqsEditor::everyStoreWritesWholeNumbersOrNothing_data()
{
    QTest::addColumn<StoreBy>("by");
    QTest::addColumn<bool>("inProgram");   // typed into the program field, else the link time
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");       // -1: the store is refused
    QTest::addColumn<QString>("shown");    // what the field shows once stored
    QTest::addColumn<QString>("box");      // the one error box, or none

    // The fallback is the fixed default and not the value stored before: step 4 holds program 5
    // and 2.0 s, yet bad text gives 1 and 0.3.
    const QString invalidProgram = QStringLiteral("Invalid value!\nResetting to default value: 1");
    const QString invalidTime = QStringLiteral("Invalid value!\nResetting to default value: 0.3");
    // The time rows probe the limits of a double. "1e400" overflows to infinity, and "1e308" still
    // fits but ten times it does not, so both have to end at 100 tenths without a harmful
    // conversion. NaN compares false with either bound, so clamping cannot catch it and it must
    // take the path for invalid text. A program has to be a whole number, which makes "1.5" and
    // "inf" invalid, while blanks around "7" are ignored.
    const struct {
        const char *name;
        bool inProgram;
        QString typed;
        int stored;
        QString shown;
        QString box;
    } cases[] = {
        {"program ab9", true, "ab9", 1, "1", invalidProgram},
        {"program 99", true, "99", 64, "64", {}},
        {"program -3", true, "-3", 0, "0", {}},
        {"program 1.5", true, "1.5", 1, "1", invalidProgram},
        {"program cleared", true, "", 0, "0", {}},
        {"program 0", true, "0", 0, "0", {}},
        {"program blanks around 7", true, " 7 ", 7, "7", {}},
        {"time abc", false, "abc", 3, "0.3", invalidTime},
        {"time 2.55", false, "2.55", 25, "2.5", {}},
        {"time 0.35", false, "0.35", 3, "0.3", {}},
        {"time 99", false, "99", 100, "10.0", {}},
        {"time cleared", false, "", 3, "0.3", invalidTime},
        {"time 1e400", false, "1e400", 100, "10.0", {}},
        {"time -1e400", false, "-1e400", 3, "0.3", {}},
        {"time 1e308", false, "1e308", 100, "10.0", {}},
        {"time inf", false, "inf", 100, "10.0", {}},
        {"time -inf", false, "-inf", 3, "0.3", {}},
        // No number at all: the box and the default, as for any text that is no number.
        {"time nan", false, "nan", 3, "0.3", invalidTime},
        {"time -NaN", false, "-NaN", 3, "0.3", invalidTime},
        {"program inf", true, "inf", 1, "1", invalidProgram},
    };
    const struct {
        const char *name;
        StoreBy by;
    } stores[] = {{"Save", StoreBy::Save},
                  {"right arrow", StoreBy::RightArrow},
                  {"left arrow", StoreBy::LeftArrow},
                  {"Return on letter", StoreBy::ReturnOnLetter}};
    // The row name joins both parts, as in "Save, program 99", so a failure tells the way of
    // storing and the text.
    for (const auto &s : stores)
        for (const auto &c : cases)
            QTest::addRow("%s, %s", s.name, c.name)
                << s.by << c.inProgram << c.typed << c.stored << c.shown << c.box;
}

void TstSeqsEditor::everyStoreWritesWholeNumbersOrNothing()
{
    QFETCH(StoreBy, by);
    QFETCH(bool, inProgram);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(QString, box);

    // B with four steps in use; step 4 runs program 5 and links after 2.0 s.
    seqs_SingleSequence &b = seqs_Sequences[1];
    // The programs 11 to 14 are all different, so a value written to the wrong step is noticed.
    // Step 4 then gets 5 and 20 tenths, which differ from the defaults 1 and 3, so a fallback
    // cannot be mistaken for an untouched value.
    for (int j = 0; j < 4; ++j) {
        b.enable[j] = true;
        b.prgSeqs[j] = 11 + j;
    }
    b.prgSeqs[3] = 5;
    b.prgSeqsLinkTime[3] = 20;
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    goTo(gui, 1);
    // Taken once B is shown, because the move from A to B has already stored A.
    const auto before = seqs_Sequences;

    // Typed and not confirmed, with another edit on step 1 that goes with it or not at all.
    vgui_GuiElement &field = inProgram ? *step(gui, 3).prgWdg : *step(gui, 3).timeWdg;
    typeInto(field, typed);
    typeInto(*step(gui, 0).prgWdg, QStringLiteral("33"));

    // Save and Return stay on B, while the right arrow goes on to C and the left one back to A.
    // Return acts on the chooser's letter, so that widget needs the focus before the key is sent.
    switch (by) {
    case StoreBy::Save:
        click(gui.btnSave);
        break;
    case StoreBy::RightArrow:
        click(gui.chooseSeqSel->btnInc);
        break;
    case StoreBy::LeftArrow:
        click(gui.chooseSeqSel->btnDec);
        break;
    case StoreBy::ReturnOnLetter:
        gui.chooseSeqSel->widget->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(gui.chooseSeqSel->widget, Qt::Key_Return);
        break;
    }

    // At most one box even when the store also moves to another sequence: the bad field is
    // reported once.
    const auto boxes = errors(*dialogs_);
    QCOMPARE(boxes.size(), std::size_t(box.isEmpty() ? 0 : 1));
    if (!box.isEmpty()) {
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QCOMPARE(boxes[0].text, box);
    }

    if (stored < 0) {
        // Nothing stored anywhere, and the editor stays on B with what was typed.
        QVERIFY(seqs_Sequences == before);
        QCOMPARE(letter(gui), QStringLiteral("B"));
        QCOMPARE(inProgram ? programText(gui, 3) : timeText(gui, 3), shown);
        QCOMPARE(programText(gui, 0), QStringLiteral("33"));
        QCOMPARE(bgOf(gui.btnSave), QString::fromLatin1(mervantBlue));
        QVERIFY(!gui.btnSave->hasFocus());
        return;
    }

    // Starts from the old record and changes just the two typed values. Comparing whole records
    // then proves that barcode, flags, links and the other steps stayed as they were.
    seqs_SingleSequence expected = before[1];
    expected.prgSeqs[0] = 33;
    (inProgram ? expected.prgSeqs : expected.prgSeqsLinkTime)[3] = stored;
    QVERIFY(seqs_Sequences[1] == expected);
    for (int s = 0; s < 8; ++s)
        if (s != 1)
            QVERIFY(seqs_Sequences[s] == before[s]);
    // Back on B (after a move), the field shows what the record holds.
    if (by == StoreBy::RightArrow)
        click(gui.chooseSeqSel->btnDec);
    else if (by == StoreBy::LeftArrow)
        click(gui.chooseSeqSel->btnInc);
    // After an arrow the editor has loaded B afresh, so these texts come from the record and not
    // from what was left in the fields.
    QCOMPARE(letter(gui), QStringLiteral("B"));
    QCOMPARE(inProgram ? programText(gui, 3) : timeText(gui, 3), shown);
    QCOMPARE(programText(gui, 0), QStringLiteral("33"));
    // The way back stores the neighbouring sequence too, and that must not raise a further box.
    QCOMPARE(errors(*dialogs_).size(), boxes.size());
}

void TstSeqsEditor::linkTimeSurvivesShowAndStore()
{
    // Every step in use in A and B: the widgets keep their states while the values go round.
    seqs_Sequences[0].enable.fill(true);
    auto &b = seqs_Sequences[1];
    b.enable.fill(true);
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    // Runs 63 rounds, with first going from 0 to 992 in steps of 16. Together they put every link
    // time from 0 to 1000 tenths through the editor; the last round would reach 1007 and is capped
    // at 1000.
    for (int first = 0; first <= 1000; first += 16) {
        for (int j = 0; j < 16; ++j) {
            // Written into the record while the editor shows A. If B were on show, its fields
            // would still hold the old values and the next store would write those back.
            b.prgSeqsLinkTime[j] = std::min(first + j, 1000);
            b.prgSeqsLinks[j] = j % 3;
            // Reaches 15 * 17 = 255, far above the 64 that may be typed, just as most of the times
            // exceed 100 tenths. Values shown and left alone have to come back as they were; the
            // limits apply to changed text.
            b.prgSeqs[j] = j * 17 % 256;
        }
        const seqs_SingleSequence shown = b;
        // Stores B twice, once in place and once on leaving it, so a loss that appears only on a
        // repeated store is caught too.
        gui.saveCurrLoadNext();   // A -> B
        gui.saveLast();
        gui.saveCurrLoadPrev();   // B -> A
        QVERIFY2(seqs_Sequences[1] == shown, qPrintable(QStringLiteral("from %1").arg(first)));
    }
    QVERIFY(dialogs_->calls().empty());
}

void TstSeqsEditor::storeWritesWholeSequenceOrNothing()
{
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    const auto before = seqs_Sequences;
    typeInto(*gui.barcodeEntry, QStringLiteral("HALF"));
    typeInto(*step(gui, 0).prgWdg, QStringLiteral("20"));
    // The bad link sits on step 10, behind a valid barcode and a valid program on step 1. The
    // record stays whole only if everything is checked before the first write. Step 10 is not even
    // in use, yet its link counts.
    step(gui, 9).trWdg->updateVar->set(QStringLiteral("Later"));   // no link kind
    click(gui.btnSave);
    QVERIFY(seqs_Sequences == before);
    // A refused save must not look like a completed one: the button neither turns grey nor takes
    // the focus.
    QCOMPARE(bgOf(gui.btnSave), QString::fromLatin1(mervantBlue));
    QVERIFY(!gui.btnSave->hasFocus());
    const QString refused = QStringLiteral(
        "Sequence A, step 10: the link must be Time, Ok or Auto.\nNothing was saved.");
    QCOMPARE(errors(*dialogs_).size(), std::size_t(1));
    QCOMPARE(errors(*dialogs_)[0].title, QStringLiteral("Error"));
    QCOMPARE(errors(*dialogs_)[0].text, refused);
    // Nor does an arrow move the editor away from what it could not store.
    click(gui.chooseSeqSel->btnInc);
    QVERIFY(seqs_Sequences == before);
    QCOMPARE(letter(gui), QStringLiteral("A"));
    QCOMPARE(programText(gui, 0), QStringLiteral("20"));
    QCOMPARE(errors(*dialogs_).size(), std::size_t(2));
    // Each attempt reports again, and the typed 20 is still in its field, so the user can correct
    // the link and lose nothing.
    QCOMPARE(errors(*dialogs_)[1].text, refused);
}

void TstSeqsEditor::disabledTimeFieldIsStoredAsShown()
{
    seqs_Sequences[0].enable[4] = true;
    seqs_Sequences[0].prgSeqs[4] = 3;
    seqs_Sequences[0].prgSeqsLinks[4] = seqs_LINK_OK;
    // 47 tenths differ from the default 3. With an "Ok" link the time has no use and its field is
    // disabled, but its value must survive the store so that it is there when the link is changed
    // back.
    seqs_Sequences[0].prgSeqsLinkTime[4] = 47;
    Host host;
    seqs_SeqsGui gui(host.frame);
    QCOMPARE(stateOf(step(gui, 4).timeWdg->widget), kDisabled);
    gui.saveLast();
    QCOMPARE(seqs_Sequences[0].prgSeqsLinks[4], 1);
    QCOMPARE(seqs_Sequences[0].prgSeqsLinkTime[4], 47);
}

void TstSeqsEditor::barcodeStoredAsTyped()
{
    Host host;
    seqs_SeqsGui gui(host.frame);
    // Blanks at both ends and in the middle belong to the barcode. Unlike a program number it is
    // not trimmed, and its 9 characters stay below the limit of 16.
    const QString typed = QStringLiteral(" AB-12 x ");
    typeInto(*gui.barcodeEntry, typed);
    gui.saveLast();
    QCOMPARE(seqs_Sequences[0].seqBarCode, typed);
    // Cleared on purpose: stored empty.
    typeInto(*gui.barcodeEntry, QString());
    gui.saveLast();
    QCOMPARE(seqs_Sequences[0].seqBarCode, QString());
}

void TstSeqsEditor::readBarcodeShownWithoutPadding()
{
    // 16 characters in all, "AB" and 14 NULs. The entry shows the part before the first NUL.
    const QString read = QStringLiteral("AB") + QString(14, QChar(0));
    seqs_Sequences[0].seqBarCode = read;
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    QCOMPARE(barcodeText(gui), QStringLiteral("AB"));
    // The entry is not full: a key adds a character without a box.
    auto *entry = qobject_cast<QLineEdit *>(gui.barcodeEntry->widget.data());
    // If the padding counted, the entry would already hold 16 characters and the "C" would bring
    // up the box for too many.
    entry->setFocus();
    entry->end(false);
    QTest::keyClicks(entry, QStringLiteral("C"));
    QCOMPARE(barcodeText(gui), QStringLiteral("ABC"));
    QVERIFY(dialogs_->calls().empty());
    // Unchanged, the record keeps what was read; changed, it takes the new text.
    QTest::keyClick(entry, Qt::Key_Backspace);
    // Backspace has brought the text back to "AB", which equals what was shown, so the record
    // keeps its 16 characters with the padding. "ABD" differs and is stored as typed, without
    // padding.
    gui.saveLast();
    QCOMPARE(seqs_Sequences[0].seqBarCode, read);
    QTest::keyClicks(entry, QStringLiteral("D"));
    gui.saveLast();
    QCOMPARE(seqs_Sequences[0].seqBarCode, QStringLiteral("ABD"));
}

void TstSeqsEditor::barcodeEntryRefusesMultiByteCharacters()
{
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    auto *entry = qobject_cast<QLineEdit *>(gui.barcodeEntry->widget.data());
    entry->setFocus();
    // The dividing line is not ASCII: U+00E9 fits into one Latin-1 byte and is accepted, U+20AC
    // does not and is dropped.
    for (const QChar c : QStringLiteral("A\u20ACB\u00E9")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(entry, &press);
    }
    QCOMPARE(barcodeText(gui), QStringLiteral("AB\u00E9"));
    // insert() bypasses the key events, so the refusal has to work on the text itself and not only
    // on keys.
    entry->insert(QStringLiteral("\u4E2D"));   // pasted
    QCOMPARE(barcodeText(gui), QStringLiteral("AB\u00E9"));
}

void TstSeqsEditor::linkCodeOutsideOptionsShownAndKept()
{
    seqs_Sequences[0].enable[1] = true;
    seqs_Sequences[0].prgSeqs[1] = 4;
    // Neither 7 nor 255 has an option name, so the number itself is shown and has to be read back
    // as the same code. Step 2 is in use and step 3 is not, which covers both cases.
    seqs_Sequences[0].prgSeqsLinks[1] = 7;
    seqs_Sequences[0].prgSeqsLinks[2] = 255;
    Host host;
    seqs_SeqsGui gui(host.frame);
    QCOMPARE(linkText(gui, 1), QStringLiteral("7"));
    QCOMPARE(linkText(gui, 2), QStringLiteral("255"));
    // Code 7 is not "Ok", so the time field of a step in use stays usable.
    QCOMPARE(stateOf(step(gui, 1).timeWdg->widget), kNormal);
    gui.saveLast();
    QCOMPARE(seqs_Sequences[0].prgSeqsLinks[1], 7);
    QCOMPARE(seqs_Sequences[0].prgSeqsLinks[2], 255);
}

void TstSeqsEditor::letterFocusRemembersSequence()
{
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    goTo(gui, 3);
    // The arrows change the letter on show but not the remembered index; only when the letter gets
    // the focus does it go from 0 to 3.
    QCOMPARE(seqs_CurrSeqInd, 0);
    gui.chooseSeqSel->widget->setFocus(Qt::OtherFocusReason);
    QCOMPARE(seqs_CurrSeqInd, 3);
}

void TstSeqsEditor::returnOnLetterStoresStepsAndShowsAgain()
{
    seqs_Sequences[1].seqBarCode = QStringLiteral("B-OLD");
    Host host;
    host.activate();
    seqs_SeqsGui gui(host.frame);
    goTo(gui, 1);
    QCOMPARE(barcodeText(gui), QStringLiteral("B-OLD"));
    // Two edits with different fates: Return on the letter stores the steps but not the barcode.
    typeInto(*step(gui, 0).prgWdg, QStringLiteral("33"));
    typeInto(*gui.barcodeEntry, QStringLiteral("B-NEW"));
    gui.chooseSeqSel->widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(gui.chooseSeqSel->widget, Qt::Key_Return);
    QCOMPARE(seqs_Sequences[1].prgSeqs[0], 33);
    QCOMPARE(seqs_Sequences[1].seqBarCode, QStringLiteral("B-OLD"));
    QCOMPARE(programText(gui, 0), QStringLiteral("33"));
    // After storing, B is shown again from its record, so the typed "B-NEW" is gone from the
    // entry, while the 33 comes back because it was stored.
    QCOMPARE(barcodeText(gui), QStringLiteral("B-OLD"));
    // A was stored when goTo() left it and must not receive B's program.
    QCOMPARE(seqs_Sequences[0].prgSeqs[0], 1);
}

// Each QTEST_MAIN defines a main(), so this test and the barcode test have to be built as separate
// programs.
QTEST_MAIN(TstSeqsEditor)
#include "tst_seqs_editor.moc"
