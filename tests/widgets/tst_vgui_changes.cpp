// The changed mark of a field and its reference text.

#include "support_fields.h"
#include "widgets/VGui.h"

#include "core/GuiBridge.h"

#include <QEnterEvent>
#include <QTest>

#include <atomic>
#include <thread>

using namespace fieldtest;

// Checks how a field decides that its value has changed. The element keeps a reference in currVal
// and a stored mark in valChanged; getValChanged compares the text in updateVar with the
// reference. getCurrVal moves the reference to the present text and leaves a stored mark alone,
// while resetValChanged moves it and clears the mark as well. The pointer entering the widget also
// takes a new reference.
class TstVguiChanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installRecordingDialogs(); }

    void markFollowsTextSinceReference();
    void referenceStillZero_data();
    void referenceStillZero();
    void takingReferenceKeepsTheMark();
    void pointerEnteringTakesReference_data();
    void pointerEnteringTakesReference();
    void evaluationMarksBeforeCorrecting();
    void resetFromWorker();

private:
    std::shared_ptr<RecordingDialogs> dialogs_;
};

void TstVguiChanges::markFollowsTextSinceReference()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Float"));
    d.default_ = 1.5;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QVERIFY(!f.valChanged);
    f.resetValChanged();
    QVERIFY(!f.getValChanged());
    d.updateVar->set(QStringLiteral("2.5"));
    QVERIFY(f.getValChanged());
    f.getCurrVal();
    QVERIFY(!f.getValChanged());
    d.updateVar->set(QStringLiteral("2.50"));   // texts, not numbers, are compared
    QVERIFY(f.getValChanged());
}

void TstVguiChanges::referenceStillZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    QTest::newRow("the digit 0") << "0" << false;
    QTest::newRow("0.0") << "0.0" << true;
    QTest::newRow("empty") << "" << true;
}

void TstVguiChanges::referenceStillZero()
{
    QFETCH(QString, text);
    QFETCH(bool, changed);
    Host host;
    // With no content type the reference stays the number 0. It is compared through its text "0",
    // so "0.0" counts as a change although it is numerically equal.
    ParamDesc d = valueDesc(QStringLiteral("Fixed"), QString());   // keeps the number 0
    vgui_GuiElement f(host.frame, 0, 0, d);
    QCOMPARE(f.currVal, ParamValue(0));
    d.updateVar->set(text);
    QCOMPARE(f.getValChanged(), changed);
}

// Taking a reference must not lose a change already marked. Only resetValChanged clears the mark.
void TstVguiChanges::takingReferenceKeepsTheMark()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.setValChanged();
    f.getCurrVal();
    QVERIFY(f.valChanged);
}

void TstVguiChanges::pointerEnteringTakesReference_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("content");
    QTest::newRow("entry") << "Entry" << "Int";
    QTest::newRow("value between arrows") << "SelectH" << "Float";
    QTest::newRow("option label") << "SelectH" << "Values";
}

void TstVguiChanges::pointerEnteringTakesReference()
{
    QFETCH(QString, type);
    QFETCH(QString, content);
    Host host;
    ParamDesc d = valueDesc(type, content);
    vgui_GuiElement f(host.frame, 0, 0, d);
    // Written after construction, so 7 can reach currVal only through the enter event. For the
    // option label it is taken as plain text.
    d.updateVar->set(QStringLiteral("7"));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(f.widget, &enter);
    QCOMPARE(f.currVal.text(), QStringLiteral("7"));
}

void TstVguiChanges::evaluationMarksBeforeCorrecting()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.default_ = 4;
    d.maxVal = 10;
    vgui_GuiElement f(host.frame, 0, 0, d);
    // The user types a value the limits bring back to the reference: still a change.
    d.updateVar->set(QStringLiteral("4"));
    f.resetValChanged();
    // "04" evaluates to 4 and is rewritten as "4", the same text as the reference. A comparison
    // made after that correction would find no change, so the mark has to be set before it.
    d.updateVar->set(QStringLiteral("04"));
    f.entryEval();
    QCOMPARE(d.updateVar->get(), QStringLiteral("4"));
    QVERIFY(f.valChanged);
}

void TstVguiChanges::resetFromWorker()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Float"));
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.setValChanged();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        d.updateVar->set(QStringLiteral("3.5"));   // the download shows a value
        f.resetValChanged();
        done = true;
    });
    // The wait keeps processing events, so anything the worker hands to the GUI thread can run.
    // Joining at once would block that thread and could deadlock.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    worker.join();
    // Read only after join, so the worker's writes are complete and visible here.
    QVERIFY(!f.valChanged);
    QCOMPARE(f.currVal.text(), QStringLiteral("3.5"));
}

QTEST_MAIN(TstVguiChanges)
#include "tst_vgui_changes.moc"
