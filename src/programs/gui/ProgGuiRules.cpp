// The program editor's rules: limit chaining, unit captions, switch, control and mode rules,
// and the stored-program checks with the bounds the fields hold.

#include "programs/gui/ProgGui.h"

#include "core/Guarded.h"
#include "programs/ProgsDict.h"
#include "programs/gui/ProgGuiSupport.h"

namespace progs {

// Splits the name of the event's widget at its underscores into the field and the arrow:
// "rampOnOff_btnInc" gives field "rampOnOff" and arrow "btnInc", and anything after a second
// underscore is dropped. A name with no underscore, or one that starts with it, comes back whole
// with no arrow, as does the empty name of an event without a widget. The rule handlers compare
// both parts with fixed texts, so renaming a widget silently detaches its rule.
Caller callerOf(const tk::Event &event)
{
    const QString name = event.widget ? event.widget->objectName() : QString();
    const qsizetype first = name.indexOf(QLatin1Char('_'));
    if (first <= 0)
        return {name, std::nullopt};
    const QString rest = name.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('_'));
    return {name.left(first), second < 0 ? rest : rest.left(second)};
}

} // namespace progs

namespace {

// Matched against the second part of a widget's object name. Btn Dec steps a field to the option
// before, btnInc to the option after.
const QString kBtnDec = QStringLiteral("btnDec");
const QString kBtnInc = QStringLiteral("btnInc");
const QString kOn = QStringLiteral("On");
const QString kOff = QStringLiteral("Off");
// These two are both compared with the control field's text and written into it, so they must stay
// identical to the field's own option texts.
const QString kTorqueControl = QStringLiteral("Torque Control");
const QString kAngleControl = QStringLiteral("Angle Control");

// A field without a variable reads as an empty text, which equals none of the option names: a
// switch then counts as not On, and a control or mode matches no case.
QString shownText(const vgui_GuiElement &f)
{
    return f.updateVar ? f.updateVar->get() : QString();
}

// One side of a field's range: a link to another field plus an offset, or a fixed value.
void lowerLink(vgui_GuiElement &f, const vgui_GuiElement &bound, std::optional<ParamValue> step = {})
{
    // The variable itself is shared, not its present value, so the bound moves along when the
    // other field changes. Without a step the field keeps the offset it already has, either its
    // descriptor's or one left by an earlier call.
    f.minUpdateVar = bound.updateVar;
    if (step)
        f.lowerLimitStep = *step;
}

void upperLink(vgui_GuiElement &f, const vgui_GuiElement &bound, std::optional<ParamValue> step = {})
{
    f.maxUpdateVar = bound.updateVar;
    if (step)
        f.upperLimitStep = *step;
}

void lowerFixed(vgui_GuiElement &f, const ParamValue &v)
{
    // The link is dropped as well as the value set, so a field that was chained under the other
    // control mode does not go on following its old partner.
    f.minUpdateVar = nullptr;
    f.minVal = v;
}

void upperFixed(vgui_GuiElement &f, const ParamValue &v)
{
    f.maxUpdateVar = nullptr;
    f.maxVal = v;
}

// A torque step given in Nm, in the unit torques are shown in.
ParamValue torqueStep(double nm)
{
    // The result depends on the unit at the moment of the call, so steps already stored in the
    // fields are stale after a unit change until setPrgLimits runs again.
    return ParamValue(utility_conversion_FromTo(nm, UTILITY_UNIT_NM, progs_TorqueUnitCode()));
}

// A torque field's default (a number of Nm) as it shows in the unit torques are shown in.
ParamValue torqueDefault(int index)
{
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(index)];
    // At unit position 0 the descriptor's number is used as it stands, without a trip through cNm
    // that might alter it. In the other units, or when the descriptor has no default, the value is
    // worked out from the default in cNm.
    if (progs_TorqueUnitPos() == 0 && d.default_)
        return *d.default_;
    return ParamValue(progs_TorqueShownValue(progs_TorqueDefaultCNm(index), progs_TorqueUnitPos()));
}

} // namespace

// ===== limit chaining =========================================================================

void progs_ProgGui::setPrgLimits(const tk::Event *event)
{
    // Sets the ends of the ranges and, for the times, also writes the values that the Run Time
    // switch dictates. The event serves only to tell which arrow was released, and that arrow is
    // taken as the Run Time switch's without a look at the field name, so pass an event from that
    // switch alone and null in other cases.
    progs::onGuiThread([&] {
        std::optional<QString> arrow;
        if (event)
            arrow = progs::callerOf(*event).arrow;
        // Two separate flags, not one and its opposite: with any other text in the control field
        // both are false, and the links that depend on the control mode stay as they were.
        const bool torqueControl = shownText(field(progsdict_TAControlDict)) == kTorqueControl;
        const bool angleControl = shownText(field(progsdict_TAControlDict)) == kAngleControl;

        const std::size_t unit = std::size_t(progs_TorqueUnitPos());
        const ParamValue tMin = NxdNull_LimitsObj._Torques_Min.at(unit);
        const ParamValue tMax = NxdNull_LimitsObj._Torques_Max.at(unit);


        // The torques' links and fixed ends, from the one table the records' checks use; a
        // step of whole cNm shown in the unit, a fixed end as the screwdriver's limits give it
        // in the unit. The start-at value keeps its descriptor's lower end.
        for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i) {
            const auto range = progs_TorqueRangeOf(i, angleControl);
            if (!range || (!torqueControl && !angleControl))
                continue;
            vgui_GuiElement &f = *progsParamsWdg.at(std::size_t(i));
            // A linked index of 0 or more names the field that bounds this one, and a negative one
            // means a fixed end. The distance is held in cNm, hence the division by 100 before
            // torqueStep, which expects Nm.
            if (range->lower.linked >= 0)
                lowerLink(f, *progsParamsWdg.at(std::size_t(range->lower.linked)), torqueStep(range->lower.cNm / 100));
            else if (i != progsdict_StartAtValDict.index)
                lowerFixed(f, tMin);
            if (range->upper.linked >= 0)
                upperLink(f, *progsParamsWdg.at(std::size_t(range->upper.linked)), torqueStep(range->upper.cNm / 100));
            else
                upperFixed(f, tMax);
            // An invalid text goes back to the default in the unit shown, not to its number of Nm.
            f.default_ = torqueDefault(i);
        }

        // Speeds do not depend on one another or on the control mode, so the three fields share
        // the screwdriver's own speed range.
        for (const ParamDesc *d : {&progsdict_SpeedTargDict, &progsdict_DownshiftSpeedDict,
                                   &progsdict_RevSpeedDict}) {
            lowerFixed(field(*d), NxdNull_LimitsObj._SpeedMin_Rpm);
            upperFixed(field(*d), NxdNull_LimitsObj._SpeedMax_Rpm);
        }

        // Angles: only the links; their offsets and fixed ends are the descriptors'.
        auto &aTarg = field(progsdict_AngleTargDict);
        auto &aMin = field(progsdict_AngleMinDict);
        auto &aMax = field(progsdict_AngleMaxDict);
        auto &dsAngle = field(progsdict_DownshiftAngleDict);
        auto &winMin = field(progsdict_RunningTorqueWindowAngleMinDict);
        auto &winMax = field(progsdict_RunningTorqueWindowAngleMaxDict);
        lowerLink(aTarg, aMin);
        upperLink(aTarg, aMax);
        // With Torque Control the minimum and maximum bound each other directly. With Angle
        // Control the target stands between them and bounds both. For a minimum of 50, a target of
        // 90 and a maximum of 120, the minimum can rise to 120 in the first case but only to 90 in
        // the second, before the descriptors' offsets.
        if (torqueControl) {
            upperLink(aMin, aMax);
            lowerLink(aMax, aMin);
            upperLink(dsAngle, aMax);
            upperLink(winMax, aMax);
        } else if (angleControl) {
            upperLink(aMin, aTarg);
            lowerLink(aMax, aTarg);
            upperLink(dsAngle, aTarg);
            upperLink(winMax, aTarg);
        }
        // A downshift angle below 0 means nothing to the controller; with both ends set the
        // arrows clamp too.
        lowerFixed(dsAngle, ParamValue(0));
        // The two ends of the window hold each other in order in both control modes, while the
        // window's upper end was tied above to the maximum or target angle.
        upperLink(winMin, winMax);
        lowerLink(winMax, winMin);

        // Times: fixed ends, then the Run Time block, then Run Time's own links.
        auto &ramp = field(progsdict_RampDict);
        auto &minTime = field(progsdict_MinTimeDict);
        auto &maxTime = field(progsdict_MaxTimeDict);
        auto &runTime = field(progsdict_RunTimeDict);
        auto &pvtTime = field(progsdict_PreValTimeDict);
        // Only the plain values are set here. The links of the minimum, maximum and prevailing
        // times depend on the Run Time switch and are made in the block below.
        ramp.minVal = ParamValue(0.3);
        ramp.maxVal = ParamValue(3);
        minTime.minVal = ParamValue(0);
        maxTime.maxVal = ParamValue(20);
        pvtTime.minVal = ParamValue(0.1);

        // Three states: on, off, or undecided when the arrow is neither of the two known ones, in
        // which case the Run Time block is skipped. An arrow outranks the switch's text because
        // the rule runs before the arrow's own step, while the text still shows the old option.
        std::optional<bool> runTimeOn;
        if (arrow) {
            if (*arrow == kBtnDec)
                runTimeOn = false;
            else if (*arrow == kBtnInc)
                runTimeOn = true;
        } else {
            runTimeOn = shownText(field(progsdict_RunTimeOnOffDict)) == kOn;
        }
        // Run Time off: minimum and maximum time bound each other with a gap of 0.2. With a
        // maximum of 5 the minimum goes up to 4.8 and the prevailing time up to 4.9; with a
        // minimum of 2 the maximum starts at 2.2. The fixed lower value is cleared so that the
        // link alone sets that end.
        if (runTimeOn && !*runTimeOn) {
            maxTime.minUpdateVar = minTime.updateVar;
            maxTime.lowerLimitStep = ParamValue(0.2);
            maxTime.minVal = std::nullopt;
            upperLink(minTime, maxTime, ParamValue(-0.2));
            upperLink(pvtTime, maxTime, ParamValue(-0.1));
            runTime.updateVar->setDouble(0.0);
        } else if (runTimeOn) {
            // Run Time on: both ends of the maximum time become 20 and the field is set to 20, so
            // it cannot move. Run Time now takes over as the upper bound: at 6 the minimum time
            // goes up to 5.9 and the prevailing time up to 6.
            maxTime.minVal = ParamValue(20);
            maxTime.minUpdateVar = nullptr;
            maxTime.lowerLimitStep = ParamValue(0);
            upperLink(minTime, runTime, ParamValue(-0.1));
            upperLink(pvtTime, runTime, ParamValue(0));
            maxTime.updateVar->setInt(20);
        }
        // These links hold whichever way the switch stands. With Run Time on, the minimum time and
        // Run Time bound each other, and the upper end is the 20 just written.
        lowerLink(runTime, minTime);
        upperLink(runTime, maxTime);

        auto &pvtAngle = field(progsdict_PreValAngleDict);
        // The prevailing angle ends where the tightening itself does: at the maximum angle under
        // Torque Control, at the target under Angle Control.
        lowerFixed(pvtAngle, ParamValue(1));
        if (torqueControl)
            upperLink(pvtAngle, aMax);
        else if (angleControl)
            upperLink(pvtAngle, aTarg);
        // Ranges that depend on no other field, switch or control mode. The loop below also clears
        // any link these fields carry.
        const struct {
            const ParamDesc *d;
            ParamValue lo, hi;
        } fixedRanges[] = {
            {&progsdict_PreTightTimeDict, 0.1, 10},   {&progsdict_PreTightAngleDict, 1, 30000},
            {&progsdict_PreTightDelayDict, 0.3, 10},  {&progsdict_AutoRevTimeDict, 0.1, 10},
            {&progsdict_AutoRevAngleDict, 1, 30000},  {&progsdict_AutoRevDelayDict, 0.3, 10},
        };
        for (const auto &r : fixedRanges) {
            lowerFixed(field(*r.d), r.lo);
            upperFixed(field(*r.d), r.hi);
        }
    });
}

void progs_ProgGui::clampTargetsOnLmitsChange(const tk::Event *)
{
    // Bound to the minimum and maximum time arrows, whose moves leave no target to follow:
    // their own limits keep the times apart.
}

// ===== unit captions and switch rules =========================================================

void progs_ProgGui::updateTorqueLabelsWithUnit(const tk::Event *)
{
    progs::onGuiThread([&] {
        static const char *const suffixes[] = {"[Nm]", "[kgf.cm]", "[lbf.in]", "[ozf.in]"};
        // Read once, so that the range test and the lookup work on the same index even if it
        // changes in between. An index outside 0 to 3 falls back to Nm.
        const int ind = progs_TorqueLimitInd.load();
        const QString newUnit = QString::fromLatin1(ind >= 0 && ind <= 3 ? suffixes[ind] : suffixes[0]);
        for (const ParamDesc *d : {&progsdict_TorqueTargDict, &progsdict_TorqueMaxDict,
                                   &progsdict_TorqueMinDict, &progsdict_StartAtValDict,
                                   &progsdict_RevTorqueDict, &progsdict_DownshiftTorqueDict,
                                   &progsdict_RunningTorqueMinDict, &progsdict_RunningTorqueMaxDict}) {
            vgui_GuiElement &f = field(*d);
            if (!f.labelTxtVar)
                continue;
            const QString caption = f.labelTxtVar->get();
            // Everything from the first bracket on is replaced, so repeated calls do not pile up
            // units: with index 2, "Torque [Nm]" becomes "Torque [lbf.in]". A caption without a
            // bracket is left alone.
            const qsizetype open = caption.indexOf(QLatin1Char('['));
            if (open < 0)
                continue;
            f.labelTxtVar->set(caption.left(open) + newUnit);
        }
    });
}

void progs_ProgGui::manageWdgWithOnOff(const tk::Event *event)
{
    // Without an event all the switches are applied from their shown texts. With one, only the
    // switch whose arrow was released is applied, and the arrow, not the text, tells its new
    // state.
    progs::onGuiThread([&] {
        struct Pair {
            const char *name;
            const ParamDesc *sw;
            const ParamDesc *value;
            // The value written into the field when its switch goes off. Empty means the field is
            // disabled but keeps its number, so it is still there when the switch goes back on.
            std::optional<double> reset;
        };
        // The names must equal the first part of the arrows' object names, as callerOf cuts them
        // out.
        const Pair pairs[] = {
            {"rampOnOff", &progsdict_RampOnOffDict, &progsdict_RampDict, 0.3},
            {"runTimeOnOff", &progsdict_RunTimeOnOffDict, &progsdict_RunTimeDict, 0.0},
            {"minTimeOnOff", &progsdict_MinTimeOnOffDict, &progsdict_MinTimeDict, 0.0},
            {"maxTimeOnOff", &progsdict_MaxTimeOnOffDict, &progsdict_MaxTimeDict, 20.0},
            {"autoRevDelayOnOff", &progsdict_AutoRevDelayOnOffDict, &progsdict_AutoRevDelayDict, {}},
            {"serialPrintOnOff", &progsdict_SerialPrintOnOffDict, &progsdict_SerialPrintValDict, {}},
        };
        const auto apply = [this](const Pair &p, bool on) {
            vgui_GuiElement &value = field(*p.value);
            if (on) {
                value.enableElementWidgets();
            } else {
                value.disableElementWidgets();
                if (p.reset)
                    value.updateVar->setDouble(*p.reset);
            }
        };
        // This path leaves the limits alone, so whoever shows a record has to call setPrgLimits as
        // well, or the times keep the links of the previous Run Time state.
        if (!event) {
            for (const Pair &p : pairs)
                apply(p, shownText(field(*p.sw)) == kOn);
            return;
        }
        const progs::Caller caller = progs::callerOf(*event);
        for (const Pair &p : pairs) {
            if (caller.field != QLatin1String(p.name))
                continue;
            if (caller.arrow == kBtnInc)
                apply(p, true);
            else if (caller.arrow == kBtnDec)
                apply(p, false);
            // Run Time is the one switch here that changes how other fields are chained. The event
            // is handed on because setPrgLimits must learn the new state from the arrow.
            if (p.sw == &progsdict_RunTimeOnOffDict)
                setPrgLimits(event);
            return;
        }
    });
}

void progs_ProgGui::manageWdgWithTAControl(const tk::Event *event)
{
    progs::onGuiThread([&] {
        auto &ta = field(progsdict_TAControlDict);
        auto &targ = field(progsdict_TorqueTargDict);
        auto &angle = field(progsdict_AngleTargDict);
        auto &rtMode = field(progsdict_RunningTorqueModeDict);
        // Without an event only the enabling is brought in line with the shown control, and the
        // running torque mode is set to Off for Angle Control. Limits, the stored-program check
        // and the mode rule are left to the caller, whereas the arrow path below runs them itself.
        if (!event) {
            const QString value = shownText(ta);
            if (value == kTorqueControl) {
                targ.enableElementWidgets();
                rtMode.enableElementWidgets();
                angle.disableElementWidgets();
            } else if (value == kAngleControl) {
                targ.disableElementWidgets();
                rtMode.disableElementWidgets();
                angle.enableElementWidgets();
                rtMode.updateVar->set(kOff);
            }
            return;
        }
        const progs::Caller caller = progs::callerOf(*event);
        if (caller.field != QLatin1String("taControl"))
            return;
        // The control text is written here, ahead of the arrow's own step, since setPrgLimits,
        // called next with no event, and manageWdgWithMode both read the control mode from the
        // field.
        if (caller.arrow == kBtnDec) {
            targ.enableElementWidgets();
            angle.disableElementWidgets();
            ta.updateVar->set(kTorqueControl);
            rtMode.enableElementWidgets();
        } else if (caller.arrow == kBtnInc) {
            targ.disableElementWidgets();
            angle.enableElementWidgets();
            ta.updateVar->set(kAngleControl);
            // Running torque monitoring is tied to Torque Control. Switching back enables the
            // selector again but does not restore the earlier mode: it stays at Off until another
            // one is chosen.
            rtMode.updateVar->set(kOff);
            rtMode.disableElementWidgets();
        }
        // The order matters: first the limits for the new control mode, then the fields they bear
        // on are evaluated against them, then the stored record is checked, and last the mode rule
        // enables or disables the dependent fields.
        setPrgLimits(nullptr);
        for (const ParamDesc *d : {&progsdict_TorqueMaxDict, &progsdict_TorqueMinDict,
                                   &progsdict_TorqueTargDict, &progsdict_DownshiftTorqueDict,
                                   &progsdict_StartAtValDict, &progsdict_DownshiftAngleDict}) {
            vgui_GuiElement &f = field(*d);
            runGuarded("evaluating a program field", [&f] { f.entryEval(); });
        }
        // The check counts records from 0, programSelected counts from 1.
        checkSinglePrgValuesWithLimits(programSelected - 1);
        manageWdgWithMode(nullptr);
    });
}

// ===== start-mode and mode-selector rules =====================================================

void progs_ProgGui::manageWdgWithMode(const tk::Event *event)
{
    progs::onGuiThread([&] {
        struct Selector {
            const char *name;
            const ParamDesc *mode;
            // Fields used in time modes, in angle modes, and in either kind as long as the mode is
            // not Off. For the downshift selector the first group holds the downshift torque, as
            // its options are Torque and Angle.
            std::vector<const ParamDesc *> time, angle, limit;
        };
        const Selector selectors[] = {
            {"prevalingMode", &progsdict_PrevalingModeDict, {&progsdict_PreValTimeDict},
             {&progsdict_PreValAngleDict}, {}},
            {"preTightMode", &progsdict_PreTightModeDict, {&progsdict_PreTightTimeDict},
             {&progsdict_PreTightAngleDict}, {}},
            {"autoRevMode", &progsdict_AutoRevModeDict, {&progsdict_AutoRevTimeDict},
             {&progsdict_AutoRevAngleDict}, {}},
            {"runningTorqueMode", &progsdict_RunningTorqueModeDict,
             {&progsdict_RunningTorqueWindowMinTimeDict, &progsdict_RunningTorqueWindowMaxTimeDict},
             {&progsdict_RunningTorqueWindowAngleMinDict, &progsdict_RunningTorqueWindowAngleMaxDict},
             {&progsdict_RunningTorqueMinDict, &progsdict_RunningTorqueMaxDict}},
            {"downshiftMode", &progsdict_DownshiftModeDict, {&progsdict_DownshiftTorqueDict},
             {&progsdict_DownshiftAngleDict}, {&progsdict_DownshiftSpeedDict}},
        };
        // What to do with a group: enable, disable or keep.
        enum Act { Keep, En, Dis };
        const auto act = [this](const std::vector<const ParamDesc *> &group, Act a) {
            for (const ParamDesc *d : group) {
                if (a == En)
                    field(*d).enableElementWidgets();
                else if (a == Dis)
                    field(*d).disableElementWidgets();
            }
        };
        const auto apply = [&](const Selector &s, Act time, Act angle, Act limit) {
            act(s.time, time);
            act(s.angle, angle);
            act(s.limit, limit);
        };
        const bool angleControl = shownText(field(progsdict_TAControlDict)) == kAngleControl;

        if (!event) {
            for (const Selector &s : selectors) {
                // Angle is looked for first, so an option text that holds both "Angle" and
                // "Torque" counts as an angle mode. A text that fits no case leaves the fields as
                // they are.
                const QString value = shownText(field(*s.mode));
                const bool rt = s.mode == &progsdict_RunningTorqueModeDict;
                if (value == kOff || (rt && angleControl))
                    apply(s, Dis, Dis, Dis);
                else if (value.contains(QLatin1String("Angle")))
                    apply(s, Dis, En, En);
                else if (value.contains(QLatin1String("Time")) || value.contains(QLatin1String("Torque")))
                    apply(s, En, Dis, En);
            }
            return;
        }

        const progs::Caller caller = progs::callerOf(*event);
        const Selector *sel = nullptr;
        for (const Selector &s : selectors) {
            if (caller.field == QLatin1String(s.name)) {
                sel = &s;
                break;
            }
        }
        if (!sel || !caller.arrow)
            return;
        const bool inc = *caller.arrow == kBtnInc;
        const bool dec = *caller.arrow == kBtnDec;
        if (!inc && !dec)
            return;
        // This is still the option before the step, so each case below works out where the arrow
        // will lead and sets the fields for that option.
        const QString value = shownText(field(*sel->mode));
        const bool downshift = sel->mode == &progsdict_DownshiftModeDict;
        const bool rt = sel->mode == &progsdict_RunningTorqueModeDict;

        // The options do not wrap round. From Angle, btnInc leads to Off and disables both fields,
        // while btnDec leads to Time. At the ends the step goes nowhere: btnDec on Time leaves the
        // time field enabled, and btnInc on Off leaves both disabled.
        if (!downshift && !rt) {
            // "Time", "Angle", "Off": the step leads to the option after or before.
            if (value == kOff)
                apply(*sel, Dis, inc ? Dis : En, Keep);
            else if (value == QLatin1String("Angle"))
                inc ? apply(*sel, Dis, Dis, Keep) : apply(*sel, En, Dis, Keep);
            else if (value == QLatin1String("Time"))
                inc ? apply(*sel, Dis, En, Keep) : apply(*sel, En, Dis, Keep);
            return;
        }
        // Under Angle Control the running torque fields stay disabled whatever its selector's
        // arrows do.
        if (rt && angleControl)
            return;
        const auto has = [&value](const char *t) { return value.contains(QLatin1String(t)); };
        // The cases follow this order for running torque: Off, Time - Avg, Time - Peak, Angle -
        // Avg, Angle - Peak, then the same four again as Monitor options. Downshift runs Off,
        // Torque, Angle. Only steps that cross between Off, time and angle need action; Time - Avg
        // to Time - Peak, for instance, uses the same fields.
        const bool monitor = has("Monitor");
        if (value == kOff) {
            if (inc)
                apply(*sel, En, Keep, En);
        } else if (value == QLatin1String("Torque")) {
            inc ? apply(*sel, Dis, En, Keep) : apply(*sel, Dis, Dis, Dis);
        } else if (value == QLatin1String("Angle")) {
            if (dec)
                apply(*sel, En, Dis, Keep);
        } else if (has("Time - Avg")) {
            // Stepping back from the first Monitor option lands on the plain Angle - Peak, so the
            // angle fields come on; from the plain Time - Avg it lands on Off and everything is
            // disabled.
            if (dec)
                monitor ? apply(*sel, Dis, En, Keep) : apply(*sel, Dis, Dis, Dis);
        } else if (has("Time - Peak")) {
            if (inc)
                apply(*sel, Dis, En, Keep);
        } else if (has("Angle - Avg")) {
            if (dec)
                apply(*sel, En, Dis, Keep);
        } else if (has("Angle - Peak")) {
            // From the plain Angle - Peak the next option is the Monitor Time - Avg, hence the
            // time fields. The Monitor Angle - Peak is the last one, so nothing changes there.
            if (inc && !monitor)
                apply(*sel, En, Dis, Keep);
        }
    });
}

void progs_ProgGui::manageWdgWithAngleStartMode(const tk::Event *event)
{
    progs::onGuiThread([&] {
        auto &startAt = field(progsdict_StartAtValDict);
        const QString value = shownText(field(progsdict_AngleStartModeDict));
        const QString lever = QStringLiteral("Lever");
        const QString ext = QStringLiteral("Ext Input (CN3)");
        if (!event) {
            // The start-at value is of use only when the angle count starts at a threshold. Any
            // text other than these two, an unknown one included, leaves the field enabled.
            if (value == lever || value == ext)
                startAt.disableElementWidgets();
            else
                startAt.enableElementWidgets();
            return;
        }
        const progs::Caller caller = progs::callerOf(*event);
        if (!caller.arrow || caller.field != QLatin1String("angleStartMode"))
            return;
        const bool inc = *caller.arrow == kBtnInc;
        const bool dec = *caller.arrow == kBtnDec;
        // The order is Threshold, Lever, Ext Input (CN3), and the text is again the option before
        // the step. btnDec on Ext Input leads to Lever, which still needs no start-at value; only
        // btnDec on Lever gets back to Threshold and enables the field.
        if ((inc && (value == QLatin1String("Threshold") || value == lever)) || (dec && value == ext))
            startAt.disableElementWidgets();
        else if (dec && value == lever)
            startAt.enableElementWidgets();
    });
}

// ===== stored-program checks ==================================================================

void progs_ProgGui::checkSimpleValueWithLimits(int prgInd, int paramInd, double minVal, double maxVal)
{
    // The indices count from 0, so program 1 is prgInd 0, and paramInd is the field's place in the
    // record.
    progs_checkSimpleValueWithLimits(prgInd, paramInd, minVal, maxVal);
}

// Each program is checked with the bounds of its own Run Time switch: the program on show
// does not lend its switch to the others. The fixed bounds are those setPrgLimits gives the
// fields.
void progs_ProgGui::checkSinglePrgValuesWithLimits(int prgInd)
{
    progs_checkSinglePrgValuesWithLimits(prgInd);
}

void progs_ProgGui::checkAllProgramsValuesWithLimits()
{
    progs_checkAllProgramsValuesWithLimits();
}
