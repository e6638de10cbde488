// The editor's rules: On/Off switches, torque or angle control, the mode selectors, the
// angle-count start, the unit captions and the stored-program checks with the fields' bounds.

#include "support_editor.h"

#include "programs/ProgsDict.h"

#include <QTest>

using namespace editortest;

namespace {

// "E" enabled, "D" disabled, one letter per field.
QString states(const Editor &e, std::initializer_list<const ParamDesc *> fields)
{
    // The letters follow the order of the list: "DED" for three fields means that only the second
    // is enabled.
    QString s;
    for (const ParamDesc *d : fields)
        s += e.enabled(*d) ? 'E' : 'D';
    return s;
}

TkButton *arrow(const Editor &e, const ParamDesc &d, bool up)
{
    return up ? e.field(d).btnInc.data() : e.field(d).btnDec.data();
}

} // namespace

// A rule can be reached in two ways, and both are covered. A click on an arrow steps the value and
// then runs the rule, while a call with nullptr applies the rule to whatever is already shown.
// Results are read from the screen as enabled states and texts, or from progs_Programs where
// stored values are corrected.
class TstProgGuiRules : public QObject {
    Q_OBJECT
private slots:
    void init() { e_ = std::make_unique<Editor>(); }
    void cleanup() { e_.reset(); }

    void onOffArrows_data();
    void onOffArrows();
    void onlyTheRunTimeSwitchSetsLimits();
    void loadedSwitchOffShowsResetValue();
    void ruleArrowWithoutStepKeepsStateAndValue();
    void ruleArrowFromKeyboardFollowsTheStep();
    void taControlArrows();
    void taControlArrowReevaluatesAndChecksShownProgram();
    void taControlWithoutEvent();
    void modeSelectorsThreeOptions_data();
    void modeSelectorsThreeOptions();
    void modeSelectorsWithLimitGroup_data();
    void modeSelectorsWithLimitGroup();
    void runningTorqueFollowsTaControl();
    void modeRulesWithoutEvent_data();
    void modeRulesWithoutEvent();
    void angleStartMode();
    void unitCaptions_data();
    void unitCaptions();
    void storedChecksUseEachProgramsOwnSwitch_data();
    void storedChecksUseEachProgramsOwnSwitch();

private:
    std::unique_ptr<Editor> e_;
};

void TstProgGuiRules::onOffArrows_data()
{
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("after");
    QTest::newRow("max time on keeps its value") << 17 << 30 << true << "12.5" << true << "12.5";
    QTest::newRow("ramp off again writes 0.3") << 14 << 27 << false << "1.5" << false << "0.3";
    QTest::newRow("min time off writes 0.0") << 16 << 29 << false << "1.5" << false << "0.0";
    QTest::newRow("auto-rev delay off keeps its value") << 19 << 43 << false << "1.2" << false << "1.2";
    QTest::newRow("serial print off keeps its value") << 20 << 44 << false << "3" << false << "3";
    QTest::newRow("serial print on") << 20 << 44 << true << "3" << true << "3";
}

void TstProgGuiRules::onOffArrows()
{
    QFETCH(int, sw);
    QFETCH(int, value);
    QFETCH(bool, up);
    QFETCH(QString, before);
    QFETCH(bool, enabled);
    QFETCH(QString, after);
    const ParamDesc &s = progsdict_Dictionaries[std::size_t(sw)];
    const ParamDesc &v = progsdict_Dictionaries[std::size_t(value)];
    if (!up)
        click(arrow(*e_, s, true));   // switch on first
    // The value is written after the preparatory click, so switching on cannot have changed it.
    // What the field shows in the end is due to the click under test.
    e_->set(v, before);
    click(arrow(*e_, s, up));
    QCOMPARE(e_->text(s), up ? QString("On") : QString("Off"));
    QCOMPARE(e_->enabled(v), enabled);
    QCOMPARE(e_->text(v), after);
}

// Run Time going to 0.0 is the sign that the limits were set. The same down click on the ramp
// switch must leave the 3.0 alone; otherwise changing an unrelated switch would wipe a time the
// user entered.
void TstProgGuiRules::onlyTheRunTimeSwitchSetsLimits()
{
    e_->set(progsdict_RunTimeDict, "3.0");
    click(arrow(*e_, progsdict_RampOnOffDict, false));
    QCOMPARE(e_->text(progsdict_RunTimeDict), QString("3.0"));
    click(arrow(*e_, progsdict_RunTimeOnOffDict, false));
    QCOMPARE(e_->text(progsdict_RunTimeDict), QString("0.0"));
}

void TstProgGuiRules::loadedSwitchOffShowsResetValue()
{
    // Program 3 is stored with its ramp switch off and a ramp of 1.5. Loading has to apply the
    // switch rule too, so the field is disabled and shows 0.3, not the stored number.
    progs_Programs[2].valuesArray[14] = std::int64_t(0);
    progs_Programs[2].valuesArray[27] = 1.5;
    e_->set(progsdict_selectProgDict, "3");
    e_->gui->LoadNewProg();
    QVERIFY(!e_->enabled(progsdict_RampDict));
    QCOMPARE(e_->text(progsdict_RampDict), QString("0.3"));
}

// A rule must look at the value that results from the arrow, not at the arrow that was touched.
// Here the up arrow is pressed without a step, and enabling the ramp because "up means On" would
// contradict the switch, which still reads Off.
void TstProgGuiRules::ruleArrowWithoutStepKeepsStateAndValue()
{
    // Released off the arrow: no step, and the rule leaves the field as the switch says.
    releaseOff(arrow(*e_, progsdict_RampOnOffDict, true));
    QCOMPARE(e_->text(progsdict_RampOnOffDict), QString("Off"));
    QVERIFY(!e_->enabled(progsdict_RampDict));
    // A disabled arrow: the running-torque mode under angle control.
    click(arrow(*e_, progsdict_TAControlDict, true));
    click(arrow(*e_, progsdict_RunningTorqueModeDict, true));
    QCOMPARE(e_->text(progsdict_RunningTorqueModeDict), QString("Off"));
    QCOMPARE(states(*e_, {&progsdict_RunningTorqueWindowMinTimeDict, &progsdict_RunningTorqueMinDict}),
             QString("DD"));
}

// The down arrow takes this selector from Off to Angle. The rule has to run after the keyboard
// step, as it does for the mouse: run before it, it would still see Off and leave both fields
// disabled.
void TstProgGuiRules::ruleArrowFromKeyboardFollowsTheStep()
{
    TkButton *inc = arrow(*e_, progsdict_PrevalingModeDict, false);
    focus(inc);
    QTest::keyClick(inc, Qt::Key_Space);
    QCOMPARE(e_->text(progsdict_PrevalingModeDict), QString("Angle"));
    QCOMPARE(states(*e_, {&progsdict_PreValTimeDict, &progsdict_PreValAngleDict}), QString("DE"));
}

// The two targets exclude each other: angle control disables the torque target and enables the
// angle target, and torque control does the reverse. The running-torque selector is usable under
// torque control, where it comes back enabled but still at Off.
void TstProgGuiRules::taControlArrows()
{
    click(arrow(*e_, progsdict_TAControlDict, true));
    QCOMPARE(e_->text(progsdict_TAControlDict), QString("Angle Control"));
    QCOMPARE(e_->text(progsdict_RunningTorqueModeDict), QString("Off"));
    QCOMPARE(states(*e_, {&progsdict_TorqueTargDict, &progsdict_AngleTargDict,
                          &progsdict_RunningTorqueModeDict}),
             QString("DED"));
    click(arrow(*e_, progsdict_TAControlDict, false));
    QCOMPARE(e_->text(progsdict_TAControlDict), QString("Torque Control"));
    QCOMPARE(e_->text(progsdict_RunningTorqueModeDict), QString("Off"));
    QCOMPARE(states(*e_, {&progsdict_TorqueTargDict, &progsdict_AngleTargDict,
                          &progsdict_RunningTorqueModeDict}),
             QString("EDE"));
}

void TstProgGuiRules::taControlArrowReevaluatesAndChecksShownProgram()
{
    e_->set(progsdict_selectProgDict, "64");
    e_->gui->LoadNewProg();
    // Index 63 is program 64, the last one. The bad ramp is planted after the load, so the
    // correction to 0.3 seen below has to come from the arrow.
    progs_Programs[63].valuesArray[27] = 0.1;
    e_->set(progsdict_TorqueMinDict, "9");   // above the target 0.5
    // Already torque control: no state changes, the rewiring and checks still run.
    click(arrow(*e_, progsdict_TAControlDict, false));
    // The minimum is evaluated again against the shown target, 0.5 - 0.01 = 0.49, even though
    // nobody touched that field.
    QCOMPARE(e_->text(progsdict_TorqueMinDict), QString("0.49"));
    QCOMPARE(std::get<double>(progs_Programs[63].valuesArray[27]), 0.3);
    QCOMPARE(states(*e_, {&progsdict_TorqueTargDict, &progsdict_AngleTargDict}), QString("ED"));
}

// Without an event the rule goes by the text of the control field. Torque control leaves a chosen
// running-torque mode as it is, while angle control forces it to Off and disables the selector.
void TstProgGuiRules::taControlWithoutEvent()
{
    e_->set(progsdict_RunningTorqueModeDict, "Time - Avg - Monitor");
    e_->gui->manageWdgWithTAControl(nullptr);
    QCOMPARE(e_->text(progsdict_RunningTorqueModeDict), QString("Time - Avg - Monitor"));
    e_->set(progsdict_TAControlDict, "Angle Control");
    e_->gui->manageWdgWithTAControl(nullptr);
    QCOMPARE(e_->text(progsdict_RunningTorqueModeDict), QString("Off"));
    QCOMPARE(states(*e_, {&progsdict_TorqueTargDict, &progsdict_AngleTargDict,
                          &progsdict_RunningTorqueModeDict}),
             QString("DED"));
}

// These selectors run Time, Angle, Off from bottom to top, so up leads towards Off. They do not
// wrap: Off stays on up and Time stays on down. In timeAngle the first letter is the time field
// and the second the angle field.
void TstProgGuiRules::modeSelectorsThreeOptions_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("timeAngle");
    QTest::newRow("Off up stays Off") << 31 << "Off" << true << "Off" << "DD";
    QTest::newRow("Off down to Angle") << 31 << "Off" << false << "Angle" << "DE";
    QTest::newRow("Angle up to Off") << 36 << "Angle" << true << "Off" << "DD";
    QTest::newRow("Angle down to Time") << 36 << "Angle" << false << "Time" << "ED";
    QTest::newRow("Time up to Angle") << 40 << "Time" << true << "Angle" << "DE";
    QTest::newRow("Time down stays Time") << 40 << "Time" << false << "Time" << "ED";
}

void TstProgGuiRules::modeSelectorsThreeOptions()
{
    QFETCH(int, selector);
    QFETCH(QString, before);
    QFETCH(bool, up);
    QFETCH(QString, after);
    QFETCH(QString, timeAngle);
    const ParamDesc &s = progsdict_Dictionaries[std::size_t(selector)];
    e_->set(s, before);
    // Setting the text leaves the enabled states as they were. This call brings them in line with
    // the starting value, so the click begins from a consistent screen.
    e_->gui->manageWdgWithMode(nullptr);
    click(arrow(*e_, s, up));
    QCOMPARE(e_->text(s), after);
    // The time and angle fields directly follow their selector in the dictionary: selector 31
    // governs 32 and 33, for example. Inserting an entry between them would break this lookup.
    QCOMPARE(states(*e_, {&progsdict_Dictionaries[std::size_t(selector + 1)],
                          &progsdict_Dictionaries[std::size_t(selector + 2)]}),
             timeAngle);
}

// Unlike the three-option selectors, up leads away from Off here. Downshift goes Off, Torque,
// Angle. Running torque goes through the four Compensate modes first (Time - Avg, Time - Peak,
// Angle - Avg, Angle - Peak) and then through the four Monitor modes in the same order. That is
// why Angle - Peak - Compensate steps up to Time - Avg - Monitor. The third letter is E for any
// mode but Off.
void TstProgGuiRules::modeSelectorsWithLimitGroup_data()
{
    QTest::addColumn<bool>("downshift");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("timeAngleLimit");   // first field of each group
    QTest::newRow("downshift Off up") << true << "Off" << true << "Torque" << "EDE";
    QTest::newRow("downshift Off down") << true << "Off" << false << "Off" << "DDD";
    QTest::newRow("downshift Torque up") << true << "Torque" << true << "Angle" << "DEE";
    QTest::newRow("downshift Torque down") << true << "Torque" << false << "Off" << "DDD";
    QTest::newRow("downshift Angle up") << true << "Angle" << true << "Angle" << "DEE";
    QTest::newRow("downshift Angle down") << true << "Angle" << false << "Torque" << "EDE";
    QTest::newRow("RT Off up") << false << "Off" << true << "Time - Avg - Compensate" << "EDE";
    QTest::newRow("RT Time-Avg-Compensate down") << false << "Time - Avg - Compensate" << false << "Off" << "DDD";
    QTest::newRow("RT Time-Avg-Monitor down") << false << "Time - Avg - Monitor" << false << "Angle - Peak - Compensate" << "DEE";
    QTest::newRow("RT Time-Avg up") << false << "Time - Avg - Compensate" << true << "Time - Peak - Compensate" << "EDE";
    QTest::newRow("RT Time-Peak up") << false << "Time - Peak - Monitor" << true << "Angle - Avg - Monitor" << "DEE";
    QTest::newRow("RT Time-Peak down") << false << "Time - Peak - Compensate" << false << "Time - Avg - Compensate" << "EDE";
    QTest::newRow("RT Angle-Avg down") << false << "Angle - Avg - Compensate" << false << "Time - Peak - Compensate" << "EDE";
    QTest::newRow("RT Angle-Avg up") << false << "Angle - Avg - Monitor" << true << "Angle - Peak - Monitor" << "DEE";
    QTest::newRow("RT Angle-Peak-Compensate up") << false << "Angle - Peak - Compensate" << true << "Time - Avg - Monitor" << "EDE";
    QTest::newRow("RT Angle-Peak-Monitor up, last") << false << "Angle - Peak - Monitor" << true << "Angle - Peak - Monitor" << "DEE";
    QTest::newRow("RT Angle-Peak down") << false << "Angle - Peak - Monitor" << false << "Angle - Avg - Monitor" << "DEE";
}

void TstProgGuiRules::modeSelectorsWithLimitGroup()
{
    QFETCH(bool, downshift);
    QFETCH(QString, before);
    QFETCH(bool, up);
    QFETCH(QString, after);
    QFETCH(QString, timeAngleLimit);
    const ParamDesc &s = downshift ? progsdict_DownshiftModeDict : progsdict_RunningTorqueModeDict;
    e_->set(s, before);
    e_->gui->manageWdgWithMode(nullptr);
    click(arrow(*e_, s, up));
    QCOMPARE(e_->text(s), after);
    if (downshift) {
        // Downshift has no time field, so the first letter of the column stands for its torque
        // field here, and the third for its speed.
        QCOMPARE(states(*e_, {&progsdict_DownshiftTorqueDict, &progsdict_DownshiftAngleDict,
                              &progsdict_DownshiftSpeedDict}),
                 timeAngleLimit);
    } else {
        QCOMPARE(states(*e_, {&progsdict_RunningTorqueWindowMinTimeDict,
                              &progsdict_RunningTorqueWindowAngleMinDict,
                              &progsdict_RunningTorqueMinDict}),
                 timeAngleLimit);
        // The upper field of a pair has to be switched together with the lower one. Otherwise a
        // window or a limit could be edited at one end only.
        QCOMPARE(e_->enabled(progsdict_RunningTorqueWindowMaxTimeDict),
                 timeAngleLimit[0] == 'E');
        QCOMPARE(e_->enabled(progsdict_RunningTorqueMaxDict), timeAngleLimit[2] == 'E');
    }
}

void TstProgGuiRules::runningTorqueFollowsTaControl()
{
    e_->set(progsdict_RunningTorqueModeDict, "Time - Avg - Compensate");
    e_->gui->manageWdgWithMode(nullptr);
    QCOMPARE(states(*e_, {&progsdict_RunningTorqueWindowMinTimeDict, &progsdict_RunningTorqueMinDict}),
             QString("EE"));
    // Only the text changes here. The running-torque mode still reads as a Time mode and its
    // fields are still enabled, a state that a click on the control arrow would not leave behind.
    e_->set(progsdict_TAControlDict, "Angle Control");
    // An arrow event while angle control is shown changes nothing.
    NamedEvent ev("runningTorqueMode_btnInc");
    e_->gui->manageWdgWithMode(&ev.event);
    QCOMPARE(states(*e_, {&progsdict_RunningTorqueWindowMinTimeDict, &progsdict_RunningTorqueMinDict}),
             QString("EE"));
    // Without an event the rule takes the control kind into account and disables all six fields,
    // although the mode text has not been set to Off.
    e_->gui->manageWdgWithMode(nullptr);
    QCOMPARE(states(*e_, {&progsdict_RunningTorqueWindowMinTimeDict,
                          &progsdict_RunningTorqueWindowMaxTimeDict,
                          &progsdict_RunningTorqueWindowAngleMinDict,
                          &progsdict_RunningTorqueWindowAngleMaxDict,
                          &progsdict_RunningTorqueMinDict, &progsdict_RunningTorqueMaxDict}),
             QString("DDDDDD"));
}

// The dash marks a selector without a limit group. It keeps the column three characters wide and
// is removed before the comparison, so "ED-" is compared as "ED".
void TstProgGuiRules::modeRulesWithoutEvent_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("timeAngleLimit");
    QTest::newRow("PVT Time") << 31 << "Time" << "ED-";
    QTest::newRow("PVT Angle") << 31 << "Angle" << "DE-";
    QTest::newRow("pre-tight Off") << 36 << "Off" << "DD-";
    QTest::newRow("RT Time-Peak-Monitor") << 50 << "Time - Peak - Monitor" << "EDE";
    QTest::newRow("RT Angle-Avg-Compensate") << 50 << "Angle - Avg - Compensate" << "DEE";
    QTest::newRow("downshift Torque") << 13 << "Torque" << "EDE";
    QTest::newRow("downshift Angle") << 13 << "Angle" << "DEE";
    QTest::newRow("downshift Off") << 13 << "Off" << "DDD";
}

void TstProgGuiRules::modeRulesWithoutEvent()
{
    QFETCH(int, selector);
    QFETCH(QString, value);
    QFETCH(QString, timeAngleLimit);
    const ParamDesc &s = progsdict_Dictionaries[std::size_t(selector)];
    // Lists the fields to inspect for each selector, in the order of the letters. For running
    // torque these are the upper ends of the pairs. groups.at() throws for a selector missing from
    // the map, so a new data row needs an entry here as well.
    const std::map<int, std::vector<const ParamDesc *>> groups = {
        {31, {&progsdict_PreValTimeDict, &progsdict_PreValAngleDict}},
        {36, {&progsdict_PreTightTimeDict, &progsdict_PreTightAngleDict}},
        {50, {&progsdict_RunningTorqueWindowMaxTimeDict, &progsdict_RunningTorqueWindowAngleMaxDict,
              &progsdict_RunningTorqueMaxDict}},
        {13, {&progsdict_DownshiftTorqueDict, &progsdict_DownshiftAngleDict,
              &progsdict_DownshiftSpeedDict}}};
    const QStringList before = {e_->text(s)};
    e_->set(s, value);
    e_->gui->manageWdgWithMode(nullptr);
    QString got;
    for (const ParamDesc *d : groups.at(selector))
        got += e_->enabled(*d) ? 'E' : 'D';
    QCOMPARE(got, QString(timeAngleLimit).remove('-'));
    QCOMPARE(e_->text(s), value);   // no rule changes a value
}

// Threshold is the one start mode of the three that uses the Starting At value. The walk goes down
// from Ext Input over Lever to Threshold and then one step back up, which shows that the field is
// disabled again on leaving and not merely enabled on arrival.
void TstProgGuiRules::angleStartMode()
{
    progs_Programs[4].valuesArray[12] = std::int64_t(2);   // "Ext Input (CN3)"
    e_->set(progsdict_selectProgDict, "5");
    e_->gui->LoadNewProg();
    QVERIFY(!e_->enabled(progsdict_StartAtValDict));
    click(arrow(*e_, progsdict_AngleStartModeDict, false));
    QCOMPARE(e_->text(progsdict_AngleStartModeDict), QString("Lever"));
    QVERIFY(!e_->enabled(progsdict_StartAtValDict));
    click(arrow(*e_, progsdict_AngleStartModeDict, false));
    QCOMPARE(e_->text(progsdict_AngleStartModeDict), QString("Threshold"));
    QVERIFY(e_->enabled(progsdict_StartAtValDict));
    click(arrow(*e_, progsdict_AngleStartModeDict, true));
    QVERIFY(!e_->enabled(progsdict_StartAtValDict));
}

void TstProgGuiRules::unitCaptions_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("startAt");
    QTest::newRow("ozf.in") << 3 << "Torque Target [ozf.in]" << "   Starting At Value [ozf.in]";
    QTest::newRow("lbf.in") << 2 << "Torque Target [lbf.in]" << "   Starting At Value [lbf.in]";
    QTest::newRow("kgf.cm") << 1 << "Torque Target [kgf.cm]" << "   Starting At Value [kgf.cm]";
    // A unit index outside the known ones falls back to Nm.
    QTest::newRow("outside the range") << 7 << "Torque Target [Nm]" << "   Starting At Value [Nm]";
}

void TstProgGuiRules::unitCaptions()
{
    QFETCH(int, unit);
    QFETCH(QString, target);
    QFETCH(QString, startAt);
    progs_TorqueLimitInd = 3;
    // The captions are given a unit first, so that the second call has one to replace. Appending
    // instead of replacing would leave two units in the text, and the ozf.in row shows that
    // repeating the same unit is harmless too.
    e_->gui->updateTorqueLabelsWithUnit();   // any earlier unit is replaced
    progs_TorqueLimitInd = unit;
    e_->gui->updateTorqueLabelsWithUnit();
    QCOMPARE(e_->field(progsdict_TorqueTargDict).Label->text(), target);
    QCOMPARE(e_->field(progsdict_StartAtValDict).Label->text(), startAt);
    // The dictionary's own text must stay in Nm. It is shared data, and the caption is changed on
    // the label alone.
    QCOMPARE(*progsdict_TorqueTargDict.labelTxt, QString("Torque Target [Nm]"));
    // Going back to 0 checks that Nm can be restored after another unit, and it leaves the global
    // index at Nm when the test ends.
    progs_TorqueLimitInd = 0;
    e_->gui->updateTorqueLabelsWithUnit();
    QCOMPARE(e_->field(progsdict_RunningTorqueMaxDict).Label->text(), QString("   RT Torque Max [Nm]"));
}

void TstProgGuiRules::storedChecksUseEachProgramsOwnSwitch_data()
{
    QTest::addColumn<QString>("shownSwitch");
    QTest::newRow("editor shows Run Time Off") << "Off";
    QTest::newRow("editor shows Run Time On") << "On";
}

void TstProgGuiRules::storedChecksUseEachProgramsOwnSwitch()
{
    // Whatever switch the program on screen has, each stored program is checked with its own.
    QFETCH(QString, shownSwitch);
    e_->set(progsdict_RunTimeOnOffDict, shownSwitch);
    // Setting the limits now gives the editor's fields the bounds that belong to the shown switch.
    // If the stored checks borrowed those bounds, one of the two data rows would give a different
    // result.
    e_->gui->setPrgLimits();
    // Program 2, Run Time On: a minimum 0.1 below the run time is valid.
    auto &on = progs_Programs[1].valuesArray;
    on[15] = std::int64_t(1);
    on[28] = 1.0;
    on[29] = 0.9;
    on[30] = 20.0;
    // Program 3, Run Time Off: a gap of 0.1 between the times is not.
    auto &off = progs_Programs[2].valuesArray;
    // With Run Time off the two times need 0.2 between them, and 1.1 - 1.0 leaves just 0.1.
    off[15] = std::int64_t(0);
    off[28] = 1.0;
    off[29] = 1.0;
    off[30] = 1.1;
    // The argument is an index from 0, so 1 means program 2. Checking that program alone and then
    // together with all the others must both leave its 0.9 untouched.
    e_->gui->checkSinglePrgValuesWithLimits(1);
    QCOMPARE(std::get<double>(on[29]), 0.9);
    e_->gui->checkAllProgramsValuesWithLimits();
    QCOMPARE(std::get<double>(on[29]), 0.9);
    QCOMPARE(std::get<double>(on[30]), 20.0);
    // The faulty pair is reset to the full range, 0.0 to 20.0, and not moved to the nearest valid
    // times as a typed entry would be.
    QCOMPARE(std::get<double>(off[29]), 0.0);
    QCOMPARE(std::get<double>(off[30]), 20.0);
}

QTEST_MAIN(TstProgGuiRules)
#include "tst_proggui_rules.moc"
