// Program navigation: the number field, its arrows and the number pad, their messages, and
// the rule that the fields are only ever stored into the program they show.

#include "support_editor.h"

#include "programs/ProgsDict.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace editortest;

namespace {

// Boxes are recorded as kind, title and text joined by bars. The comparison is exact, so a change
// to the wording, the line break or the range in the message has to be made here too.
const QString kRefused = "error|ERROR|Invalid Program.\nPlease insert a program in range from 1 to 64.";

// Programs are numbered from 1 and stored from 0. Slot 47 holds the number of screws as a 64-bit
// integer, and std::get throws if the slot holds another type, so a store with the wrong type
// fails here as well.
std::int64_t screwsOf(int program)
{
    return std::get<std::int64_t>(progs_Programs[std::size_t(program - 1)].valuesArray[47]);
}

// Writing the number does not navigate; LoadNewProg() reads it, fills the fields and updates
// programSelected. The final check makes sure that a test really starts from the program it asked
// for.
void show(Editor &e, int program)
{
    e.set(progsdict_selectProgDict, QString::number(program));
    e.gui->LoadNewProg();
    QCOMPARE(e.gui->programSelected, program);
}

} // namespace

// Two things have to stay in step here: the number in the selector and programSelected, the
// program whose values fill the fields. The tests edit a field, then leave the program in
// different ways and look at which record took the edit. The fixture's records make a mix-up
// visible, since a program's screw count equals its number and its description reads "Program n".
class TstProgGuiNavigation : public QObject {
    Q_OBJECT
private slots:
    void init() { e_ = std::make_unique<Editor>(); }
    void cleanup() { e_.reset(); }

    void decrementStoresShownAndShowsPrevious();
    void arrowsStopAtEitherEnd_data();
    void arrowsStopAtEitherEnd();
    void refusedNumberPutsShownNumberBack_data();
    void refusedNumberPutsShownNumberBack();
    void numberWithBlanksOrSignIsAProgram_data();
    void numberWithBlanksOrSignIsAProgram();
    void enteringTheFieldStoresTheShownProgram();
    void saveCurrentStoresTheShownProgram();
    void typedNumberThenArrowStoresIntoTheShownProgram();
    void arrowReleasedOffStillKeepsNumberAndFieldsTogether();
    void arrowWorkedFromKeyboardNavigates();
    void numberLeftWithoutNavigatingNamesShownProgramAgain();
    void typedValueIsEvaluatedBeforeItIsStored();
    void numberPadOkEscAndPlacement();
    void workerStoresAndSetsLimitsThroughTheGuiThread();

private:
    std::unique_ptr<Editor> e_;
};

// One arrow click does three things in order: it stores the fields into program 5, shows program 4
// and then checks the stored values of program 4. The planted ramp of 0.1 shows the last step,
// because the check raises it to 0.3.
void TstProgGuiNavigation::decrementStoresShownAndShowsPrevious()
{
    Editor &e = *e_;
    show(e, 5);
    e.set(progsdict_NrScrewsDict, "42");
    progs_Programs[3].valuesArray[27] = 0.1;   // program 4's ramp, below its limit
    click(e.gui->progSelNum->btnDec);
    QCOMPARE(screwsOf(5), std::int64_t(42));
    QCOMPARE(e.gui->programSelected, 4);
    QCOMPARE(e.selector(), QString("4"));
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 4"));
    QCOMPARE(e.text(progsdict_NrScrewsDict), QString("4"));
    // The stored-program check ran on program 4 after it was shown.
    QCOMPARE(std::get<double>(progs_Programs[3].valuesArray[27]), 0.3);
    QVERIFY(e.takeBoxes().isEmpty());
}

void TstProgGuiNavigation::arrowsStopAtEitherEnd_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<bool>("up");
    QTest::newRow("1 down") << 1 << false;
    QTest::newRow("64 up") << 64 << true;
}

// At 1 and 64 the arrow has nowhere to go, yet the click still stores the fields: the 77 reaches
// the record although the number stays the same.
void TstProgGuiNavigation::arrowsStopAtEitherEnd()
{
    QFETCH(int, program);
    QFETCH(bool, up);
    Editor &e = *e_;
    show(e, program);
    e.set(progsdict_NrScrewsDict, "77");
    e.set(progsdict_DescProgDict, "kept");
    click(up ? e.gui->progSelNum->btnInc : e.gui->progSelNum->btnDec);
    QCOMPARE(screwsOf(program), std::int64_t(77));
    QCOMPARE(e.selector(), QString::number(program));
    QCOMPARE(e.gui->programSelected, program);
    QCOMPARE(e.text(progsdict_DescProgDict), QString("kept"));   // nothing new shown
}

void TstProgGuiNavigation::refusedNumberPutsShownNumberBack_data()
{
    QTest::addColumn<QString>("typed");
    // The list covers text that is no whole number ("", "abc", "4.5") and whole numbers outside 1
    // to 64, with 0 and 65 just past the ends. The empty text gets a row name of its own, so that
    // it can be told apart in the test log.
    for (const char *t : {"", "abc", "4.5", "0", "-3", "65"})
        QTest::newRow(*t ? t : "empty") << QString(t);
}

// A number that cannot be used must cost nothing: one message appears, the shown number returns
// and no record changes. Return, both arrows, SaveCurrent() and GetCurrentProg() are tried in
// turn, and they differ in what they report.
void TstProgGuiNavigation::refusedNumberPutsShownNumberBack()
{
    QFETCH(QString, typed);
    Editor &e = *e_;
    show(e, 5);
    // The 33 stays in the field unsaved for the whole test. Program 5's record must keep its
    // earlier count, which shows that a refused number also stops the store an arrow would
    // otherwise make.
    e.set(progsdict_NrScrewsDict, "33");
    const auto before = progs_Programs;   // what each record holds

    e.set(progsdict_selectProgDict, typed);
    key(e.gui->progSelNum->widget, Qt::Key_Return);
    QCOMPARE(e.takeBoxes(), QStringList{kRefused});
    QCOMPARE(e.selector(), QString("5"));

    for (TkButton *arrow : {e.gui->progSelNum->btnDec.data(), e.gui->progSelNum->btnInc.data()}) {
        // The number has to be typed again for each arrow, as the previous refusal put 5 back.
        e.set(progsdict_selectProgDict, typed);
        click(arrow);
        QCOMPARE(e.takeBoxes(), QStringList{kRefused});
        QCOMPARE(e.selector(), QString("5"));
        QCOMPARE(e.gui->programSelected, 5);
    }
    QCOMPARE(screwsOf(5), std::get<std::int64_t>(before[4].valuesArray[47]));

    e.set(progsdict_selectProgDict, typed);
    // SaveCurrent() reports the failure through its return value and through a message of its own,
    // different from the one shown on navigation. GetCurrentProg(), called next, stays silent and
    // stores nothing either.
    QVERIFY(!e.gui->SaveCurrent());
    QCOMPARE(e.takeBoxes(),
             QStringList{"error|Error|Invalid Program Number. Save Current Program failed."});
    e.gui->GetCurrentProg();
    QVERIFY(e.takeBoxes().isEmpty());
    QCOMPARE(screwsOf(5), std::get<std::int64_t>(before[4].valuesArray[47]));
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 5"));
}

void TstProgGuiNavigation::numberWithBlanksOrSignIsAProgram_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("blanks") << " 7 ";
    QTest::newRow("plus sign") << "+7";
}

// Surrounding blanks and a plus sign are accepted, and the selector is then rewritten as the plain
// "7". Unlike an arrow, Return loads without storing: the 21 typed while program 1 was shown is
// dropped, so program 1 keeps its count of 1.
void TstProgGuiNavigation::numberWithBlanksOrSignIsAProgram()
{
    QFETCH(QString, typed);
    Editor &e = *e_;
    e.set(progsdict_NrScrewsDict, "21");
    e.set(progsdict_selectProgDict, typed);
    key(e.gui->progSelNum->widget, Qt::Key_Return);
    QCOMPARE(e.gui->programSelected, 7);
    QCOMPARE(e.selector(), QString("7"));
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 7"));
    QCOMPARE(screwsOf(1), std::int64_t(1));   // Return stores nothing
    QCOMPARE(screwsOf(7), std::int64_t(7));
    QVERIFY(e.takeBoxes().isEmpty());
}

// Gaining focus is enough to store. The edit is saved before a new number can be typed over the
// old one.
void TstProgGuiNavigation::enteringTheFieldStoresTheShownProgram()
{
    Editor &e = *e_;
    show(e, 3);
    e.set(progsdict_NrScrewsDict, "55");
    focus(e.gui->progSelNum->widget);
    QCOMPARE(screwsOf(3), std::int64_t(55));
}

void TstProgGuiNavigation::saveCurrentStoresTheShownProgram()
{
    Editor &e = *e_;
    show(e, 12);
    e.set(progsdict_NrScrewsDict, "12");
    e.set(progsdict_DescProgDict, "twelve");
    QVERIFY(e.gui->SaveCurrent());
    QCOMPARE(e.gui->programSelected, 12);
    QCOMPARE(std::get<QString>(progs_Programs[11].valuesArray[48]), QString("twelve"));

    // A number typed but not yet navigated to does not take the shown values.
    e.set(progsdict_DescProgDict, "still twelve");
    // 20 is a valid number, so SaveCurrent() succeeds, but the values go to program 12, the one on
    // show. Storing by the typed number would overwrite program 20 with another program's
    // settings.
    e.set(progsdict_selectProgDict, "20");
    QVERIFY(e.gui->SaveCurrent());
    QCOMPARE(std::get<QString>(progs_Programs[11].valuesArray[48]), QString("still twelve"));
    QCOMPARE(std::get<QString>(progs_Programs[19].valuesArray[48]), QString("Program 20"));
}

// The typed number and the shown program have separate roles in one click: the fields are stored
// into 5, and the step starts from 12 and ends at 13. Program 12 is passed over, neither stored
// into nor shown.
void TstProgGuiNavigation::typedNumberThenArrowStoresIntoTheShownProgram()
{
    Editor &e = *e_;
    show(e, 5);
    e.set(progsdict_NrScrewsDict, "55");
    e.set(progsdict_selectProgDict, "12");
    click(e.gui->progSelNum->btnInc);
    QCOMPARE(screwsOf(5), std::int64_t(55));
    QCOMPARE(screwsOf(12), std::int64_t(12));
    // The typed number chose where the arrow goes from.
    QCOMPARE(e.gui->programSelected, 13);
    QCOMPARE(e.selector(), QString("13"));
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 13"));
}

// Pressing an arrow and releasing outside it still stores the fields. The checks compare selector
// and description with programSelected instead of a fixed number, because what matters is that all
// three agree.
void TstProgGuiNavigation::arrowReleasedOffStillKeepsNumberAndFieldsTogether()
{
    Editor &e = *e_;
    show(e, 5);
    e.set(progsdict_NrScrewsDict, "56");
    releaseOff(e.gui->progSelNum->btnInc);
    QCOMPARE(screwsOf(5), std::int64_t(56));
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program %1").arg(e.gui->programSelected));
    QCOMPARE(e.selector(), QString::number(e.gui->programSelected));

    // Whatever is stored next goes into the program on show.
    e.set(progsdict_NrScrewsDict, "57");
    QVERIFY(e.gui->SaveCurrent());
    QCOMPARE(screwsOf(e.gui->programSelected), std::int64_t(57));
    // Together with the check before it, this requires the press to have moved away from 5: if 5
    // were still on show, it would have taken the 57.
    QCOMPARE(screwsOf(5), std::int64_t(56));
}

// Space on a focused arrow has to do the same as a mouse click, storing first and then navigating,
// so the work cannot hang on mouse events alone.
void TstProgGuiNavigation::arrowWorkedFromKeyboardNavigates()
{
    Editor &e = *e_;
    show(e, 5);
    e.set(progsdict_NrScrewsDict, "58");
    TkButton *inc = e.gui->progSelNum->btnInc;
    focus(inc);
    QTest::keyClick(inc, Qt::Key_Space);
    QCOMPARE(screwsOf(5), std::int64_t(58));
    QCOMPARE(e.gui->programSelected, 6);
    QCOMPARE(e.selector(), QString("6"));
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 6"));
}

void TstProgGuiNavigation::numberLeftWithoutNavigatingNamesShownProgramAgain()
{
    Editor &e = *e_;
    show(e, 5);
    QWidget *entry = e.gui->progSelNum->widget;
    focus(entry);
    // 99 is out of range, but leaving the field is not an attempt to navigate. The selector goes
    // back to 5 with no message, which differs from pressing Return on the same number.
    e.set(progsdict_selectProgDict, "99");
    focus(e.field(progsdict_NrScrewsDict).widget);
    QCOMPARE(e.selector(), QString("5"));
    QVERIFY(e.takeBoxes().isEmpty());
    e.set(progsdict_NrScrewsDict, "59");
    focus(entry);   // entering again stores into the shown program
    QCOMPARE(screwsOf(5), std::int64_t(59));
}

// Since the arrow takes no focus, the target field never sees the focus loss that normally
// evaluates its text. The click itself has to evaluate first, or the raw 700 would be stored.
void TstProgGuiNavigation::typedValueIsEvaluatedBeforeItIsStored()
{
    Editor &e = *e_;
    QWidget *target = e.field(progsdict_TorqueTargDict).widget;
    focus(target);
    e.set(progsdict_TorqueTargDict, "700");   // typed, not yet evaluated
    click(e.gui->progSelNum->btnInc);         // the arrow takes no focus
    // The target may not exceed Torque Max (1.5) less 0.01 Nm.
    QCOMPARE(std::get<std::int64_t>(progs_Programs[0].valuesArray[0]), std::int64_t(149));
    QCOMPARE(e.gui->programSelected, 2);
}

void TstProgGuiNavigation::numberPadOkEscAndPlacement()
{
    Editor &e = *e_;
    // Position and size are set before the pad opens because its place is worked out from them.
    // For a window of exactly 900 by 600 at (100, 50) the pad would open at (400, 250).
    e.window->move(100, 50);
    e.window->resize(900, 600);
    show(e, 5);
    e.set(progsdict_NrScrewsDict, "60");
    e.gui->btnKeyboard->invoke();
    QVERIFY(e.gui->prgSelPopup);
    QCOMPARE(screwsOf(5), std::int64_t(60));   // opening stores the shown program
    // This member remembers the number at opening time, and it is the value Esc puts back.
    QCOMPARE(e.gui->prgSelOnKeyboardpOpen, QString("5"));
    // A third of the main window's size from its corner (the editor may make it taller).
    QCOMPARE(e.gui->prgSelPopup->pos(), QPoint(e.window->x() + e.window->width() / 3,
                                               e.window->y() + e.window->height() / 3));

    // Finds a pad key by its character. Empty places in the rows are skipped, and nullptr comes
    // back when no key matches.
    const auto keyOf = [&](const QString &c) -> QWidget * {
        for (const auto &row : e.gui->prgSelKeyboard->numpadKeys)
            for (const auto &k : row)
                if (k && k->char_ == c)
                    return k->key;
        return nullptr;
    };
    auto &special = e.gui->prgSelKeyboard->specialNumpadKeys;

    // Esc after typing: the number the field had when the pad opened, nothing shown.
    click(keyOf("3"));
    // The 3 is appended to the 5 already there. 53 would be a valid program, so the checks that
    // follow show that Esc discards even a usable number.
    QCOMPARE(e.selector(), QString("53"));
    click(special[keyboard_ESC_NUMPAD_IND]->key);
    QCoreApplication::processEvents();
    QVERIFY(!e.gui->prgSelPopup);
    QCOMPARE(e.selector(), QString("5"));
    QCOMPARE(e.gui->programSelected, 5);

    // Ok with 70: refused, the pad closes.
    e.gui->openProgSelNumpad();
    e.set(progsdict_selectProgDict, "70");
    // The keys are taken from prgSelKeyboard again after reopening, not through the reference made
    // for the first pad, which Esc has closed. Ok closes the pad for a refused number as well as
    // for an accepted one.
    click(e.gui->prgSelKeyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    QCOMPARE(e.takeBoxes(), QStringList{kRefused});
    QCOMPARE(e.selector(), QString("5"));
    QVERIFY(!e.gui->prgSelPopup);

    // Ok with 9: program 9 shown.
    e.gui->openProgSelNumpad();
    e.set(progsdict_selectProgDict, "9");
    click(e.gui->prgSelKeyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    QCOMPARE(e.gui->programSelected, 9);
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 9"));
    QVERIFY(!e.gui->prgSelPopup);
}

void TstProgGuiNavigation::workerStoresAndSetsLimitsThroughTheGuiThread()
{
    // The upload stores the shown program and the download sets the limits from their worker
    // threads; the fields are only touched on the GUI thread.
    Editor &e = *e_;
    show(e, 8);
    e.set(progsdict_NrScrewsDict, "61");
    e.set(progsdict_RunTimeOnOffDict, "On");
    // The flag is written by the worker and read by the GUI thread, so it is atomic. The plain
    // bool saved needs no such care, because it is read after wait() has returned.
    std::atomic<bool> done = false;
    bool saved = false;
    QThread *worker = QThread::create([&] {
        saved = e.gui->SaveCurrent();
        e.gui->setPrgLimits(nullptr);
        e.gui->checkAllProgramsValuesWithLimits();
        done = true;
    });
    worker->start();
    // This wait keeps the GUI thread's event loop running, which the worker's calls need in order
    // to be carried out there. Calling wait() straight away would block that loop, and both
    // threads could end up waiting for each other.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    // The flag is set just before the thread function returns, so the thread may still be running
    // here. It must have finished before the delete, as destroying a running QThread aborts the
    // program.
    worker->wait();
    delete worker;
    QVERIFY(saved);
    QCOMPARE(screwsOf(8), std::int64_t(61));
    // The switch was set to "On" as text only, so the 20 shows that the worker's setPrgLimits()
    // call reached the fields.
    QCOMPARE(e.text(progsdict_MaxTimeDict), QString("20"));
}

QTEST_MAIN(TstProgGuiNavigation)
#include "tst_proggui_navigation.moc"
