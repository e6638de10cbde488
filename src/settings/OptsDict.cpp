/*
 * Describes the 20 general settings as shared, mutable descriptors: label, widget kind, option
 * texts or limits, default and table position. Small builders layer the common keys, the option
 * list and the editor-rule flags, and static initialisation runs them from top to bottom, so the
 * constants they use have to stand above them. The option-text constants near the end are then
 * copied out of the finished lists. optsdict_InitModule is a separate, later step that gives each
 * descriptor its text variable and its final keyboard.
 */
#include "core/ColourNames.h"
#include "settings/OptsDict.h"

#include <memory>

namespace {

const QString kSelectH = QStringLiteral("SelectH");
const QString kEntry = QStringLiteral("Entry");
const QString kValues = QStringLiteral("Values");
const QString kInt = QStringLiteral("Int");
const QString kText = QStringLiteral("Text");

// The keys every settings descriptor sets the same way. `index` is the row in the table.
ParamDesc settingDesc(int index, const char *wdgName, const char *labelTxt, const QString &type,
                      const QString &content)
{
    // Everything set here is a starting value that a builder may override, as makeTimerMode does
    // with bgLabel and makeGuestPwSet with eepByteSpan.
    ParamDesc d;
    // A null name leaves wdgName as ParamDesc creates it instead of storing an empty text.
    if (wdgName)
        d.wdgName = QString::fromLatin1(wdgName);
    d.labelTxt = QString::fromLatin1(labelTxt);
    d.bgLabel = QString::fromLatin1(mervantBlue);
    d.fgLabel = QString::fromLatin1(mervantWhite);
    d.withLabel = true;
    d.borderWidthWdg = 2;
    d.padYWdg = 2;
    d.padYLabel = 2;
    d.wdgType = type;
    d.wdgContent = content;
    // The record slot is this index plus one, so index 14 lands in slot 15. The index must also
    // equal the descriptor's place in optsdict_Dictionaries.
    d.index = index;
    d.eepByteSpan = 1;
    return d;
}

// An option's code is its position in opts: with TXT and CSV, code 1 means CSV. Inserting or
// reordering texts therefore changes what already stored codes mean. The default is given as a
// text, not as a code, and is spelled as in the list.
ParamDesc optionDesc(int index, const char *wdgName, const char *labelTxt, QStringList opts,
                     const char *defaultText)
{
    ParamDesc d = settingDesc(index, wdgName, labelTxt, kSelectH, kValues);
    // Copies of a descriptor share this one list through the pointer, so a change made through one
    // copy shows in the others.
    d.opts = std::make_shared<QStringList>(std::move(opts));
    d.default_ = ParamValue(defaultText);
    return d;
}

// Rows whose arrows belong to the editor's rules: the field steps nothing by itself.
ParamDesc ruleDesc(ParamDesc d, bool keyboardDisabled)
{
    d.NoDefaultCB = 1;
    // This setting lasts until optsdict_InitModule, which assigns withKeyboard again from the
    // content kind.
    if (keyboardDisabled)
        d.withKeyboard = keyboard_DISABLED;
    return d;
}

const QStringList kOffOn{QStringLiteral("Off"), QStringLiteral("On")};
// Program and sequence selection use the same five texts, so a code names the same source in both:
// 0 is Manual, 4 is Barcode. optionDesc takes the list by value, so each descriptor still owns a
// separate list.
const QStringList kSelectionOpts{QStringLiteral("Manual"), QStringLiteral("CN3 24-V I/O"),
                                 QStringLiteral("CN5 TCP Protocol"), QStringLiteral("VELX88/DQM880"),
                                 QStringLiteral("Barcode")};

ParamDesc makeTimerMode()
{
    // The controller has one time mode; both codes show it and a store writes code 0.
    ParamDesc d = optionDesc(1, "timerMode", "Time Mode", {QStringLiteral("24 H"), QStringLiteral("24 H")},
                             "24 H");
    d.bgLabel = QString::fromLatin1(mervantGrey);
    return d;
}

ParamDesc makeGuestPwSet()
{
    ParamDesc d = settingDesc(2, "guestPwSet", "Passcode", kEntry, kInt);
    d.default_ = ParamValue(0);
    d.eepByteSpan = 2;
    // The passcode travels in one 16-bit register and two file bytes: keep it within them.
    d.minVal = ParamValue(0);
    // 65535 is 0xFFFF, the largest unsigned value two bytes hold; 65536 would need a third byte.
    d.maxVal = ParamValue(65535);
    return d;
}

ParamDesc makeStationName()
{
    ParamDesc d = settingDesc(14, "stationName", "Station Name", kEntry, kText);
    d.default_ = ParamValue("TORQUE WORKSTATION");
    d.maxVal = ParamValue(25);   // characters
    d.minVal = ParamValue(0);
    d.widthWdg = 20;
    d.withKeyboard = keyboard_QWERTY;
    return d;
}

// Uses the same selector widget as the option settings but holds a plain number without an option
// list. The record keeps the program number itself, so 1 means program 1, not the second entry of
// a list.
ParamDesc makeNrPrg()
{
    ParamDesc d = settingDesc(16, "nrPrg", "Nr Program", kSelectH, kInt);
    d.default_ = ParamValue(1);
    d.minVal = ParamValue(1);
    d.maxVal = ParamValue(64);
    return d;
}

// The code must lie inside the list, since QList::at does no recovery for a bad index. The
// reference points into the descriptor's list; the constants below copy the text from it.
const QString &optionAt(const ParamDesc &d, int code)
{
    return d.opts->at(code);
}

} // namespace

// Not const, because optsdict_InitModule writes into it later. The seven languages take codes 0 to
// 6.
ParamDesc optsdict_SelectLangDict = [] {
    ParamDesc d = optionDesc(0, "selectLang", "Language",
                             {QStringLiteral("English"), QStringLiteral("Italian"), QStringLiteral("German"),
                              QStringLiteral("Spanish"), QStringLiteral("French"),
                              QStringLiteral("Portouguese"), QStringLiteral("Polish")},
                             "English");
    d.eepByteSpan = 2;
    return d;
}();
ParamDesc optsdict_TimerModeDict = makeTimerMode();
ParamDesc optsdict_GuestPwSetDict = makeGuestPwSet();
ParamDesc optsdict_GuestPwEnDict =
    ruleDesc(optionDesc(3, "guestPwEn", "Passcode Enable", kOffOn, "Off"), false);
// The record starts at "Ext" (code 0); the field shows the same until the record is loaded.
ParamDesc optsdict_CmdSelectDict =
    optionDesc(4, "cmdSelect", "Cmd Ok-Esc-Reset",
               {QStringLiteral("Ext"), QStringLiteral("Int"), QStringLiteral("Ext+Int")}, "Ext");
// Index 5 puts this in record slot 6. Any code other than Manual passes the record's combination
// check only with Program screw mode and Manual sequence selection.
ParamDesc optsdict_RemotePrgDict =
    ruleDesc(optionDesc(5, "remotePrg", "Program Selection", kSelectionOpts, "Manual"), true);
ParamDesc optsdict_RemoteSeqDict =
    ruleDesc(optionDesc(6, "remoteSeq", "Sequence Selection", kSelectionOpts, "Manual"), true);
ParamDesc optsdict_RstModeDict =
    optionDesc(7, "rstMode", "Reset Type",
               {QStringLiteral("Off"), QStringLiteral("Prg"), QStringLiteral("Screw"), QStringLiteral("Seq")},
               "Off");
// On PR and On SN PR pass the combination check only with program selection by Barcode and Program
// screw mode; On SEQ and On SN SEQ need the sequence counterparts. On SN alone adds no
// requirement.
ParamDesc optsdict_BarCodeModeDict =
    ruleDesc(optionDesc(8, "barCodeMode", "Barcode Mode",
                        {QStringLiteral("Off"), QStringLiteral("On SN"), QStringLiteral("On PR"),
                         QStringLiteral("On SEQ"), QStringLiteral("On SN PR"), QStringLiteral("On SN SEQ")},
                        "Off"),
             true);
// Of these choices only On SEQ is tied to another setting by the combination check: it needs
// Sequence screw mode.
ParamDesc optsdict_VelxMervantDict =
    ruleDesc(optionDesc(9, "velxMervant", "VELX88/DQM880",
                        {QStringLiteral("Off"), QStringLiteral("On PR"), QStringLiteral("On SEQ")}, "Off"),
             true);
ParamDesc optsdict_LockWithoutConnectionDict =
    optionDesc(10, "lockWithoutConnection", "Connection Error Msg", kOffOn, "Off");
ParamDesc optsdict_FastZorb05Dict = optionDesc(11, "fastZorb05", "Fast Zorb 05", kOffOn, "Off");
// The default On is position 1, matching the 1 the record starts with in slot 13.
ParamDesc optsdict_BuzzerSoundDict = optionDesc(12, "buzzerSound", "Buzzer Sounds", kOffOn, "On");
ParamDesc optsdict_PrintStringFormatDict =
    optionDesc(13, "printStringFormat", "Results Format", {QStringLiteral("TXT"), QStringLiteral("CSV")},
               "CSV");
ParamDesc optsdict_StationNameDict = makeStationName();
// The record stores the letter's position, so A is 0 and H is 7, unlike Nr Program, which counts
// from 1.
ParamDesc optsdict_NrSeqDict =
    optionDesc(15, "nrSeq", "Nr Sequence",
               {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H")},
               "A");
ParamDesc optsdict_NrPrgDict = makeNrPrg();
ParamDesc optsdict_UnnitSelDict =
    optionDesc(17, "unitSel", "Unit",
               {QStringLiteral("Nm"), QStringLiteral("kgf.cm"), QStringLiteral("lbf.in"), QStringLiteral("in.oz")},
               "Nm");
// Changing this alone can break the combination check: with a sequence selected, switching to
// Program makes the check fail.
ParamDesc optsdict_ScrewModeDict =
    ruleDesc(optionDesc(18, "screwMode", "Screw Mode", {QStringLiteral("Program"), QStringLiteral("Sequence")},
                        "Program"),
             false);
// TT Mode has no widget name: no rule looks for it.
ParamDesc optsdict_TTMDict = optionDesc(19, nullptr, "TT Mode", kOffOn, "Off");

// The addresses are constant, so the list is ready before any other module starts.
constinit const std::array<ParamDesc *, optsdict_DictionariesIndex> optsdict_Dictionaries{
    &optsdict_SelectLangDict,      &optsdict_TimerModeDict,
    &optsdict_GuestPwSetDict,      &optsdict_GuestPwEnDict,
    &optsdict_CmdSelectDict,       &optsdict_RemotePrgDict,
    &optsdict_RemoteSeqDict,       &optsdict_RstModeDict,
    &optsdict_BarCodeModeDict,     &optsdict_VelxMervantDict,
    &optsdict_LockWithoutConnectionDict, &optsdict_FastZorb05Dict,
    &optsdict_BuzzerSoundDict,     &optsdict_PrintStringFormatDict,
    &optsdict_StationNameDict,     &optsdict_NrSeqDict,
    &optsdict_NrPrgDict,           &optsdict_UnnitSelDict,
    &optsdict_ScrewModeDict,       &optsdict_TTMDict,
};

// Taken from the option lists (defined above in this file), so texts and codes always agree.
const QString OPTSDICT_REMOTEPRG_OFF = optionAt(optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_OFF_INTVAL);
// Filled during static initialisation, so another module's static initialiser cannot count on
// these texts being ready.
const QString OPTSDICT_REMOTEPRG_CN3 = optionAt(optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_CN3_INTVAL);
const QString OPTSDICT_REMOTEPRG_CN5 = optionAt(optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_CN5_INTVAL);
const QString OPTSDICT_REMOTEPRG_VELX = optionAt(optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_VELX_INTVAL);
const QString OPTSDICT_REMOTEPRG_BC = optionAt(optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_BC_INTVAL);

const QString OPTSDICT_REMOTESEQ_OFF = optionAt(optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_OFF_INTVAL);
const QString OPTSDICT_REMOTESEQ_CN3 = optionAt(optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_CN3_INTVAL);
const QString OPTSDICT_REMOTESEQ_CN5 = optionAt(optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_CN5_INTVAL);
const QString OPTSDICT_REMOTESEQ_VELX = optionAt(optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_VELX_INTVAL);
const QString OPTSDICT_REMOTESEQ_BC = optionAt(optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_BC_INTVAL);

const QString OPTSDICT_BARCODEMODE_OFF = optionAt(optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_OFF_INTVAL);
const QString OPTSDICT_BARCODEMODE_ONSN = optionAt(optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONSN_INTVAL);
const QString OPTSDICT_BARCODEMODE_ONPR = optionAt(optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONPR_INTVAL);
const QString OPTSDICT_BARCODEMODE_ONSEQ = optionAt(optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONSEQ_INTVAL);
const QString OPTSDICT_BARCODEMODE_ON_SNPR =
    optionAt(optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL);
const QString OPTSDICT_BARCODEMODE_ON_SNSEQ =
    optionAt(optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL);

const QString OPTSDICT_VELXMERVANT_OFF = optionAt(optsdict_VelxMervantDict, OPTSDICT_VELXMERVANT_OFF_INTVAL);
const QString OPTSDICT_VELXMERVANT_ONPR = optionAt(optsdict_VelxMervantDict, OPTSDICT_VELXMERVANT_ONPR_INTVAL);
const QString OPTSDICT_VELXMERVANT_ONSEQ = optionAt(optsdict_VelxMervantDict, OPTSDICT_VELXMERVANT_ONSEQ_INTVAL);

const QString OPTSDICT_SCREWMODE_PRG = optionAt(optsdict_ScrewModeDict, OPTSDICT_SCREWMODE_PRG_INTVAL);
const QString OPTSDICT_SCREWMODE_SEQ = optionAt(optsdict_ScrewModeDict, OPTSDICT_SCREWMODE_SEQ_INTVAL);

// Has to run before anything uses updateVar. A repeated call creates fresh variables with the
// default texts, so holders of the earlier ones no longer share them with the descriptors.
void optsdict_InitModule()
{
    // The table holds pointers, so the named descriptors themselves are changed, not copies.
    for (ParamDesc *d : optsdict_Dictionaries) {
        // The variable starts with the default as text: "Manual" for an option setting, "1" for Nr
        // Program. A descriptor without a default would get the text of an empty ParamValue.
        d->updateVar = TkVar::newString(d->default_.value_or(ParamValue()).text());
        d->labelWidth = 20;
        // The content kind alone decides here and replaces any earlier choice: option lists get no
        // keyboard, Station Name gets letters, and the two Int settings, Passcode and Nr Program,
        // fall through to the number pad.
        const QString content = d->wdgContent.value_or(QString());
        if (content == kValues)
            d->withKeyboard = keyboard_DISABLED;
        else if (content == kText)
            d->withKeyboard = keyboard_QWERTY;
        else
            d->withKeyboard = keyboard_NUMPAD;
    }
}
