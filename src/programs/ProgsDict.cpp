/*
 * Builds the static table of parameter descriptors for a screwdriving program, along with the
 * captions, identity fields and program selector the editor shows around it. Compact literal rows
 * are turned into full descriptors while static objects are initialised, choice lists are attached
 * by position, and named references are then bound to the table's elements. Initialisation runs
 * top to bottom within this source, so helpers and lists must stay above the objects that use
 * them. A later call to progsdict_InitModule adds the value variables, indexes, keyboard kinds and
 * widths. Lookups by model code, default text and torque index complete it.
 */
#include "core/ColourNames.h"
#include "programs/ProgsDict.h"

#include <optional>

namespace {

// Colours of the program captions (the Tk names the colour table knows).
const QString kCaptionBg = QString::fromLatin1(mervantBlue);
const QString kCaptionFg = QStringLiteral("white");

using OptP = std::optional<ParamValue>;
// Marks a limit, step or multiplier as absent, which differs from 0: angleMin has a real minimum
// of 0, while torqueTarg has no minimum.
const OptP none = std::nullopt;

// One literal line of the table, filled by position. Neighbouring fields share a type (minVal,
// maxVal and step, or span, bit and eepByteSpan), so swapping two of them here or in a row still
// compiles and silently moves values into the wrong key.
struct Row {
    const char *wdgName;
    const char *labelTxt;
    const char *wdgType;
    const char *wdgContent;
    // Not optional, so each row states a default, whose kind (text, whole number or double) is
    // fixed by how the literal is written: 0 and 0.0 are different defaults.
    ParamValue def;
    OptP minVal, maxVal, step;
    std::optional<int> decVals;
    OptP lowerLimitStep, upperLimitStep, multiplier;
    // bit is set just for rows 13 to 26 and equals the row's position minus 13, so downshiftMode
    // has bit 0 and zorb05Driver bit 13. Bit 0 is a real value, so test for presence, not for
    // non-zero.
    std::optional<int> span, bit, eepByteSpan;
};

// Keeps the texts in the order given. The result is held by shared pointer, so one list can serve
// several descriptors, and a change made through one of them shows in the others.
std::shared_ptr<QStringList> optsList(std::initializer_list<const char *> texts)
{
    auto list = std::make_shared<QStringList>();
    for (const char *t : texts)
        list->append(QString::fromUtf8(t));
    return list;
}

// Expands a row into a descriptor and adds the styling that depends on its position. The value
// variable, index, keyboard kind and label width are left for progsdict_InitModule, and the choice
// list for makeTable, so the result is not yet ready for building a field.
ParamDesc makeParam(int row, const Row &r)
{
    ParamDesc d;
    d.wdgName = QString::fromUtf8(r.wdgName);
    d.labelTxt = QString::fromUtf8(r.labelTxt);
    d.withLabel = true;
    d.bgLabel = kCaptionBg;
    d.fgLabel = kCaptionFg;
    d.wdgType = QString::fromUtf8(r.wdgType);
    d.wdgContent = QString::fromUtf8(r.wdgContent);
    d.default_ = r.def;
    d.minVal = r.minVal;
    d.maxVal = r.maxVal;
    d.step = r.step;
    d.decVals = r.decVals;
    d.lowerLimitStep = r.lowerLimitStep;
    d.upperLimitStep = r.upperLimitStep;
    d.multiplier = r.multiplier;
    d.span = r.span;
    d.bit = r.bit;
    d.eepByteSpan = r.eepByteSpan;
    // Only the first parameter goes without vertical padding. Field and label take the same value
    // so that they stay level with each other.
    const int pad = row == 0 ? 0 : 2;
    d.padYWdg = pad;
    d.padYLabel = pad;
    // The thicker border goes by position, not by widget type: rows 11 to 26 and 50 get it, while
    // 31, 36 and 40 also offer a list of choices but do not. Moving a row means revising these
    // numbers.
    if ((row >= 11 && row <= 26) || row == 50)
        d.borderWidthWdg = 2;
    return d;
}

// Builds the table in two passes: each row becomes the descriptor at the same position, then
// choice lists are attached by literal position. Inserting or moving a row therefore also affects
// the positions below, the border range in makeParam, the named references and the record order
// that other code relies on.
std::array<ParamDesc, PROGSDICT_PARAMS_NUM> makeTable()
{
    // Columns: wdgName, caption, type, content, default, minVal, maxVal, step, decVals,
    // lowerLimitStep, upperLimitStep, multiplier, span, bit, eepByteSpan.
    // A number with a point is a double, one without a whole number: limits and steps keep
    // their kind, as a field shows "850" for a whole limit and "850.0" for a double one.
    const Row rows[PROGSDICT_PARAMS_NUM] = {
        {"torqueTarg", "Torque Target [Nm]", "SelectH", "Float", 0.5, none, none, 0.1, 2, none, none, 0.01, 2, {}, 4},
        {"torqueMax", "Torque Max [Nm]", "SelectH", "Float", 1.5, none, none, 0.1, 2, 1, 0, 0.01, 2, {}, 4},
        {"torqueMin", "Torque Min [Nm]", "SelectH", "Float", 0.0, none, none, 0.1, 2, 0, -1, 0.01, 2, {}, 4},
        {"angleTarg", "Angle Target", "SelectH", "Int", 180, none, none, none, {}, 0, 0, 1, 2, {}, 4},
        {"angleMax", "Angle Max", "SelectH", "Int", 30000, none, 30100, 1, {}, 1, 0, 1, 2, {}, 4},
        {"angleMin", "Angle Min", "SelectH", "Int", 0, 0, none, 1, {}, 0, -1, 1, 2, {}, 4},
        {"startAtVal", "   Starting At Value [Nm]", "SelectH", "Float", 0.0, 0.0, none, 0.1, 2, 0, -1, 0.01, 2, {}, 4},
        {"speedTarg", "Final Speed", "SelectH", "Int", 300, none, none, none, {}, none, none, 1, 2, {}, 4},
        {"downshiftSpeed", "   Downshift Speed", "SelectH", "Int", 600, none, none, none, {}, none, none, 1, 2, {}, 4},
        {"downshiftTorque", "   Downshift Torque [Nm]", "SelectH", "Float", 0.0, none, none, 0.1, 2, 0, -0.1, 0.01, 2, {}, 4},
        {"downshiftAngle", "   Downshift Angle", "SelectH", "Int", 120, none, none, 1, {}, 1, -1, 1, 2, {}, 4},
        {"taControl", "TA Control", "SelectH", "Values", "Torque Control", none, none, none, {}, none, none, none, 1, {}, 1},
        {"angleStartMode", "Angle Count Starting At", "SelectH", "Values", "Threshold", none, none, none, {}, none, none, none, 1, {}, 1},
        {"downshiftMode", "Downshift Mode", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 0, 1},
        {"rampOnOff", "Ramp On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 1, 1},
        {"runTimeOnOff", "Run Time On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 2, 1},
        {"minTimeOnOff", "Min Time On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 3, 1},
        {"maxTimeOnOff", "Max Time On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 4, 1},
        {"preRevDelayOnOff", "Pre-Rev. Delay On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 5, 1},
        {"autoRevDelayOnOff", "   Auto-Rev Delay On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 6, 1},
        {"serialPrintOnOff", "Serial Print On/Off", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 7, 1},
        {"pressOK", "Press Ok", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 8, 1},
        {"pressEsc", "Press Esc", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 9, 1},
        {"errorLev", "Error Lever", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 2, 10, 1},
        {"defixAllow", "Defix Allow", "SelectH", "Values", "On", none, none, none, {}, none, none, none, 2, 11, 1},
        {"rotation", "Rotation", "SelectH", "Values", "Clockwise", none, none, none, {}, none, none, none, 2, 12, 1},
        {"zorb05Driver", "Zorb 05 Screwdriver", "SelectH", "Values", "Screwdriver 1", none, none, none, {}, none, none, none, 2, 13, 1},
        {"ramp", "Ramp", "SelectH", "Float", 0.3, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"runTime", "Run Time", "SelectH", "Float", 0.0, none, none, 1.0, 1, 0.1, -0.1, 0.1, 2, {}, 4},
        {"minTime", "Min Time", "SelectH", "Float", 0.0, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"maxTime", "Max Time", "SelectH", "Float", 20.0, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"prevalingMode", "Prevaling Torque (PVT)", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 1, {}, 1},
        {"preValTime", "   PVT Time", "SelectH", "Float", 0.1, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"preValAngle", "   PVT Angle", "SelectH", "Int", 1, none, none, none, {}, none, none, 1, 2, {}, 4},
        {"revSpeed", "Reverse Speed", "SelectH", "Int", 300, none, none, 1, {}, none, none, 1, 2, {}, 4},
        {"revTorque", "Reverse Torque [Nm]", "SelectH", "Float", 1.5, none, none, 0.1, 2, none, none, 0.01, 2, {}, 4},
        {"preTightMode", "Pre-Tightening Reverse", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 1, {}, 1},
        {"preTightTime", "   Pre-Tight Rev Time", "SelectH", "Float", 0.1, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"preTightAngle", "   Pre-Tight Rev Angle", "SelectH", "Int", 1, none, none, none, {}, none, none, 1, 2, {}, 4},
        {"preTightDelay", "   Pre-Tight Rev Delay", "SelectH", "Float", 0.3, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"autoRevMode", "Auto-Reverse Post-Tightening", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 1, {}, 1},
        {"autoRevTime", "   Auto-Rev Time", "SelectH", "Float", 0.1, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"autoRevAngle", "   Auto-Rev Angle", "SelectH", "Int", 1, none, none, none, {}, none, none, 1, 2, {}, 4},
        {"autoRevDelay", "   Auto-Rev Delay", "SelectH", "Float", 0.3, none, none, 1.0, 1, none, none, 0.1, 2, {}, 4},
        {"serialPrintVal", "Serial Print", "SelectH", "Values", 0, none, none, none, {}, none, none, 1, 2, {}, 1},
        {"prgBarCode", "Bar Code", "Entry", "Text", "", 0, 16, none, {}, none, none, none, 2, {}, 1},
        {"prgSocket", "VELX88/DQM880", "SelectH", "Values", "0", none, none, none, {}, none, none, none, 2, {}, 4},
        {"nrScrews", "Number of Screws", "SelectH", "Int", 1, 0, 99, none, {}, none, none, 1, 2, {}, 4},
        {"descProg", "Description", "Entry", "Text", "Program 1", 0, 30, none, {}, none, none, none, {}, {}, 1},
        {"compensation", "Compensation", "SelectH", "Float", 1.0, 0.5, 1.5, 0.001, 3, none, none, 0.001, 2, {}, 4},
        {"runningTorqueMode", "Running Torque (RT)", "SelectH", "Values", "Off", none, none, none, {}, none, none, none, 1, {}, 1},
        {"rtWindowMinTime", "   RT Window Start, Time", "SelectH", "Float", 0.0, 0, 19.8, 1.0, 3, none, none, 0.001, 1, {}, 2},
        {"rtWindowMaxTime", "   RT Window End, Time", "SelectH", "Float", 2.0, 0, 19.9, 1.0, 3, none, none, 0.001, 1, {}, 2},
        {"rtWindowAngleMin", "   RT Window Start, Angle", "SelectH", "Int", 0, 0, 29999, 1, {}, 0, -1, 1, 1, {}, 2},
        {"rtWindowAngleMax", "   RT Window End, Angle", "SelectH", "Int", 900, 1, 30000, 1, {}, 1, 0, 1, 1, {}, 2},
        {"runningTorqueMin", "   RT Torque Min [Nm]", "SelectH", "Float", 0.0, 0.0, 69.0, 0.1, 2, 0, -2, 0.01, 1, {}, 4},
        {"runningTorqueMax", "   RT Torque Max [Nm]", "SelectH", "Float", 1.0, 0.0, 70.0, 0.1, 2, 2, 0, 0.01, 1, {}, 4},
    };

    // Position is the only link between a row and its parameter. A row too many does not compile,
    // but two rows exchanged do, and each name would then reach the other's descriptor.
    std::array<ParamDesc, PROGSDICT_PARAMS_NUM> table;
    for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i)
        table[i] = makeParam(i, rows[i]);

    // This one list is shared by the eleven descriptors 14 to 24, and the next one by 31, 36 and
    // 40. To give one of them different choices, assign it a new list instead of editing the
    // shared one.
    const auto onOff = optsList({"Off", "On"});
    // "Off" stands last here, at position 2, whereas in the other lists that have it, it is at
    // position 0. Code that works with positions cannot take 0 to mean off for these three modes.
    const auto timeAngleOff = optsList({"Time", "Angle", "Off"});
    // A row's text default is spelled exactly like one of its choices, for example "Torque
    // Control" here, so rewording a choice means rewording the default in the row too.
    table[11].opts = optsList({"Torque Control", "Angle Control"});
    table[12].opts = optsList({"Threshold", "Lever", "Ext Input (CN3)"});
    table[13].opts = optsList({"Off", "Torque", "Angle"});
    // Starts after 13, whose "Off" is followed by "Torque" and "Angle", and stops before 25, whose
    // choices are directions. Row 24 shares the list although its default is "On".
    for (int i = 14; i <= 24; ++i)
        table[i].opts = onOff;
    table[25].opts = optsList({"Clockwise", "Counter-Clockwise"});
    table[26].opts = optsList({"Screwdriver 1", "Screwdriver 2"});
    table[31].opts = timeAngleOff;
    table[36].opts = timeAngleOff;
    table[40].opts = timeAngleOff;
    // The default of this row is the whole number 0 while its choices are texts; row 46 below has
    // the text "0" as its default instead.
    table[44].opts = optsList({"0", "1", "2", "3", "4", "5"});
    table[46].opts = optsList({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
    // The order is tied to the PROGSDICT_RTMODE constants: "Off" is 0 and the four compensating
    // modes are 1 to 4, for example "Angle - Avg - Compensate" at 3. The monitoring modes follow
    // at 5 to 8, so a new mode put in front of them would shift those numbers.
    table[50].opts = optsList({"Off", "Time - Avg - Compensate", "Time - Peak - Compensate",
                               "Angle - Avg - Compensate", "Angle - Peak - Compensate",
                               "Time - Avg - Monitor", "Time - Peak - Monitor",
                               "Angle - Avg - Monitor", "Angle - Peak - Monitor"});
    // The description carries its own width until the module completes the table.
    table[48].widthWdg = 20;
    return table;
}

// Makes a descriptor that is text alone, with no widget type, content or default. onlyLabel is
// what the editor tests to place the element's Label instead of its widget, so it must be set as
// well as withLabel.
ParamDesc makeCaption(const char *text, int width)
{
    ParamDesc d;
    d.onlyLabel = true;
    d.withLabel = true;
    d.labelTxt = QString::fromUtf8(text);
    d.bgLabel = kCaptionBg;
    d.fgLabel = kCaptionFg;
    d.padYLabel = 0;
    d.labelWidth = width;
    return d;
}

// Makes an identity field without a label of its own, since its caption is a separate makeCaption
// element. Nothing here makes it read-only: the editor disables the widget after creating it.
// Without buttonsBg, btnsBg keeps whatever a fresh descriptor holds.
ParamDesc makeInfo(const char *content, ParamValue def, bool buttonsBg)
{
    ParamDesc d;
    d.withLabel = false;
    d.labelTxt = QString();
    d.wdgType = QStringLiteral("Entry");
    d.wdgContent = QString::fromUtf8(content);
    d.widthWdg = 20;
    d.bgLabel = kCaptionBg;
    d.fgLabel = kCaptionFg;
    if (buttonsBg)
        d.btnsBg = kCaptionBg;
    d.default_ = std::move(def);
    return d;
}

// The range 1 to 64 is repeated in the editor's check of the typed number and in its error
// message, so the three must change together. The default of 1 agrees with the program the editor
// first shows.
ParamDesc makeSelector()
{
    ParamDesc d;
    d.withLabel = false;
    d.labelTxt = QString();
    d.wdgType = QStringLiteral("SelectH");
    d.wdgContent = QStringLiteral("Int");
    d.widthWdg = 12;
    d.minVal = 1;
    d.maxVal = 64;
    d.default_ = 1;
    d.bgLabel = kCaptionBg;
    d.fgLabel = kCaptionFg;
    d.btnsBg = kCaptionBg;
    return d;
}

} // namespace

// The order is the code, not the size: 0 is "None Connected", 4 is "NXD-Q1.5" and 10 is "NXD-R70
// ANG". Add new models at the end, since inserting one renames the codes after it. The list must
// also stay above progsdict_ScrewdriverModelDict, which copies it during static initialisation.
const QStringList progsdict_ScrewdriverModels = {
    QStringLiteral("None Connected"), QStringLiteral("NXD-R6"),      QStringLiteral("NXD-R10"),
    QStringLiteral("NXD-R15"),        QStringLiteral("NXD-Q1.5"),    QStringLiteral("NXD-R20"),
    QStringLiteral("NXD-R30 ANG"),    QStringLiteral("NXD-R35"),     QStringLiteral("NXD-R45 ANG"),
    QStringLiteral("NXD-R50"),        QStringLiteral("NXD-R70 ANG"),
};

// Not const because progsdict_InitModule completes the elements in place. Static objects in other
// sources must not read it while they are being initialised, as the order between sources is not
// fixed.
std::array<ParamDesc, PROGSDICT_PARAMS_NUM> progsdict_Dictionaries = makeTable();

// These are references, not copies, and their addresses matter: progsdict_IsValATorque derives a
// position from them and the editor compares them to recognise a parameter. Each subscript must
// name the row at that position in makeTable, because the compiler cannot notice a mismatch.
ParamDesc &progsdict_TorqueTargDict = progsdict_Dictionaries[0];
ParamDesc &progsdict_TorqueMaxDict = progsdict_Dictionaries[1];
ParamDesc &progsdict_TorqueMinDict = progsdict_Dictionaries[2];
ParamDesc &progsdict_AngleTargDict = progsdict_Dictionaries[3];
ParamDesc &progsdict_AngleMaxDict = progsdict_Dictionaries[4];
ParamDesc &progsdict_AngleMinDict = progsdict_Dictionaries[5];
ParamDesc &progsdict_StartAtValDict = progsdict_Dictionaries[6];
ParamDesc &progsdict_SpeedTargDict = progsdict_Dictionaries[7];
ParamDesc &progsdict_DownshiftSpeedDict = progsdict_Dictionaries[8];
ParamDesc &progsdict_DownshiftTorqueDict = progsdict_Dictionaries[9];
ParamDesc &progsdict_DownshiftAngleDict = progsdict_Dictionaries[10];
ParamDesc &progsdict_TAControlDict = progsdict_Dictionaries[11];
ParamDesc &progsdict_AngleStartModeDict = progsdict_Dictionaries[12];
ParamDesc &progsdict_DownshiftModeDict = progsdict_Dictionaries[13];
ParamDesc &progsdict_RampOnOffDict = progsdict_Dictionaries[14];
ParamDesc &progsdict_RunTimeOnOffDict = progsdict_Dictionaries[15];
ParamDesc &progsdict_MinTimeOnOffDict = progsdict_Dictionaries[16];
ParamDesc &progsdict_MaxTimeOnOffDict = progsdict_Dictionaries[17];
ParamDesc &progsdict_PreRevDelayOnOffDict = progsdict_Dictionaries[18];
ParamDesc &progsdict_AutoRevDelayOnOffDict = progsdict_Dictionaries[19];
ParamDesc &progsdict_SerialPrintOnOffDict = progsdict_Dictionaries[20];
ParamDesc &progsdict_PressOkDict = progsdict_Dictionaries[21];
ParamDesc &progsdict_PressEscDict = progsdict_Dictionaries[22];
ParamDesc &progsdict_ErrorLevDict = progsdict_Dictionaries[23];
ParamDesc &progsdict_DefixAllowDict = progsdict_Dictionaries[24];
ParamDesc &progsdict_RotationDict = progsdict_Dictionaries[25];
ParamDesc &progsdict_Zorb05DriverDict = progsdict_Dictionaries[26];
ParamDesc &progsdict_RampDict = progsdict_Dictionaries[27];
ParamDesc &progsdict_RunTimeDict = progsdict_Dictionaries[28];
ParamDesc &progsdict_MinTimeDict = progsdict_Dictionaries[29];
ParamDesc &progsdict_MaxTimeDict = progsdict_Dictionaries[30];
ParamDesc &progsdict_PrevalingModeDict = progsdict_Dictionaries[31];
ParamDesc &progsdict_PreValTimeDict = progsdict_Dictionaries[32];
ParamDesc &progsdict_PreValAngleDict = progsdict_Dictionaries[33];
ParamDesc &progsdict_RevSpeedDict = progsdict_Dictionaries[34];
ParamDesc &progsdict_RevTorqueDict = progsdict_Dictionaries[35];
ParamDesc &progsdict_PreTightModeDict = progsdict_Dictionaries[36];
ParamDesc &progsdict_PreTightTimeDict = progsdict_Dictionaries[37];
ParamDesc &progsdict_PreTightAngleDict = progsdict_Dictionaries[38];
ParamDesc &progsdict_PreTightDelayDict = progsdict_Dictionaries[39];
ParamDesc &progsdict_AutoRevModeDict = progsdict_Dictionaries[40];
ParamDesc &progsdict_AutoRevTimeDict = progsdict_Dictionaries[41];
ParamDesc &progsdict_AutoRevAngleDict = progsdict_Dictionaries[42];
ParamDesc &progsdict_AutoRevDelayDict = progsdict_Dictionaries[43];
ParamDesc &progsdict_SerialPrintValDict = progsdict_Dictionaries[44];
ParamDesc &progsdict_PrgBarCodeDict = progsdict_Dictionaries[45];
ParamDesc &progsdict_PrgSocketDict = progsdict_Dictionaries[46];
ParamDesc &progsdict_NrScrewsDict = progsdict_Dictionaries[47];
ParamDesc &progsdict_DescProgDict = progsdict_Dictionaries[48];
ParamDesc &progsdict_CompensationDict = progsdict_Dictionaries[49];
ParamDesc &progsdict_RunningTorqueModeDict = progsdict_Dictionaries[50];
ParamDesc &progsdict_RunningTorqueWindowMinTimeDict = progsdict_Dictionaries[51];
ParamDesc &progsdict_RunningTorqueWindowMaxTimeDict = progsdict_Dictionaries[52];
ParamDesc &progsdict_RunningTorqueWindowAngleMinDict = progsdict_Dictionaries[53];
ParamDesc &progsdict_RunningTorqueWindowAngleMaxDict = progsdict_Dictionaries[54];
ParamDesc &progsdict_RunningTorqueMinDict = progsdict_Dictionaries[55];
ParamDesc &progsdict_RunningTorqueMaxDict = progsdict_Dictionaries[56];

// Caption widths match the fields they head: 12 as in makeSelector, and 20 for the others as in
// makeInfo.
ParamDesc progsdict_chooseProgLbl = makeCaption("Choose Program", 12);
ParamDesc progsdict_ScrewdriverLbl = makeCaption("Screwdriver", 20);
ParamDesc progsdict_ScrewdriverSerialLbl = makeCaption("Screwdriver SN", 20);
ParamDesc progsdict_FatClLbl = makeCaption("FatC", 20);
ParamDesc progsdict_ControllerMacAddrLbl = makeCaption("MAC Address", 20);
ParamDesc progsdict_ControllerVersionLbl = makeCaption("Firmware Version", 20);
ParamDesc progsdict_StationNameLbl = makeCaption("Station Name", 20);

// Built by a lambda called on the spot because makeInfo takes no choices. The descriptor gets its
// own list object, so changing its choices leaves the constant model list, and with it the code
// lookup, as it was. The default text equals entry 0.
ParamDesc progsdict_ScrewdriverModelDict = [] {
    ParamDesc d = makeInfo("Values", QStringLiteral("None Connected"), true);
    d.opts = std::make_shared<QStringList>(progsdict_ScrewdriverModels);
    return d;
}();
ParamDesc progsdict_ScrewdriverSerialDict = makeInfo("Int", 0, true);
ParamDesc progsdict_SFatCDict = makeInfo("Int", 0, true);
ParamDesc progsdict_ControllerMacAddrDict = makeInfo("Int", 0, true);
ParamDesc progsdict_ControllerVersionDict = makeInfo("Int", 0, true);
// The one identity field with a wdgName and limits. The padding set here does not decide its place
// in the editor, which grids this field with a vertical padding of 0 above and 8 below.
ParamDesc progsdict_StationNameDict = [] {
    ParamDesc d = makeInfo("Text", QStringLiteral("None Connected"), false);
    d.wdgName = QStringLiteral("stationName");
    d.minVal = 0;
    d.maxVal = 30;
    d.padYWdg = 2;
    d.padYLabel = 2;
    return d;
}();

// Has no value variable, and progsdict_InitModule does not give it one: the editor assigns the
// current-program variable just before it creates the field, and that order has to stay.
ParamDesc progsdict_selectProgDict = makeSelector();

// The range is checked on the full long long before narrowing to int. Otherwise a code such as
// 4294967296 would typically narrow to 0 and pass for "None Connected". With eleven models, 10
// gives the last name, while -1 and 11 give an empty text.
QString progsdict_ScrewdriverModelName(long long code)
{
    if (code < 0 || code >= progsdict_ScrewdriverModels.size())
        return QString();
    return progsdict_ScrewdriverModels.at(int(code));
}

// A descriptor without a default, such as a caption, gives an empty text instead of reading an
// empty optional.
QString progsdict_DefaultText(const ParamDesc &d)
{
    return d.default_ ? d.default_->text() : QString();
}

// Works in place on the global descriptors. A second call would put new variables in them and
// return the parameters to their defaults, while anything still holding the earlier variables
// would no longer follow the descriptors.
void progsdict_InitModule()
{
    // The identity fields get a variable but, unlike the parameters below, it is not set to the
    // descriptor's default here. They also receive no index, so they cannot be looked up as record
    // parameters.
    for (ParamDesc *info : {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict,
                            &progsdict_SFatCDict, &progsdict_ControllerMacAddrDict,
                            &progsdict_ControllerVersionDict, &progsdict_StationNameDict})
        info->updateVar = TkVar::newString();

    for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i) {
        // Must be a reference: with a copy, the variable and index would be lost at the end of
        // each turn.
        ParamDesc &d = progsdict_Dictionaries[i];
        d.updateVar = TkVar::newString();
        // A descriptor without content would fall through to the number pad, just as "Int" and
        // "Float" do. "Values" disables the keyboard because its value comes from a list of
        // choices.
        const QString content = d.wdgContent.value_or(QString());
        if (content == QLatin1String("Text"))
            d.withKeyboard = keyboard_QWERTY;
        else if (content == QLatin1String("Values"))
            d.withKeyboard = keyboard_DISABLED;
        else
            d.withKeyboard = keyboard_NUMPAD;
        // Needs the variable created above. The text follows the default's kind, so maxTime starts
        // as "20.0" and angleMax as "30000".
        d.updateVar->set(progsdict_DefaultText(d));
        // The editor dereferences this index without a check when it stores and finds its fields,
        // so it has to be set before any parameter field is built.
        d.index = i;
        // Replaces any width set earlier: the description's 20 from makeTable becomes 26, as it is
        // an "Entry", and so does the bar code's width. The remaining parameters are "SelectH" and
        // get 22.
        d.widthWdg = d.wdgType == QStringLiteral("SelectH") ? 22 : 26;
        d.labelWidth = 25;
    }
}

// Compares the index with a fixed list of descriptors rather than judging by content or unit, so a
// new torque parameter must be added here by hand. It is true for 0, 1, 2, 6, 9, 35, 55 and 56.
// Compensation (49) is also a "Float" but gives false, as does a negative or too large index.
bool progsdict_IsValATorque(long long ind)
{
    // Before the module is initialised a descriptor's index is its position.
    for (const ParamDesc *d : {&progsdict_TorqueTargDict, &progsdict_TorqueMaxDict,
                               &progsdict_TorqueMinDict, &progsdict_StartAtValDict,
                               &progsdict_RevTorqueDict, &progsdict_DownshiftTorqueDict,
                               &progsdict_RunningTorqueMinDict, &progsdict_RunningTorqueMaxDict}) {
        // Subtracting the pointers is valid only because each name refers to an element of the
        // array itself; the reverse torque, for example, gives 35. A name bound to a separate copy
        // would make this undefined.
        const int position = int(d - progsdict_Dictionaries.data());
        if (d->index.value_or(position) == ind)
            return true;
    }
    return false;
}
