// Moving the sequence editor between sequences A to H with the chooser's arrows, and switching
// steps in and out of use with a double click.

#include "support_seqs.h"

#include "core/GuiBridge.h"
#include "sequences/gui/SeqsGui.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

using namespace seqtest;

namespace {

// Drives the whole sequence editor through its widgets and compares what it shows with the global
// records in seqs_Sequences. Before each test the records are refilled so that sequence s has its
// first s + 1 steps in use, and then a host and a new editor showing A are built. Edits and double
// clicks change only the editor; a move with the chooser's arrows stores the shown sequence and
// loads its neighbour, and the save button stores without moving. Tests therefore take a copy of
// the records and compare it before and after such a store.
const QString kNormal = QStringLiteral("normal");
const QString kDisabled = QStringLiteral("disabled");
const QString kRaised = QStringLiteral("raised");
const QString kSolid = QStringLiteral("solid");

// At most one of the two loops does any clicking. The target must be 0 to 7: the arrows stop at A
// and H, so a loop towards any other index would not end. Every step that moves also stores the
// sequence being left, including edits made by the test.
void goTo(seqs_SeqsGui &gui, int seqInd)
{
    while (seqs_seqIndexOf(letter(gui)) < seqInd)
        click(gui.chooseSeqSel->btnInc);
    while (seqs_seqIndexOf(letter(gui)) > seqInd)
        click(gui.chooseSeqSel->btnDec);
}

// Sequence s with its first `used` steps in use, programs 10 * s + step, and a barcode.
void fillSequence(int s, int used)
{
    auto &r = seqs_Sequences[s];
    r.seqBarCode = QStringLiteral("SEQ-") + seqs_seqLetter(s);
    for (int j = 0; j < 16; ++j) {
        r.enable[j] = j < used;
        // Programs differ between sequences and steps, so a mix-up shows: step 7 of H (s = 7, j =
        // 6) gets 77. Steps out of use get 0.
        r.prgSeqs[j] = j < used ? 10 * s + j + 1 : 0;
        // Tenths, from 3 for the first step to 18 for the last, so that neighbouring steps differ.
        r.prgSeqsLinkTime[j] = 3 + j;
    }
}

// The editor shows record s exactly.
void verifyShows(seqs_SeqsGui &gui, int s)
{
    const auto &r = seqs_Sequences[s];
    // By default a failed QCOMPARE returns from this helper only; the failure is recorded, but the
    // calling test carries on.
    QCOMPARE(letter(gui), seqs_seqLetter(s));
    // The record may end in padding that the editor leaves out, so the stored barcode goes through
    // the same conversion before the comparison.
    QCOMPARE(barcodeText(gui), seqs_barcodeShown(r.seqBarCode));
    for (int j = 0; j < 16; ++j) {
        QCOMPARE(programText(gui, j), QString::number(r.prgSeqs[j]));
        QCOMPARE(linkText(gui, j), seqs_linkText(r.prgSeqsLinks[j]));
        QCOMPARE(timeText(gui, j), seqs_linkTimeText(r.prgSeqsLinkTime[j], 10));
        QCOMPARE(step(gui, j).enable, r.enable[j]);
    }
}

// Counts the flags of the shown steps, not those of the record, which keeps its old flags until
// the next store.
int enabledCount(seqs_SeqsGui &gui)
{
    int n = 0;
    for (const auto &e : gui.seqsGuiElements)
        n += e->enable;
    return n;
}

} // namespace

class TstSeqsNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init()
    {
        dialogs_ = installDialogs();
        // fillSequence writes no link kinds, so it relies on this call for them.
        resetRecords();
        for (int s = 0; s < 8; ++s)
            fillSequence(s, s + 1);
        // The editor reads sequence A while it is being built, so the records have to be filled by
        // now.
        host_ = std::make_unique<Host>();
        host_->activate();
        gui_ = std::make_unique<seqs_SeqsGui>(host_->frame);
    }
    // The editor was built on the host's frame and therefore goes first.
    void cleanup()
    {
        gui_.reset();
        host_.reset();
    }

    void arrowsStopAtBothEnds();
    void walkThroughAllSequences();
    void clearedProgramStoredOnMove_data();
    void clearedProgramStoredOnMove();
    void barcodeStoredOnMove();
    void editsComeBackWithoutSave();
    void unconfirmedLinkTimeStoredOnMove();
    void neighbourStepsGetTheirStates();
    void movedStepKeepsItsRelief();
    void letterAlwaysNamesShownSequence();
    void spaceBarOnArrowMovesWholeEditor();
    void saveAfterStrayClicksWritesShownSequence();

    void doubleClickOnFirstStepChangesNothing();
    void enablingNeedsStepBefore();
    void enablingShowsProgramOneAndTime();
    void enablingKeepsLinkKind();
    void disablingTakesFollowingSteps();
    void disablingLastStep();
    void reEnabledStepStartsAtProgramOne();
    void doubleClickOnCaptionDoesNothing();
    void recordWaitsForStore();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<seqs_SeqsGui> gui_;
};

void TstSeqsNavigation::arrowsStopAtBothEnds()
{
    seqs_SeqsGui &gui = *gui_;
    const auto before = seqs_Sequences;
    step(gui, 0).prgWdg->updateVar->set(QStringLiteral("40"));   // unsaved edit
    click(gui.chooseSeqSel->btnDec);
    QCOMPARE(letter(gui), QStringLiteral("A"));
    QVERIFY(seqs_Sequences == before);
    QCOMPARE(programText(gui, 0), QStringLiteral("40"));
    // The click at the end still reaches the arrow and gives it the focus, although nothing is
    // stored or moved.
    QVERIFY(gui.chooseSeqSel->btnDec->hasFocus());

    goTo(gui, 7);
    // A new copy is needed because leaving A on the way to H has stored the 40 typed above.
    const auto atH = seqs_Sequences;
    step(gui, 2).prgWdg->updateVar->set(QStringLiteral("41"));
    click(gui.chooseSeqSel->btnInc);
    QCOMPARE(letter(gui), QStringLiteral("H"));
    QVERIFY(seqs_Sequences == atH);
    QCOMPARE(programText(gui, 2), QStringLiteral("41"));
}

void TstSeqsNavigation::walkThroughAllSequences()
{
    const auto before = seqs_Sequences;
    for (int s = 0; s < 8; ++s) {
        goTo(*gui_, s);
        verifyShows(*gui_, s);
    }
    for (int s = 7; s >= 0; --s) {
        goTo(*gui_, s);
        verifyShows(*gui_, s);
    }
    // Each move writes the shown texts back to the record, so equality here means that showing and
    // storing lose nothing. Step 16, for example, goes from 18 tenths to "1.8" and back to 18.
    QVERIFY(seqs_Sequences == before);   // nothing edited, nothing changed
}

void TstSeqsNavigation::clearedProgramStoredOnMove_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("direction");
    // Step 2, which the test clears, is in use in both starting sequences: it holds program 12 in
    // B and 22 in C.
    QTest::newRow("B, right arrow") << 1 << 1;
    QTest::newRow("C, left arrow") << 2 << -1;
}

void TstSeqsNavigation::clearedProgramStoredOnMove()
{
    QFETCH(int, from);
    QFETCH(int, direction);
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, from);
    // Cleared by the user, the field still holding the focus.
    QLineEdit *program = qobject_cast<QLineEdit *>(step(gui, 1).prgWdg->widget.data());
    program->setFocus();
    program->selectAll();
    QTest::keyClick(program, Qt::Key_Delete);
    QCOMPARE(programText(gui, 1), QString());
    click(direction > 0 ? gui.chooseSeqSel->btnInc : gui.chooseSeqSel->btnDec);
    // An empty field is stored as program 0; the earlier number is not kept, and no dialog comes
    // up.
    QCOMPARE(seqs_Sequences[from].prgSeqs[1], 0);
    verifyShows(gui, from + direction);
    goTo(gui, from);
    QCOMPARE(programText(gui, 1), QStringLiteral("0"));
    QVERIFY(dialogs_->calls().empty());
}

void TstSeqsNavigation::barcodeStoredOnMove()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 1);
    gui.barcodeEntry->updateVar->set(QStringLiteral("B-NEW"));
    click(gui.chooseSeqSel->btnInc);
    QCOMPARE(seqs_Sequences[1].seqBarCode, QStringLiteral("B-NEW"));
    // The field now shows C's own barcode, so the typed one has gone into B's record and was not
    // carried along.
    QCOMPARE(barcodeText(gui), QStringLiteral("SEQ-C"));
}

void TstSeqsNavigation::editsComeBackWithoutSave()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 1);
    step(gui, 1).prgWdg->updateVar->set(QStringLiteral("55"));
    step(gui, 1).trWdg->updateVar->set(QStringLiteral("Auto"));
    // The right arrow stores the edits in B's record and the left arrow loads them from there
    // again; the save button is not involved.
    click(gui.chooseSeqSel->btnInc);
    click(gui.chooseSeqSel->btnDec);
    QCOMPARE(letter(gui), QStringLiteral("B"));
    QCOMPARE(programText(gui, 1), QStringLiteral("55"));
    QCOMPARE(linkText(gui, 1), QStringLiteral("Auto"));
    QCOMPARE(seqs_Sequences[1].prgSeqsLinks[1], seqs_LINK_AUTO);
}

void TstSeqsNavigation::unconfirmedLinkTimeStoredOnMove()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 2);
    QLineEdit *time = qobject_cast<QLineEdit *>(step(gui, 0).timeWdg->widget.data());
    time->setFocus();
    time->selectAll();
    // The text is typed without Enter, so the field still holds an unconfirmed value when the
    // arrow is clicked.
    QTest::keyClicks(time, QStringLiteral("2.55"));
    click(gui.chooseSeqSel->btnInc);
    // 2.55 is cut to 25 whole tenths, not rounded to 26. The record held 3 before.
    QCOMPARE(seqs_Sequences[2].prgSeqsLinkTime[0], 25);
    // The field shows the neighbour's value, not a correction of the typed one.
    QCOMPARE(timeText(gui, 0), seqs_linkTimeText(seqs_Sequences[3].prgSeqsLinkTime[0], 10));
    QVERIFY(dialogs_->calls().empty());
}

void TstSeqsNavigation::neighbourStepsGetTheirStates()
{
    // B can be changed directly because the editor is showing A and reads B only on the move. The
    // same change to the shown sequence would be overwritten by the store that comes with the
    // move.
    seqs_Sequences[1].prgSeqsLinks[0] = seqs_LINK_OK;
    seqs_Sequences[1].prgSeqsLinks[1] = seqs_LINK_AUTO;
    seqs_SeqsGui &gui = *gui_;
    click(gui.chooseSeqSel->btnInc);   // B: steps 1 and 2 in use
    QCOMPARE(stateOf(step(gui, 0).timeWdg->widget), kDisabled);
    QCOMPARE(stateOf(step(gui, 1).timeWdg->widget), kDisabled);
    // The link kind disables the time field alone; the link arrows of a step in use stay enabled,
    // so the kind can be changed again.
    QCOMPARE(stateOf(step(gui, 0).trWdg->btnInc), kNormal);
    // Step 3 is out of use in B, so its fields, arrow and keyboard buttons are disabled as a
    // whole.
    for (QWidget *w : {step(gui, 2).prgWdg->widget.data(), step(gui, 2).trWdg->widget.data(),
                       step(gui, 2).timeWdg->widget.data(),
                       static_cast<QWidget *>(step(gui, 2).trWdg->btnDec.data()),
                       static_cast<QWidget *>(step(gui, 2).prgWdg->btnKeyboard.data()),
                       static_cast<QWidget *>(step(gui, 2).timeWdg->btnKeyboard.data())})
        QCOMPARE(stateOf(w), kDisabled);
    click(gui.chooseSeqSel->btnInc);   // C: "Time" links in use
    QCOMPARE(stateOf(step(gui, 0).timeWdg->widget), kNormal);
    QCOMPARE(stateOf(step(gui, 2).prgWdg->widget), kNormal);
}

void TstSeqsNavigation::movedStepKeepsItsRelief()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 2);   // C: steps 1 to 3 in use
    // Step 2 was built out of use (solid); shown in use now, it keeps its relief.
    QCOMPARE(stateOf(step(gui, 1).prgWdg->widget), kNormal);
    QCOMPARE(reliefOf(step(gui, 1).prgWdg->widget), kSolid);
    QCOMPARE(reliefOf(step(gui, 1).prgWdg->Label), kSolid);
    click(gui.chooseSeqSel->btnDec);
    click(gui.chooseSeqSel->btnDec);   // A: step 1 in use only
    QCOMPARE(stateOf(step(gui, 1).prgWdg->widget), kDisabled);
    // Step 1 was built in use and has stayed raised through all the moves: a move changes states
    // but not reliefs.
    QCOMPARE(reliefOf(step(gui, 0).prgWdg->widget), kRaised);
}

void TstSeqsNavigation::letterAlwaysNamesShownSequence()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 2);
    QWidget *inc = gui.chooseSeqSel->btnInc;
    QWidget *dec = gui.chooseSeqSel->btnDec;
    const auto before = seqs_Sequences;
    // Other buttons, wheel turns and a release off the arrow neither store nor move.
    for (QWidget *arrow : {inc, dec}) {
        QTest::mouseClick(arrow, Qt::RightButton);
        QTest::mouseClick(arrow, Qt::MiddleButton);
        QTest::mousePress(arrow, Qt::LeftButton);
        QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(-40, -40));
        // The wheel is turned over both arrows, the opposite way to the one in the single-step
        // test.
        QWheelEvent wheel(QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(arrow, &wheel);
        // Checked after every arrow, so that a move by one arrow cannot be hidden by a move back
        // by the other.
        verifyShows(gui, 2);
    }
    QVERIFY(seqs_Sequences == before);
}

void TstSeqsNavigation::spaceBarOnArrowMovesWholeEditor()
{
    seqs_SeqsGui &gui = *gui_;
    click(gui.chooseSeqSel->btnInc);   // B; the arrow holds the focus
    QVERIFY(gui.chooseSeqSel->btnInc->hasFocus());
    step(gui, 0).prgWdg->updateVar->set(QStringLiteral("60"));
    QTest::keyClick(gui.chooseSeqSel->btnInc, Qt::Key_Space);
    // The key press stores before it moves: 60 replaces the 11 that B's first step was filled
    // with, and C is shown afterwards.
    QCOMPARE(seqs_Sequences[1].prgSeqs[0], 60);
    verifyShows(gui, 2);
}

void TstSeqsNavigation::saveAfterStrayClicksWritesShownSequence()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 3);
    const auto before = seqs_Sequences;
    // The stray clicks come before the edit. If one of them changed the letter or the target of
    // the save, the 44 would end up in a record other than D's.
    QTest::mouseClick(gui.chooseSeqSel->btnInc, Qt::RightButton);
    QTest::mouseClick(gui.chooseSeqSel->btnDec, Qt::RightButton);
    step(gui, 0).prgWdg->updateVar->set(QStringLiteral("44"));
    click(gui.btnSave);
    QCOMPARE(seqs_Sequences[3].prgSeqs[0], 44);
    for (int s = 0; s < 8; ++s)
        if (s != 3)
            QVERIFY(seqs_Sequences[s] == before[s]);
}

// ---- step enabling ------------------------------------------------------------------------

void TstSeqsNavigation::doubleClickOnFirstStepChangesNothing()
{
    seqs_SeqsGui &gui = *gui_;
    doubleClick(step(gui, 0).prgWdg->widget);
    QVERIFY(step(gui, 0).enable);
    QCOMPARE(programText(gui, 0), QStringLiteral("1"));
    // Sets the flag of the shown step only; the widgets and the record are left alone.
    step(gui, 0).enable = false;   // even a step 1 shown out of use stays as it is
    doubleClick(step(gui, 0).prgWdg->widget);
    QVERIFY(!step(gui, 0).enable);
}

void TstSeqsNavigation::enablingNeedsStepBefore()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 3);   // D: steps 1 to 4 in use
    // This is step 6, and step 5 before it is out of use, so the double click is ignored and the
    // count stays at 4.
    doubleClick(step(gui, 5).prgWdg->widget);
    QCOMPARE(enabledCount(gui), 4);
    QCOMPARE(programText(gui, 5), QStringLiteral("0"));
}

void TstSeqsNavigation::enablingShowsProgramOneAndTime()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 3);
    // The text differs from both the default and D's stored 0.7, so the "0.3" below can only come
    // from the enabling.
    step(gui, 4).timeWdg->updateVar->set(QStringLiteral("7.7"));
    doubleClick(step(gui, 4).prgWdg->widget);   // disabled, still reached
    seqs_SeqsElementGui &e = step(gui, 4);
    QVERIFY(e.enable);
    QCOMPARE(programText(gui, 4), QStringLiteral("1"));
    QCOMPARE(timeText(gui, 4), QStringLiteral("0.3"));
    for (QWidget *w : {e.prgWdg->widget.data(), e.trWdg->widget.data(), e.timeWdg->widget.data(),
                       static_cast<QWidget *>(e.trWdg->btnDec.data()),
                       static_cast<QWidget *>(e.trWdg->btnInc.data())}) {
        QCOMPARE(stateOf(w), kNormal);
        QCOMPARE(reliefOf(w), kRaised);
    }
    QCOMPARE(reliefOf(e.prgWdg->Label), kRaised);
    QCOMPARE(reliefOf(e.trWdg->Label), kRaised);
    // The keyboard buttons are checked for their state alone; the loop above checks relief as
    // well.
    QCOMPARE(stateOf(e.prgWdg->btnKeyboard), kNormal);
    QCOMPARE(stateOf(e.timeWdg->btnKeyboard), kNormal);
}

void TstSeqsNavigation::enablingKeepsLinkKind()
{
    // Written while A is shown, so that the move to D picks it up.
    seqs_Sequences[3].prgSeqsLinks[4] = seqs_LINK_OK;
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 3);
    doubleClick(step(gui, 4).prgWdg->widget);
    QVERIFY(step(gui, 4).enable);
    QCOMPARE(linkText(gui, 4), QStringLiteral("Ok"));
    // The step is in use now, but its link kind still decides about the time field, and "Ok" keeps
    // it disabled.
    QCOMPARE(stateOf(step(gui, 4).timeWdg->widget), kDisabled);
    QCOMPARE(stateOf(step(gui, 4).timeWdg->btnKeyboard), kDisabled);
}

void TstSeqsNavigation::disablingTakesFollowingSteps()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 7);   // H: steps 1 to 8 in use
    // A kind other than the default, to show at the end that disabling resets program and time but
    // leaves the link kind.
    step(gui, 6).trWdg->updateVar->set(QStringLiteral("Auto"));
    doubleClick(step(gui, 4).prgWdg->widget);
    for (int j = 0; j < 4; ++j) {
        QVERIFY(step(gui, j).enable);
        // H was filled with 71, 72 and so on, so the steps before the clicked one keep 71 to 74.
        QCOMPARE(programText(gui, j), QString::number(70 + j + 1));
        QCOMPARE(stateOf(step(gui, j).prgWdg->widget), kNormal);
    }
    for (int j = 4; j < 16; ++j) {
        seqs_SeqsElementGui &e = step(gui, j);
        QVERIFY(!e.enable);
        QCOMPARE(programText(gui, j), QStringLiteral("0"));
        // The reset reaches the steps that were already out of use too: step 9 was filled with 11
        // tenths, shown as "1.1", and now shows "0.3".
        QCOMPARE(timeText(gui, j), QStringLiteral("0.3"));
        QCOMPARE(reliefOf(e.prgWdg->Label), kSolid);
        QCOMPARE(reliefOf(e.trWdg->Label), kSolid);
        QCOMPARE(stateOf(e.prgWdg->widget), kDisabled);
        QCOMPARE(stateOf(e.timeWdg->btnKeyboard), kDisabled);
        QCOMPARE(stateOf(e.trWdg->btnInc), kDisabled);
    }
    QCOMPARE(linkText(gui, 6), QStringLiteral("Auto"));
}

void TstSeqsNavigation::disablingLastStep()
{
    seqs_Sequences[0].enable.fill(true);
    // The editor from init() has already read A, so a second one is built to show the record with
    // all 16 steps in use.
    seqs_SeqsGui gui(host_->frame);
    // No step follows this one, so only its own flag changes and 15 remain.
    doubleClick(step(gui, 15).prgWdg->widget);
    QCOMPARE(enabledCount(gui), 15);
    QVERIFY(!step(gui, 15).enable);
}

void TstSeqsNavigation::reEnabledStepStartsAtProgramOne()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 2);
    step(gui, 2).prgWdg->updateVar->set(QStringLiteral("12"));
    doubleClick(step(gui, 2).prgWdg->widget);
    QCOMPARE(programText(gui, 2), QStringLiteral("0"));
    doubleClick(step(gui, 2).prgWdg->widget);
    // The 12 is not remembered: the first double click sets the program to 0, the second to 1.
    QCOMPARE(programText(gui, 2), QStringLiteral("1"));
}

void TstSeqsNavigation::doubleClickOnCaptionDoesNothing()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 3);
    // Step 5 could be enabled and step 3 disabled, so a caption that reacted would change the
    // count to 5 after the first double click and to 2 after the second.
    doubleClick(step(gui, 4).prgWdg->Label);
    doubleClick(step(gui, 2).prgWdg->Label);
    QCOMPARE(enabledCount(gui), 4);
}

void TstSeqsNavigation::recordWaitsForStore()
{
    seqs_SeqsGui &gui = *gui_;
    goTo(gui, 3);
    const auto before = seqs_Sequences;
    doubleClick(step(gui, 1).prgWdg->widget);
    // The double click has switched off steps 2 to 16 in the editor, but the record is unchanged
    // until the save button stores it.
    QVERIFY(seqs_Sequences == before);
    click(gui.btnSave);
    for (int j = 1; j < 16; ++j) {
        QVERIFY(!seqs_Sequences[3].enable[j]);
        QCOMPARE(seqs_Sequences[3].prgSeqs[j], 0);
    }
}

QTEST_MAIN(TstSeqsNavigation)
#include "tst_seqs_navigation.moc"
