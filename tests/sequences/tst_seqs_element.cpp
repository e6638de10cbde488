// One sequence step on its own: the link-time field follows the link kind.

#include "support_seqs.h"

#include "core/GuiBridge.h"
#include "sequences/SeqsDict.h"
#include "sequences/gui/SeqsElementGui.h"

#include <QGridLayout>
#include <QTest>
#include <QWheelEvent>

using namespace seqtest;

namespace {

// Puts one sequence step on a host frame and checks that its link-time field and that field's
// keyboard button are enabled for the link kind "Time" and disabled for "Ok" and "Auto". The tests
// set the link variable and call check_Mode, or step the link kind with the arrows, then read
// state and relief back from the widgets. The GUI bridge is installed once before the first test,
// and a new dialog service before each one. Within a test the host is created before the step, so
// the step is destroyed first.
const QString kNormal = QStringLiteral("normal");
const QString kDisabled = QStringLiteral("disabled");

// The index i picks the matching entry from all three dictionaries. The caller keeps the frame,
// which has to exist for as long as the returned step is used.
std::unique_ptr<seqs_SeqsElementGui> makeStep(QWidget *frame, int i = 0)
{
    // This has to run before the dictionary pointers are dereferenced below.
    seqsdict_InitModule();
    return std::make_unique<seqs_SeqsElementGui>(frame, 0, 0, *seqsdict_PrgDictionaries[i],
                                                 *seqsdict_TrDictionaries[i],
                                                 *seqsdict_TimeDictionaries[i]);
}

QString timeState(seqs_SeqsElementGui &e)
{
    return stateOf(e.timeWdg->widget);
}

QString timeKeyboardState(seqs_SeqsElementGui &e)
{
    return stateOf(e.timeWdg->btnKeyboard);
}

} // namespace

class TstSeqsElement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installDialogs(); }

    void builtWithFieldsAndNoState();
    void checkModeFollowsLinkKind_data();
    void checkModeFollowsLinkKind();
    void arrowClicksKeepTimeFieldWithLinkKind_data();
    void arrowClicksKeepTimeFieldWithLinkKind();
    void stepNotInUseIgnoresArrows();
    void leftArrowLeavesKeyboardReliefToCheckMode();
    void onlyAnActualStepMovesTimeField();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

void TstSeqsElement::builtWithFieldsAndNoState()
{
    Host host;
    // Captions count from one, so index 2 gives "Prog 3" and "Link  3".
    auto e = makeStep(host.frame, 2);
    QVERIFY(e->enable);
    QCOMPARE(e->prgWdg->Label->text(), QStringLiteral("Prog 3"));
    QCOMPARE(e->trWdg->Label->text(), QStringLiteral("Link  3"));
    QVERIFY(!e->timeWdg->Label);
    QVERIFY(e->prgWdg->btnKeyboard && e->timeWdg->btnKeyboard);
    QVERIFY(!e->trWdg->btnKeyboard);
    QCOMPARE(e->prgWdg->updateVar->get(), QStringLiteral("1"));
    QCOMPARE(e->trWdg->updateVar->get(), QStringLiteral("Time"));
    QCOMPARE(e->timeWdg->updateVar->get(), QStringLiteral("0.3"));
    // The program's keyboard button keeps its cell, stuck to the west side.
    auto *grid = qobject_cast<QGridLayout *>(e->frame->layout());
    const int index = grid->indexOf(e->prgWdg->btnKeyboard);
    QVERIFY(index >= 0);
    int row, col, rs, cs;
    grid->getItemPosition(index, &row, &col, &rs, &cs);
    QCOMPARE(std::make_pair(row, col), std::make_pair(0, 3));
    // The mask drops the vertical part of the alignment, so that only the west side is checked.
    QCOMPARE(grid->itemAt(index)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    for (QWidget *w : {e->prgWdg->widget.data(), e->timeWdg->widget.data()})
        QCOMPARE(stateOf(w), kNormal);
}

void TstSeqsElement::checkModeFollowsLinkKind_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("state");
    QTest::newRow("Time") << "Time" << true << "normal";
    QTest::newRow("Ok") << "Ok" << true << "disabled";
    QTest::newRow("Auto") << "Auto" << true << "disabled";
    // The enable flag plays no part in check_Mode: with "Time" the field becomes normal even for a
    // step that is not in use.
    QTest::newRow("Time, step not in use") << "Time" << false << "normal";
}

void TstSeqsElement::checkModeFollowsLinkKind()
{
    QFETCH(QString, link);
    QFETCH(bool, enable);
    QFETCH(QString, state);
    Host host;
    auto e = makeStep(host.frame);
    e->enable = enable;
    // The relief and the 4.2 are set beforehand so that the last two checks can show that
    // check_Mode changes neither the field's look nor its text.
    tk::configure(e->timeWdg->widget, QStringLiteral("relief"), QStringLiteral("solid"));
    e->timeWdg->updateVar->set(QStringLiteral("4.2"));
    e->trWdg->updateVar->set(link);
    e->check_Mode();
    QCOMPARE(timeState(*e), state);
    QCOMPARE(timeKeyboardState(*e), state);
    // Unlike the field, the keyboard button has its relief changed along with its state: raised
    // when normal, solid when disabled.
    QCOMPARE(reliefOf(e->timeWdg->btnKeyboard),
             state == kNormal ? QStringLiteral("raised") : QStringLiteral("solid"));
    QCOMPARE(e->timeWdg->updateVar->get(), QStringLiteral("4.2"));
    QCOMPARE(reliefOf(e->timeWdg->widget), QStringLiteral("solid"));
}

void TstSeqsElement::arrowClicksKeepTimeFieldWithLinkKind_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("state");
    QTest::newRow("Ok <- : Time") << "Ok" << false << "Time" << "normal";
    QTest::newRow("Time -> : Ok") << "Time" << true << "Ok" << "disabled";
    QTest::newRow("Auto <- : Ok") << "Auto" << false << "Ok" << "disabled";
    QTest::newRow("Ok -> : Auto") << "Ok" << true << "Auto" << "disabled";
    // The kinds run Time, Ok, Auto and do not wrap round, so a left click on "Time" and a right
    // click on "Auto" leave both kind and state as they were.
    QTest::newRow("Time <- : Time") << "Time" << false << "Time" << "normal";
    QTest::newRow("Auto -> : Auto") << "Auto" << true << "Auto" << "disabled";
}

void TstSeqsElement::arrowClicksKeepTimeFieldWithLinkKind()
{
    QFETCH(QString, before);
    QFETCH(bool, right);
    QFETCH(QString, after);
    QFETCH(QString, state);
    Host host;
    host.activate();
    auto e = makeStep(host.frame);
    e->trWdg->updateVar->set(before);
    // Brings the time field in line with the starting kind. In the row from "Ok" to "Time" it is
    // therefore disabled first, and the click has to enable it again.
    e->check_Mode();
    click(right ? e->trWdg->btnInc : e->trWdg->btnDec);
    QCOMPARE(e->trWdg->updateVar->get(), after);
    QCOMPARE(timeState(*e), state);
    QCOMPARE(timeKeyboardState(*e), state);
}

void TstSeqsElement::stepNotInUseIgnoresArrows()
{
    Host host;
    host.activate();
    auto e = makeStep(host.frame);
    e->trWdg->updateVar->set(QStringLiteral("Ok"));
    e->check_Mode();
    e->enable = false;
    // Changing the enable flag here is followed by disabling the arrows by hand, so the click
    // below lands on a disabled button.
    for (QWidget *w : {static_cast<QWidget *>(e->trWdg->btnDec.data()),
                       static_cast<QWidget *>(e->trWdg->btnInc.data())})
        tk::configure(w, QStringLiteral("state"), kDisabled);
    click(e->trWdg->btnDec);
    QCOMPARE(e->trWdg->updateVar->get(), QStringLiteral("Ok"));
    QCOMPARE(timeState(*e), kDisabled);
    // Even a handler run for an enabled arrow leaves a step out of use alone.
    e->btnDec_mangeTimeWdg();
    QCOMPARE(timeState(*e), kDisabled);
}

void TstSeqsElement::leftArrowLeavesKeyboardReliefToCheckMode()
{
    Host host;
    host.activate();
    auto e = makeStep(host.frame);
    e->trWdg->updateVar->set(QStringLiteral("Ok"));
    e->check_Mode();
    QCOMPARE(reliefOf(e->timeWdg->btnKeyboard), QStringLiteral("solid"));
    click(e->trWdg->btnDec);
    QCOMPARE(timeKeyboardState(*e), kNormal);
    // The step from "Ok" to "Time" makes the button normal but leaves it solid; the relief turns
    // to raised only at the next check_Mode.
    QCOMPARE(reliefOf(e->timeWdg->btnKeyboard), QStringLiteral("solid"));
    e->check_Mode();
    QCOMPARE(reliefOf(e->timeWdg->btnKeyboard), QStringLiteral("raised"));
}

void TstSeqsElement::onlyAnActualStepMovesTimeField()
{
    Host host;
    host.activate();
    auto e = makeStep(host.frame);
    e->check_Mode();
    QWidget *inc = e->trWdg->btnInc;
    // Another mouse button, a release off the arrow, a wheel turn: no step, no change.
    QTest::mouseClick(inc, Qt::RightButton);
    // The release point lies outside the arrow, and a Qt button counts as clicked only when the
    // mouse is released over it.
    QTest::mousePress(inc, Qt::LeftButton);
    QTest::mouseRelease(inc, Qt::LeftButton, {}, QPoint(-30, -30));
    // The event is handed straight to the arrow and handled before sendEvent returns, so an object
    // on the stack is enough.
    QWheelEvent wheel(QPointF(5, 5), inc->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inc, &wheel);
    QCOMPARE(e->trWdg->updateVar->get(), QStringLiteral("Time"));
    QCOMPARE(timeState(*e), kNormal);
    // The space bar on the focused arrow steps it, and the time field follows.
    inc->setFocus();
    QTest::keyClick(inc, Qt::Key_Space);
    QCOMPARE(e->trWdg->updateVar->get(), QStringLiteral("Ok"));
    QCOMPARE(timeState(*e), kDisabled);
}

// Supplies a main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstSeqsElement)
#include "tst_seqs_element.moc"
