// Browsing the programs in the editor changes no stored value the user did not edit, in any
// torque unit: only the changes the editor's rules make to what it shows are stored, and
// browsing again changes nothing more.

#include "support_editor.h"
#include "support_randomrecords.h"

#include "programs/ProgsDict.h"

#include <QRandomGenerator>
#include <QTest>

using namespace editortest;
using namespace recordstest;

namespace {

enum Slot { TaControl = 11, RampOnOff = 14, RunTimeOnOff = 15, MinTimeOnOff = 16, MaxTimeOnOff = 17,
            Ramp = 27, RunTime = 28, MinTime = 29, MaxTime = 30, PreValTime = 32, PreValAngle = 33,
            RunningTorqueMode = 50 };

// The slots the editor's rules and the stored-program checks may change on the first showing
// of a program:
// - a switch at "Off" resets its value: ramp 0.3, run time 0, minimum time 0, maximum time 20;
// - Run Time "On" sets the maximum time to 20;
// - angle control turns the running-torque mode off;
// - the checks bring the ramp, the times, the PVT time and the PVT angle inside their bounds.
const std::vector<int> kMandated = {Ramp, RunTime, MinTime, MaxTime, PreValTime, PreValAngle,
                                    RunningTorqueMode};

double number(const UtilityValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return double(*i);
    return std::get<double>(v);
}

} // namespace

class TstProgGuiExactness : public QObject {
    Q_OBJECT
private slots:
    void init() { e_ = std::make_unique<Editor>(); }
    void cleanup() { e_.reset(); }

    void browsingChangesOnlyWhatTheRulesMandate();
    void arrowsChangeNothingMore_data();
    void arrowsChangeNothingMore();

private:
    // Shows program n as typing its number and pressing Return does: entering the number field
    // stores the program shown.
    void show(int n);
    // Every program from first to last and back, then the one shown stored.
    void browseAll();
    void showFirst();

    std::unique_ptr<Editor> e_;
};

void TstProgGuiExactness::showFirst()
{
    // The fields still show what the editor was built with: nothing to store yet.
    progs_CurrentProgramUpdVar->set(QStringLiteral("1"));
    e_->gui->LoadNewProg();
}

void TstProgGuiExactness::show(int n)
{
    e_->gui->GetCurrentProg();
    progs_CurrentProgramUpdVar->set(QString::number(n));
    e_->gui->LoadNewProg();
}

void TstProgGuiExactness::browseAll()
{
    for (int n = 1; n <= progs_ProgramsNum; ++n)
        show(n);
    for (int n = progs_ProgramsNum - 1; n >= 1; --n)
        show(n);
    QVERIFY(e_->gui->SaveCurrent());
}

void TstProgGuiExactness::browsingChangesOnlyWhatTheRulesMandate()
{
    QRandomGenerator rng(4106);
    for (auto &p : progs_Programs)
        p.valuesArray = randomRecord(rng);
    const auto read = snapshot();
    progs_TorqueLimitInd = 1;
    e_->gui->setPrgLimits();
    showFirst();
    browseAll();
    const auto first = snapshot();
    for (int i = 0; i < progs_ProgramsNum; ++i) {
        const auto &before = read[std::size_t(i)];
        const auto &after = first[std::size_t(i)];
        for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k) {
            if (std::find(kMandated.begin(), kMandated.end(), k) != kMandated.end())
                continue;
            QVERIFY2(same(before[std::size_t(k)], after[std::size_t(k)]),
                     qPrintable(QString("program %1: %2").arg(i + 1).arg(differences(before, after))));
        }
        const auto is = [&](int slot, std::int64_t v) { return after[std::size_t(slot)] == UtilityValue(v); };
        const QString where = QString("program %1").arg(i + 1);
        if (is(RampOnOff, 0))
            QVERIFY2(number(after[Ramp]) == 0.3, qPrintable(where));
        if (is(RunTimeOnOff, 0))
            QVERIFY2(number(after[RunTime]) == 0, qPrintable(where));
        else
            QVERIFY2(number(after[MaxTime]) == 20, qPrintable(where));
        if (is(MinTimeOnOff, 0))
            QVERIFY2(number(after[MinTime]) == 0, qPrintable(where));
        if (is(MaxTimeOnOff, 0))
            QVERIFY2(number(after[MaxTime]) == 20, qPrintable(where));
        if (is(TaControl, 1))
            QVERIFY2(is(RunningTorqueMode, 0), qPrintable(where));
    }

    // Browsing again, in every unit, changes nothing more.
    for (int unit : {0, 1, 2, 3}) {
        progs_TorqueLimitInd = unit;
        e_->gui->setPrgLimits();
        show(1);
        browseAll();
        const auto again = snapshot();
        for (int i = 0; i < progs_ProgramsNum; ++i)
            QVERIFY2(differences(first[std::size_t(i)], again[std::size_t(i)]).isEmpty(),
                     qPrintable(QString("unit %1, program %2: %3")
                                    .arg(unit)
                                    .arg(i + 1)
                                    .arg(differences(first[std::size_t(i)], again[std::size_t(i)]))));
    }
    QVERIFY(e_->takeBoxes().isEmpty());
}

void TstProgGuiExactness::arrowsChangeNothingMore_data()
{
    QTest::addColumn<int>("unit");
    QTest::newRow("Nm") << 0;
    QTest::newRow("kgf.cm") << 1;
    QTest::newRow("lbf.in") << 2;
    QTest::newRow("ozf.in") << 3;
}

void TstProgGuiExactness::arrowsChangeNothingMore()
{
    // Records the editor has shown once; then the selector's arrows up through ten programs and
    // back, with the torques of the issue: fractions the unit cannot show, whole values.
    QFETCH(int, unit);
    QRandomGenerator rng(quint32(50 + unit));
    for (auto &p : progs_Programs)
        p.valuesArray = randomRecord(rng);
    progs_Programs[0].valuesArray[0] = std::int64_t(433);
    progs_Programs[0].valuesArray[1] = std::int64_t(7200);
    progs_Programs[1].valuesArray[0] = std::int64_t(50);
    progs_Programs[2].valuesArray[0] = std::int64_t(100);
    progs_Programs[2].valuesArray[1] = std::int64_t(300);
    progs_Programs[3].valuesArray[1] = combined(7188, 6731);
    progs_Programs[3].valuesArray[2] = combined(1, 6141);
    progs_TorqueLimitInd = unit;
    e_->gui->setPrgLimits();
    showFirst();
    browseAll();
    const auto shownOnce = snapshot();

    show(1);
    for (int n = 1; n < 10; ++n)
        click(e_->gui->progSelNum->btnInc);
    QCOMPARE(e_->selector(), QString("10"));
    for (int n = 10; n > 1; --n)
        click(e_->gui->progSelNum->btnDec);
    QCOMPARE(e_->selector(), QString("1"));
    QVERIFY(e_->gui->SaveCurrent());
    const auto after = snapshot();
    for (int i = 0; i < progs_ProgramsNum; ++i)
        QVERIFY2(differences(shownOnce[std::size_t(i)], after[std::size_t(i)]).isEmpty(),
                 qPrintable(QString("program %1: %2").arg(i + 1).arg(differences(shownOnce[std::size_t(i)], after[std::size_t(i)]))));
    QVERIFY(after[0][0] == UtilityValue(std::int64_t(433)));
    QVERIFY(after[0][1] == UtilityValue(std::int64_t(7200)));
    QVERIFY(after[2][1] == UtilityValue(std::int64_t(300)));
    QVERIFY(after[3][1] == UtilityValue(combined(7188, 6731)));
}

QTEST_MAIN(TstProgGuiExactness)
#include "tst_proggui_exactness.moc"
