// Limit chaining: the ranges the torque, speed, angle and time fields accept, in each torque
// unit, under torque and angle control, with the Run Time switch on and off.

#include "support_editor.h"

#include "programs/ProgsDict.h"

#include <QTest>

using namespace editortest;

// The slots work on one fresh Editor per data row, because QtTest runs init() and cleanup() around
// every row and not once per function. Most of them put neighbouring values on screen, type an
// out-of-range number into one field and compare the text that field accepts. The expected texts
// are therefore the bounds themselves. The table rows name a field by its index in
// progsdict_Dictionaries, so reordering that table would silently point the rows at other fields.
class TstProgGuiLimits : public QObject {
    Q_OBJECT
private slots:
    void init() { e_ = std::make_unique<Editor>(); }
    void cleanup() { e_.reset(); }

    void torqueChains_data();
    void torqueChains();
    void speedsInEveryUnit_data();
    void speedsInEveryUnit();
    void angleChains_data();
    void angleChains();
    void downshiftAngleNeverBelowZero();
    void runTimeSwitchOnHoldsMaxTime();
    void runTimeSwitchOffFreesMaxTime();
    void loadedProgramWithRunTimeOnShowsMaxTime20();
    void eventWithoutArrowKindFollowsTheSwitch_data();
    void eventWithoutArrowKindFollowsTheSwitch();
    void fixedRangesOfReverseFields_data();
    void fixedRangesOfReverseFields();

private:
    // Types text into the field of d and evaluates it, as leaving the field does.
    QString typed(const ParamDesc &d, const QString &text)
    {
        // Setting the text alone does not clamp it; entryEval() does, and it rewrites the field.
        // The text must be read back afterwards, since the result is what the field shows and not
        // a return value.
        e_->set(d, text);
        e_->field(d).entryEval();
        return e_->text(d);
    }
    std::unique_ptr<Editor> e_;
};

// The chain keeps the torques apart by a step worth 0.01 Nm in the unit on show. Under torque
// control the neighbours are one step from the target: with 5.00 shown, a minimum of 6 becomes
// 5.00 - 0.01 = 4.99. Under angle control minimum and maximum are held against each other with two
// steps between them, so 9 becomes 8.00 - 0.02 = 7.98 and one value, 7.99, still fits between.
void TstProgGuiLimits::torqueChains_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("shown");   // target, max, min
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("accepted");
    const QStringList nm = {"5.00", "8.00", "1.00"};
    QTest::newRow("Nm torque: min below target") << 0 << "Torque Control" << nm << 2 << "6" << "4.99";
    QTest::newRow("Nm torque: max above target") << 0 << "Torque Control" << nm << 1 << "2" << "5.01";
    QTest::newRow("Nm torque: target under max") << 0 << "Torque Control" << nm << 0 << "9" << "7.99";
    QTest::newRow("Nm torque: target over min") << 0 << "Torque Control" << nm << 0 << "0.5" << "1.01";
    QTest::newRow("Nm angle: min below max") << 0 << "Angle Control" << nm << 2 << "9" << "7.98";
    QTest::newRow("Nm angle: max above min") << 0 << "Angle Control" << nm << 1 << "0.5" << "1.02";
    QTest::newRow("Nm angle: target under max") << 0 << "Angle Control" << nm << 0 << "9" << "7.99";
    // The outer ends do not depend on the neighbours. The top is 72 Nm, and the tops of the other
    // units are the same torque converted: 72 x 10.197 gives 734.18 kgf.cm, for example.
    QTest::newRow("Nm: max at most 72") << 0 << "Torque Control" << nm << 1 << "80" << "72.0";
    QTest::newRow("Nm: min at least 0") << 0 << "Torque Control" << nm << 2 << "-1" << "0.0";
    QTest::newRow("Nm: start-at below target") << 0 << "Torque Control" << nm << 6 << "6" << "4.99";
    QTest::newRow("Nm angle: start-at below max") << 0 << "Angle Control" << nm << 6 << "9" << "7.99";
    QTest::newRow("Nm: downshift below target") << 0 << "Torque Control" << nm << 9 << "6" << "4.99";
    QTest::newRow("Nm: reverse at most 72") << 0 << "Torque Control" << nm << 35 << "100" << "72.0";
    // The step is converted as well, and the result is rounded for display: 5.10 - 0.10197 =
    // 4.99803 shows as "5.0". In the lbf.in row 10.00 - 0.0885074 = 9.9114926 shows as "9.91".
    QTest::newRow("kgf.cm: step 0.10197") << 1 << "Torque Control" << QStringList{"5.10", "8.00", "1.00"} << 2 << "6" << "5.0";
    QTest::newRow("kgf.cm: max at most 734.18") << 1 << "Torque Control" << nm << 1 << "800" << "734.18";
    QTest::newRow("lbf.in: step 0.0885074") << 2 << "Torque Control" << QStringList{"10.00", "20.00", "1.00"} << 2 << "20" << "9.91";
    QTest::newRow("lbf.in: max at most 637.25") << 2 << "Torque Control" << nm << 1 << "700" << "637.25";
    QTest::newRow("ozf.in: step 1.4161297") << 3 << "Torque Control" << QStringList{"100.00", "200.00", "1.00"} << 2 << "200" << "98.58";
    // Two converted steps above the minimum: 1.00 + 2 x 1.4161297 = 3.8322594, shown as "3.83".
    QTest::newRow("ozf.in angle: two steps") << 3 << "Angle Control" << QStringList{"100.00", "200.00", "1.00"} << 1 << "0" << "3.83";
    QTest::newRow("ozf.in: max at most 10196.13") << 3 << "Torque Control" << nm << 1 << "20000" << "10196.13";
}

void TstProgGuiLimits::torqueChains()
{
    QFETCH(int, unit);
    QFETCH(QString, control);
    QFETCH(QStringList, shown);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, accepted);
    // Unit and control kind have to be in place before setPrgLimits(), which takes the step, the
    // top and the choice of neighbours from them. The three torques are set after it, and the
    // accepted values still follow them, so the bounds have to track what the neighbours show at
    // evaluation time and not a copy taken when the limits were set.
    progs_TorqueLimitInd = unit;
    e_->set(progsdict_TAControlDict, control);
    e_->gui->setPrgLimits(nullptr);
    e_->set(progsdict_TorqueTargDict, shown[0]);
    e_->set(progsdict_TorqueMaxDict, shown[1]);
    e_->set(progsdict_TorqueMinDict, shown[2]);
    // The fetched column is a local variable called typed and hides the helper of that name, hence
    // the explicit this->.
    QCOMPARE(this->typed(progsdict_Dictionaries[std::size_t(field)], typed), accepted);
}

void TstProgGuiLimits::speedsInEveryUnit_data()
{
    QTest::addColumn<int>("unit");
    for (int u = 0; u < 4; ++u)
        QTest::addRow("unit %d", u) << u;
}

// Speeds have one fixed range, 20 to 850, whatever the torque unit is. The three inputs probe
// below it, above it and inside it; the inside value 400 has to come back unchanged, without
// decimals added.
void TstProgGuiLimits::speedsInEveryUnit()
{
    QFETCH(int, unit);
    progs_TorqueLimitInd = unit;
    progsdict_ScrewdriverModelDict.updateVar->set("NXD-R70 ANG");   // the model changes nothing
    e_->gui->setPrgLimits(nullptr);
    for (const ParamDesc *d : {&progsdict_SpeedTargDict, &progsdict_DownshiftSpeedDict,
                               &progsdict_RevSpeedDict}) {
        QCOMPARE(typed(*d, "10"), QString("20"));
        QCOMPARE(typed(*d, "900"), QString("850"));
        QCOMPARE(typed(*d, "400"), QString("400"));
    }
}

// Angles are whole numbers, so the step of the chain is 1. Minimum, maximum and downshift angle
// stay a full step away from their neighbour (180 gives 179 or 181), while the PVT angle and the
// RT window end may equal it. Under angle control that neighbour is the target, under torque
// control it is the opposite limit: the same PVT entry stops at 180 in one case and at 30000 in
// the other.
void TstProgGuiLimits::angleChains_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("accepted");
    // Target 180, minimum 0, maximum 30000.
    QTest::newRow("angle: min below target") << "Angle Control" << 5 << "500" << "179";
    QTest::newRow("angle: max above target") << "Angle Control" << 4 << "5" << "181";
    QTest::newRow("angle: PVT angle up to target") << "Angle Control" << 33 << "500" << "180";
    QTest::newRow("angle: RT window end up to target") << "Angle Control" << 54 << "500" << "180";
    QTest::newRow("angle: downshift below target") << "Angle Control" << 10 << "500" << "179";
    QTest::newRow("torque: min below max") << "Torque Control" << 5 << "40000" << "29999";
    QTest::newRow("torque: max above min") << "Torque Control" << 4 << "0" << "1";
    QTest::newRow("torque: PVT angle up to max") << "Torque Control" << 33 << "40000" << "30000";
    QTest::newRow("torque: RT window end up to max") << "Torque Control" << 54 << "40000" << "30000";
    QTest::newRow("torque: PVT angle at least 1") << "Torque Control" << 33 << "0" << "1";
    QTest::newRow("target between min and max") << "Torque Control" << 3 << "40000" << "30000";
    // The start is held one below the window end that a fresh editor shows; the test itself sets
    // no end.
    QTest::newRow("RT window start below its end") << "Torque Control" << 53 << "1000" << "899";
}

void TstProgGuiLimits::angleChains()
{
    QFETCH(QString, control);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, accepted);
    // The control kind is set as plain text, so setPrgLimits() has to follow to apply the bounds
    // that go with it.
    e_->set(progsdict_TAControlDict, control);
    e_->gui->setPrgLimits(nullptr);
    QCOMPARE(this->typed(progsdict_Dictionaries[std::size_t(field)], typed), accepted);
}

void TstProgGuiLimits::downshiftAngleNeverBelowZero()
{
    vgui_GuiElement &f = e_->field(progsdict_DownshiftAngleDict);
    QCOMPARE(typed(progsdict_DownshiftAngleDict, "-5"), QString("0"));
    // A disabled arrow ignores clicks. Without this call the checks after the two clicks could
    // pass with no step ever tried against the bounds.
    f.enableElementWidgets();
    click(f.btnDec);
    QCOMPARE(e_->text(progsdict_DownshiftAngleDict), QString("0"));
    // The fresh editor is under torque control, so the upper bound comes from the maximum angle:
    // 30000 - 1 = 29999. Under angle control it would be 179, one below the target.
    QCOMPARE(typed(progsdict_DownshiftAngleDict, "40000"), QString("29999"));
    click(f.btnInc);
    QCOMPARE(e_->text(progsdict_DownshiftAngleDict), QString("29999"));
}

// With the switch on, the Max Time range shrinks to the single value 20, and the other times are
// measured against Run Time instead. The rule itself writes "20", while evaluating a typed entry
// formats it as "20.0"; the two spellings in the checks are both intended.
void TstProgGuiLimits::runTimeSwitchOnHoldsMaxTime()
{
    vgui_GuiElement &sw = e_->field(progsdict_RunTimeOnOffDict);
    for (int press = 0; press < 2; ++press) {   // also when it already shows "On"
        // Putting 12.5 back before each press shows that the second press writes 20 again even
        // though the switch does not change.
        e_->set(progsdict_MaxTimeDict, "12.5");
        click(sw.btnInc);
        QCOMPARE(e_->text(progsdict_RunTimeOnOffDict), QString("On"));
        QCOMPARE(e_->text(progsdict_MaxTimeDict), QString("20"));
        QVERIFY(e_->enabled(progsdict_RunTimeDict));
    }
    QCOMPARE(typed(progsdict_MaxTimeDict, "5"), QString("20.0"));
    e_->set(progsdict_RunTimeDict, "5.0");
    // With Run Time at 5.0 the minimum stays 0.1 below it, giving 4.9, while the prevailing time
    // may be equal to it.
    QCOMPARE(typed(progsdict_MinTimeDict, "6"), QString("4.9"));
    QCOMPARE(typed(progsdict_PreValTimeDict, "9"), QString("5.0"));
}

// Switching off clears and disables Run Time, and Max Time becomes the value the others depend on.
// Minimum and maximum then keep 0.2 between them: a minimum of 1.0 lifts a typed 0.5 to 1.2.
void TstProgGuiLimits::runTimeSwitchOffFreesMaxTime()
{
    vgui_GuiElement &sw = e_->field(progsdict_RunTimeOnOffDict);
    click(sw.btnInc);
    e_->set(progsdict_RunTimeDict, "3.0");
    click(sw.btnDec);
    QCOMPARE(e_->text(progsdict_RunTimeOnOffDict), QString("Off"));
    QCOMPARE(e_->text(progsdict_RunTimeDict), QString("0.0"));
    QVERIFY(!e_->enabled(progsdict_RunTimeDict));
    e_->set(progsdict_MinTimeDict, "1.0");
    QCOMPARE(typed(progsdict_MaxTimeDict, "0.5"), QString("1.2"));
    QCOMPARE(typed(progsdict_MaxTimeDict, "25"), QString("20.0"));
    // This in-range entry also sets up the next two checks, which count from it: 7.5 - 0.2 = 7.3
    // for the minimum and 7.5 - 0.1 = 7.4 for the prevailing time.
    QCOMPARE(typed(progsdict_MaxTimeDict, "7.5"), QString("7.5"));
    QCOMPARE(typed(progsdict_MinTimeDict, "9"), QString("7.3"));
    QCOMPARE(typed(progsdict_PreValTimeDict, "9"), QString("7.4"));
}

void TstProgGuiLimits::loadedProgramWithRunTimeOnShowsMaxTime20()
{
    // Index 1 is program 2, slot 15 its Run Time switch and slot 30 its Max Time. The cast picks
    // the integer alternative of the stored variant. The record holds 12.5, yet loading has to
    // show 20 because its switch is on.
    progs_Programs[1].valuesArray[15] = std::int64_t(1);
    progs_Programs[1].valuesArray[30] = 12.5;
    e_->set(progsdict_selectProgDict, "2");
    e_->gui->LoadNewProg();
    QCOMPARE(e_->text(progsdict_MaxTimeDict), QString("20"));
}

// Both names count as carrying no arrow kind: one has no underscore, and in the other the
// underscore comes first, with no field name before it. The "btnInc" in the second must not be
// taken for an up arrow.
void TstProgGuiLimits::eventWithoutArrowKindFollowsTheSwitch_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no underscore") << "runTimeOnOff";
    QTest::newRow("underscore first") << "_btnInc";
}

void TstProgGuiLimits::eventWithoutArrowKindFollowsTheSwitch()
{
    QFETCH(QString, name);
    // Setting the text does not run the rule, so Max Time can be given 3.0 beside a switch that
    // reads "On". The 20 checked below therefore comes from setPrgLimits() reading the switch.
    e_->set(progsdict_RunTimeOnOffDict, "On");
    e_->set(progsdict_MaxTimeDict, "3.0");
    NamedEvent ev(name);
    e_->gui->setPrgLimits(&ev.event);
    QCOMPARE(e_->text(progsdict_MaxTimeDict), QString("20"));

    // An arrow kind other than the two leaves the Run Time block alone.
    e_->set(progsdict_MaxTimeDict, "3.0");
    NamedEvent other("runTimeOnOff_btnOther");
    e_->gui->setPrgLimits(&other.event);
    QCOMPARE(e_->text(progsdict_MaxTimeDict), QString("3.0"));
}

// These ranges depend neither on a neighbour nor on the unit. The delays start at 0.3 and not at
// 0.1 like the times, and the angles start at 1, so a typed 0 is raised in all rows.
void TstProgGuiLimits::fixedRangesOfReverseFields_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::newRow("pre-tight time") << 37 << "0.1" << "10.0";
    QTest::newRow("pre-tight angle") << 38 << "1" << "30000";
    QTest::newRow("pre-tight delay") << 39 << "0.3" << "10.0";
    QTest::newRow("auto-rev time") << 41 << "0.1" << "10.0";
    QTest::newRow("auto-rev angle") << 42 << "1" << "30000";
    QTest::newRow("auto-rev delay") << 43 << "0.3" << "10.0";
    QTest::newRow("ramp") << 27 << "0.3" << "3.0";
}

void TstProgGuiLimits::fixedRangesOfReverseFields()
{
    QFETCH(int, field);
    QFETCH(QString, low);
    QFETCH(QString, high);
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(field)];
    QCOMPARE(typed(d, "0"), low);
    // 99999 lies above the largest top in the table, 30000, so one input serves for all the
    // fields.
    QCOMPARE(typed(d, "99999"), high);
}

// QTEST_MAIN supplies the application object that the widgets need before any of them is built.
// The .moc include has to stay after the class, since a Q_OBJECT class declared in a .cpp file
// gets its meta-object code that way.
QTEST_MAIN(TstProgGuiLimits)
#include "tst_proggui_limits.moc"
