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

// Torques by index, as combined values.
using TorqueSet = std::vector<std::pair<int, std::int64_t>>;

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
    void torquesOnTheirLinksStay_data();
    void torquesOnTheirLinksStay();
    void clampToALinkedTorqueStoresItExactly_data();
    void clampToALinkedTorqueStoresItExactly();
    void invalidTorqueGoesBackToTheDefaultInTheUnitShown_data();
    void invalidTorqueGoesBackToTheDefaultInTheUnitShown();
    void clampsInAChainStoreEachEndExactly_data();
    void clampsInAChainStoreEachEndExactly();
    void textsThatAreNoFiniteNumber_data();
    void textsThatAreNoFiniteNumber();
    void anglesOnCrossedLimits_data();
    void anglesOnCrossedLimits();

private:
    // Program 1 with the given torques (by index) under torque or angle control, shown.
    void showTorques(int unit, bool angleControl, const TorqueSet &torques);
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
        // As the general settings change the unit: the shown program stored in the unit it
        // shows, then shown again in the new one.
        QVERIFY(e_->gui->SaveCurrent());
        progs_TorqueLimitInd = unit;
        e_->gui->loadFieldsFrom(progs_Programs[std::size_t(e_->gui->programSelected - 1)]);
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

namespace {

const int kTorques[] = {0, 1, 2, 6, 9, 35, 55, 56};

QString unitName(int unit)
{
    return QStringList{"Nm", "kgf.cm", "lbf.in", "ozf.in"}.at(unit);
}


// Each torque one step from the torque it is bound to: under torque control the target 1 cNm
// above the minimum and below the maximum, start-at and downshift 1 cNm below the target, the
// running-torque limits 2 cNm apart; under angle control minimum and maximum 2 cNm apart and
// start-at and downshift 1 cNm below the maximum.
TorqueSet onTorqueLinks(std::int64_t fraction)
{
    const auto t = [fraction](std::int64_t whole) { return combined(whole, fraction); };
    return {{0, t(433)}, {2, t(432)}, {1, t(434)}, {6, t(432)}, {9, t(432)}, {55, t(100)}, {56, t(102)}};
}

TorqueSet onAngleLinks(std::int64_t fraction)
{
    const auto t = [fraction](std::int64_t whole) { return combined(whole, fraction); };
    return {{2, t(300)}, {1, t(302)}, {0, t(301)}, {6, t(301)}, {9, t(301)}, {55, t(0)}, {56, t(2)}};
}

} // namespace

Q_DECLARE_METATYPE(TorqueSet)
Q_DECLARE_METATYPE(UtilityValue)

void TstProgGuiExactness::showTorques(int unit, bool angleControl, const TorqueSet &torques)
{
    progs_ProgData &p = progs_Programs[0];
    p.valuesArray[std::size_t(TaControl)] = std::int64_t(angleControl ? 1 : 0);
    for (const auto &[k, v] : torques)
        p.valuesArray[std::size_t(k)] = v;
    progs_TorqueLimitInd = unit;
    e_->gui->setPrgLimits();
    showFirst();
}

void TstProgGuiExactness::torquesOnTheirLinksStay_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("angleControl");
    QTest::addColumn<TorqueSet>("torques");
    for (int unit = 0; unit < 4; ++unit) {
        const QString u = unitName(unit);
        QTest::addRow("%s, torque control", qPrintable(u)) << unit << false << onTorqueLinks(0);
        QTest::addRow("%s, torque control, half cNm", qPrintable(u)) << unit << false << onTorqueLinks(5000);
        QTest::addRow("%s, angle control", qPrintable(u)) << unit << true << onAngleLinks(0);
        QTest::addRow("%s, angle control, half cNm", qPrintable(u)) << unit << true << onAngleLinks(5000);
        // The maximum with a fraction no unit shows, the target one step above the minimum.
        QTest::addRow("%s, target above the minimum", qPrintable(u))
            << unit << false << TorqueSet{{0, 433}, {2, 432}, {1, combined(558, 7497)}};
    }
}

void TstProgGuiExactness::torquesOnTheirLinksStay()
{
    // The download evaluates every field of the program it shows; the rounding of the unit
    // shown must move no torque that lies within its links in cNm.
    QFETCH(int, unit);
    QFETCH(bool, angleControl);
    QFETCH(TorqueSet, torques);
    showTorques(unit, angleControl, torques);
    const auto before = progs_Programs[0].valuesArray;
    QStringList shown;
    for (int k : kTorques)
        shown << e_->text(progsdict_Dictionaries[std::size_t(k)]);
    for (vgui_GuiElement *f : e_->gui->progsParamsWdg)
        f->entryEval();
    QStringList evaluated;
    for (int k : kTorques)
        evaluated << e_->text(progsdict_Dictionaries[std::size_t(k)]);
    QCOMPARE(evaluated, shown);
    QVERIFY(e_->gui->SaveCurrent());
    for (int k : kTorques)
        QVERIFY2(same(progs_Programs[0].valuesArray[std::size_t(k)], before[std::size_t(k)]),
                 qPrintable(QString("torque %1: %2").arg(k).arg(differences(before, progs_Programs[0].valuesArray))));
    QVERIFY(e_->takeBoxes().isEmpty());
}

void TstProgGuiExactness::clampToALinkedTorqueStoresItExactly_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("angleControl");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");      // empty: the decrement arrow pressed instead
    QTest::addColumn<qint64>("stored");
    const auto whole = [](qint64 v) { return v; };
    for (int unit = 0; unit < 4; ++unit) {
        const QString u = unitName(unit);
        // Torque control, minimum 432, target 433, maximum 434 (all cNm).
        QTest::addRow("%s, target typed below the minimum", qPrintable(u)) << unit << false << 0 << "0.0" << whole(433);
        QTest::addRow("%s, target typed above the maximum", qPrintable(u)) << unit << false << 0 << "9999.0" << whole(433);
        QTest::addRow("%s, target's arrow at the minimum", qPrintable(u)) << unit << false << 0 << "" << whole(433);
        QTest::addRow("%s, minimum typed above the target", qPrintable(u)) << unit << false << 2 << "9999.0" << whole(432);
        QTest::addRow("%s, maximum typed below the target", qPrintable(u)) << unit << false << 1 << "0.0" << whole(434);
        QTest::addRow("%s, downshift typed above the target", qPrintable(u)) << unit << false << 9 << "9999.0" << whole(432);
        QTest::addRow("%s, start-at typed above the target", qPrintable(u)) << unit << false << 6 << "9999.0" << whole(432);
        QTest::addRow("%s, running-torque minimum above its maximum", qPrintable(u))
            << unit << false << 55 << "9999.0" << whole(100);
        QTest::addRow("%s, running-torque maximum below its minimum", qPrintable(u))
            << unit << false << 56 << "0.0" << whole(102);
        // Angle control, minimum 300, maximum 302.
        QTest::addRow("%s, angle control, minimum above the maximum", qPrintable(u))
            << unit << true << 2 << "9999.0" << whole(300);
        QTest::addRow("%s, angle control, maximum's arrow at the minimum", qPrintable(u))
            << unit << true << 1 << "" << whole(302);
    }
}

void TstProgGuiExactness::clampToALinkedTorqueStoresItExactly()
{
    // Where the field is clamped to a torque taken from another one, the record gets that
    // torque exactly in cNm, not what its rounded text reads back as.
    QFETCH(int, unit);
    QFETCH(bool, angleControl);
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(qint64, stored);
    TorqueSet torques = angleControl ? onAngleLinks(0) : onTorqueLinks(0);
    // The field starts away from the end it is clamped to.
    for (auto &[k, v] : torques)
        if (k == index)
            v = 150;
    showTorques(unit, angleControl, torques);
    vgui_GuiElement &f = *e_->gui->progsParamsWdg[std::size_t(index)];
    if (typed.isEmpty()) {
        // Onto the end by typing its shown text, then one press below it.
        f.updateVar->set(progs_TorqueText(double(stored)));
        f.entryEval();
        click(f.btnDec);
    } else {
        f.updateVar->set(typed);
        f.entryEval();
    }
    QCOMPARE(f.updateVar->get(), progs_TorqueText(double(stored)));
    QVERIFY(e_->gui->SaveCurrent());
    const UtilityValue &got = progs_Programs[0].valuesArray[std::size_t(index)];
    QVERIFY2(got == UtilityValue(std::int64_t(stored)),
             qPrintable(QString("%1 stored").arg(std::get<double>(progs_UncombineTorqueVal(got, index)))));
    QVERIFY(e_->takeBoxes().isEmpty());
}

void TstProgGuiExactness::clampsInAChainStoreEachEndExactly_data()
{
    QTest::addColumn<int>("unit");
    for (int unit = 0; unit < 4; ++unit)
        QTest::newRow(qPrintable(unitName(unit))) << unit;
}

void TstProgGuiExactness::clampsInAChainStoreEachEndExactly()
{
    // A controller's program with the minimum above the maximum: the download's evaluation
    // holds the target one above the minimum, then the maximum one above that target. Each
    // end is stored exactly, the second one too (not the target's rounded text plus one).
    QFETCH(int, unit);
    showTorques(unit, false, {{0, 1130}, {1, 300}, {2, 5501}});
    for (vgui_GuiElement *f : e_->gui->progsParamsWdg)
        f->entryEval();
    QCOMPARE(e_->text(progsdict_TorqueMaxDict), progs_TorqueText(5503));
    QVERIFY(e_->gui->SaveCurrent());
    const auto &v = progs_Programs[0].valuesArray;
    QVERIFY2(v[0] == UtilityValue(std::int64_t(5502)) && v[1] == UtilityValue(std::int64_t(5503))
                 && v[2] == UtilityValue(std::int64_t(5501)),
             qPrintable(QString("target %1, maximum %2, minimum %3")
                            .arg(std::get<double>(progs_UncombineTorqueVal(v[0], 0)))
                            .arg(std::get<double>(progs_UncombineTorqueVal(v[1], 1)))
                            .arg(std::get<double>(progs_UncombineTorqueVal(v[2], 2)))));
    QVERIFY(e_->takeBoxes().isEmpty());
}

void TstProgGuiExactness::invalidTorqueGoesBackToTheDefaultInTheUnitShown_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("shown");    // the target's default, 0.5 Nm, as the unit shows it
    QTest::newRow("Nm") << 0 << "0.5";
    QTest::newRow("kgf.cm") << 1 << "5.1";     // 50 x 0.10197 = 5.0985
    QTest::newRow("lbf.in") << 2 << "4.43";    // 50 x 0.0885074 = 4.42537
    QTest::newRow("ozf.in") << 3 << "70.81";   // 50 / 0.70615 = 70.8065
}

void TstProgGuiExactness::invalidTorqueGoesBackToTheDefaultInTheUnitShown()
{
    QFETCH(int, unit);
    QFETCH(QString, shown);
    showTorques(unit, false, {{0, 300}});
    vgui_GuiElement &target = e_->field(progsdict_TorqueTargDict);
    target.updateVar->set("abc");
    target.entryEval();
    QCOMPARE(target.updateVar->get(), shown);
    QCOMPARE(e_->takeBoxes(), QStringList{"error|Error|Invalid value!\nResetting to default value: " + shown});
    // An arrow pressed on an invalid text goes back to the same default.
    target.updateVar->set("");
    click(target.btnInc);
    QCOMPARE(target.updateVar->get(), shown);
    e_->takeBoxes();
    QVERIFY(e_->gui->SaveCurrent());
    // The record holds the default itself, 50 cNm, not its shown text read back.
    QCOMPARE(progs_Programs[0].valuesArray[0], UtilityValue(std::int64_t(50)));
}

namespace {

enum Kind { TorqueTarg = 0, SpeedTarg = 7 };

} // namespace

void TstProgGuiExactness::textsThatAreNoFiniteNumber_data()
{
    // Program 1: torque target 433 cNm between a minimum of 432 and a maximum of 558.7497 cNm
    // (its range 433 to 557.7497), ramp 1.9 (0.3 to 3.0), final speed 500 rpm.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");       // the field after its evaluation (a torque: its record's text)
    QTest::addColumn<UtilityValue>("held");   // the record after a store
    QTest::addColumn<bool>("invalid");        // the box "Invalid value!" shown
    const UtilityValue lowEnd = std::int64_t(433), highEnd = combined(557, 7497), byDefault = std::int64_t(50);
    const struct {
        const char *text;
        int side;   // -1 the lower end, +1 the upper end, 0 invalid
    } texts[] = {{"nan", 0},     {"NaN", 0},     {"-nan", 0},  {"+NAN", 0},  {"inf", 1},
                 {"-inf", -1},   {"Infinity", 1}, {"1e400", 1}, {"-1e400", -1}, {"1e308", 1},
                 {"-1e308", -1}, {"abc", 0},      {"", 0}};
    for (int unit = 0; unit < 4; ++unit) {
        for (const auto &t : texts) {
            const UtilityValue held = t.side < 0 ? lowEnd : t.side > 0 ? highEnd : byDefault;
            QTest::addRow("Torque Target, %s, \"%s\"", qPrintable(unitName(unit)), t.text)
                << unit << int(TorqueTarg) << QString(t.text) << QString() << held << (t.side == 0);
        }
    }
    for (const auto &t : texts) {
        const UtilityValue held = t.side < 0 ? UtilityValue(0.3) : t.side > 0 ? UtilityValue(3.0) : UtilityValue(0.3);
        QTest::addRow("Ramp, \"%s\"", t.text) << 3 << int(27) << QString(t.text)
                                              << (t.side > 0 ? "3.0" : "0.3") << held << (t.side == 0);
    }
    for (const auto &t : texts)   // none of them is a whole number
        QTest::addRow("Final Speed, \"%s\"", t.text) << 3 << int(SpeedTarg) << QString(t.text) << "300"
                                                     << UtilityValue(std::int64_t(300)) << true;
}

void TstProgGuiExactness::textsThatAreNoFiniteNumber()
{
    // A text that reads as no finite number either goes to the end of the range it lies beyond,
    // exactly as a finite number there does, or is invalid: the box and the default. Either
    // way the field shows a number and the store gives its record exactly that number.
    QFETCH(int, unit);
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(UtilityValue, held);
    QFETCH(bool, invalid);
    progs_ProgData &p = progs_Programs[0];
    p.valuesArray[std::size_t(RampOnOff)] = std::int64_t(1);
    p.valuesArray[std::size_t(Ramp)] = 1.9;
    p.valuesArray[std::size_t(SpeedTarg)] = std::int64_t(500);
    showTorques(unit, false, {{0, 433}, {2, 432}, {1, combined(558, 7497)}});
    e_->takeBoxes();
    if (shown.isEmpty())
        shown = *progs_ShownText(index, held);

    vgui_GuiElement &f = *e_->gui->progsParamsWdg[std::size_t(index)];
    focus(f.widget);
    f.updateVar->set(typed);
    // Leaving the field evaluates it; entering the program number stores the program.
    focus(e_->gui->progSelNum->widget);
    QCOMPARE(f.updateVar->get(), shown);
    QCOMPARE(e_->takeBoxes(), invalid ? QStringList{"error|Error|Invalid value!\nResetting to default value: " + shown}
                                      : QStringList{});
    QVERIFY2(same(p.valuesArray[std::size_t(index)], held),
             qPrintable(QString("the record holds %1").arg(progs_ShownText(index, p.valuesArray[std::size_t(index)]).value_or("?"))));

    // The file and the controller get that value: SAVE TO FILE and UPLOAD store the same way.
    QVERIFY(e_->gui->SaveCurrent());
    QVERIFY(same(p.valuesArray[std::size_t(index)], held));
    // Shown again, the program shows what the field showed.
    e_->gui->LoadNewProg();
    QCOMPARE(f.updateVar->get(), shown);
    QVERIFY(e_->takeBoxes().isEmpty());
}

QTEST_MAIN(TstProgGuiExactness)
void TstProgGuiExactness::anglesOnCrossedLimits_data()
{
    // Under angle control the maximum stays above the target and at most 30100, the minimum
    // below the target and at least 0: a target of 30100 or of 0 crosses these limits.
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("index");     // the angle worked on
    QTest::addColumn<int>("held");      // what its record holds before
    QTest::addColumn<QString>("typed"); // empty: the decrement arrow pressed instead
    QTest::addColumn<QString>("shown"); // what the field then shows and the record holds
    QTest::newRow("maximum typed below a target of 30100") << 30100 << 4 << 30100 << "0" << "30101";
    QTest::newRow("maximum typed above a target of 30100") << 30100 << 4 << 30100 << "40000" << "30100";
    QTest::newRow("minimum's arrow under a target of 0") << 0 << 5 << 5 << "" << "5";
    QTest::newRow("minimum typed under a target of 0") << 0 << 5 << 5 << "7" << "7";
}

void TstProgGuiExactness::anglesOnCrossedLimits()
{
    // The store evaluates the field still being typed into, and the focus leaving it evaluates
    // it again: the second evaluation must not take the other end, or the record would hold
    // another angle than the field shows. An arrow never shows an angle below 0.
    QFETCH(int, target);
    QFETCH(int, index);
    QFETCH(int, held);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    progs_ProgData &p = progs_Programs[0];
    p.valuesArray[std::size_t(TaControl)] = std::int64_t(1);
    p.valuesArray[3] = std::int64_t(target);
    p.valuesArray[4] = std::int64_t(30100);
    p.valuesArray[5] = std::int64_t(0);
    p.valuesArray[std::size_t(index)] = std::int64_t(held);
    e_->gui->setPrgLimits();
    showFirst();
    vgui_GuiElement &f = *e_->gui->progsParamsWdg[std::size_t(index)];
    if (typed.isEmpty()) {
        click(f.btnDec);
    } else {
        focus(f.widget);
        f.updateVar->set(typed);
        QVERIFY(e_->gui->SaveCurrent());
    }
    focus(e_->gui->progSelLbl->Label);   // done with the field: it evaluates once more
    QCOMPARE(f.updateVar->get(), shown);
    QVERIFY(e_->gui->SaveCurrent());
    QCOMPARE(p.valuesArray[std::size_t(index)], UtilityValue(std::int64_t(shown.toLongLong())));
    QVERIFY(e_->takeBoxes().isEmpty());
}

#include "tst_proggui_exactness.moc"
