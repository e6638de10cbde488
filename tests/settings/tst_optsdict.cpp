// The general-settings descriptors: what the transfers and files read from them (index,
// byte span, options, limits), the option constants the rules compare with, and how each new
// settings editor gets fresh variables.

#include "settings/OptsDict.h"

#include "core/CommonGui.h"
#include "core/Utility.h"
#include "widgets/Keyboard.h"

#include <QTest>

// The descriptors are global and optsdict_InitModule writes to them, so the test of the untouched
// state must stay the first slot. Qt Test runs the slots in declaration order.
class TstOptsDict : public QObject {
    Q_OBJECT
private slots:
    // Runs first: no editor has been built in this process yet.
    void noVariableBeforeAnyEditor();
    // Qt Test pairs this with table() through the _data suffix and runs table() once for each row
    // added here.
    void table_data();
    void table();
    void optionConstantsAgreeWithTheLists();
    void passcodeFitsSixteenBits();
    void initGivesFreshVariablesAtTheDefaults();
    void initSetsCaptionWidthAndKeyboardKind();
};

void TstOptsDict::noVariableBeforeAnyEditor()
{
    for (const ParamDesc *d : optsdict_Dictionaries)
        QVERIFY(!d->updateVar);
    // Only the selection, barcode, socket and station name rows ask for a keyboard up front.
    QList<int> withKeyboard;
    for (const ParamDesc *d : optsdict_Dictionaries) {
        // The caption width is unset at load; optsdict_InitModule gives it to each row.
        QVERIFY(!d->labelWidth);
        if (d->withKeyboard)
            withKeyboard << *d->index;
    }
    // The extra parentheses keep the commas of the list from being read as further macro
    // arguments.
    QCOMPARE(withKeyboard, (QList<int>{5, 6, 8, 9, 14}));
}

void TstOptsDict::table_data()
{
    QTest::addColumn<int>("index");
    // The dash is a marker in this table only: table() then requires that the descriptor has no
    // name key.
    QTest::addColumn<QString>("wdgName");   // "-" none
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("opts");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<int>("eepByteSpan");
    // Set to 1 for passcode enable and the five mode settings, whose rows depend on one another. A
    // descriptor without the key reads as 0.
    QTest::addColumn<int>("noDefaultCB");

    const QStringList offOn{"Off", "On"};
    // Program and sequence selection share this list, so a code means the same choice in both: 0
    // is "Manual" and 4 is "Barcode".
    const QStringList sel{"Manual", "CN3 24-V I/O", "CN5 TCP Protocol", "VELX88/DQM880", "Barcode"};
    QTest::newRow("language") << 0 << "selectLang" << "Language" << "SelectH/Values"
        << QStringList{"English", "Italian", "German", "Spanish", "French", "Portouguese", "Polish"}
        << "English" << 2 << 0;
    QTest::newRow("time mode") << 1 << "timerMode" << "Time Mode" << "SelectH/Values"
        << QStringList{"24 H", "24 H"} << "24 H" << 1 << 0;
    // An entry has no options, so its list is empty. Its value spans two bytes, which fits the
    // upper limit of 65535.
    QTest::newRow("passcode") << 2 << "guestPwSet" << "Passcode" << "Entry/Int" << QStringList{}
        << "0" << 2 << 0;
    QTest::newRow("passcode enable") << 3 << "guestPwEn" << "Passcode Enable" << "SelectH/Values"
        << offOn << "Off" << 1 << 1;
    QTest::newRow("cmd select") << 4 << "cmdSelect" << "Cmd Ok-Esc-Reset" << "SelectH/Values"
        << QStringList{"Ext", "Int", "Ext+Int"} << "Ext" << 1 << 0;
    QTest::newRow("program selection") << 5 << "remotePrg" << "Program Selection" << "SelectH/Values"
        << sel << "Manual" << 1 << 1;
    QTest::newRow("sequence selection") << 6 << "remoteSeq" << "Sequence Selection" << "SelectH/Values"
        << sel << "Manual" << 1 << 1;
    QTest::newRow("reset type") << 7 << "rstMode" << "Reset Type" << "SelectH/Values"
        << QStringList{"Off", "Prg", "Screw", "Seq"} << "Off" << 1 << 0;
    QTest::newRow("barcode mode") << 8 << "barCodeMode" << "Barcode Mode" << "SelectH/Values"
        << QStringList{"Off", "On SN", "On PR", "On SEQ", "On SN PR", "On SN SEQ"} << "Off" << 1 << 1;
    QTest::newRow("socket selector") << 9 << "velxMervant" << "VELX88/DQM880" << "SelectH/Values"
        << QStringList{"Off", "On PR", "On SEQ"} << "Off" << 1 << 1;
    QTest::newRow("connection error") << 10 << "lockWithoutConnection" << "Connection Error Msg"
        << "SelectH/Values" << offOn << "Off" << 1 << 0;
    QTest::newRow("fast zorb") << 11 << "fastZorb05" << "Fast Zorb 05" << "SelectH/Values" << offOn
        << "Off" << 1 << 0;
    QTest::newRow("buzzer") << 12 << "buzzerSound" << "Buzzer Sounds" << "SelectH/Values" << offOn
        << "On" << 1 << 0;
    // The default is the second option, code 1, which is also what a new record holds in slot 14.
    QTest::newRow("results format") << 13 << "printStringFormat" << "Results Format" << "SelectH/Values"
        << QStringList{"TXT", "CSV"} << "CSV" << 1 << 0;
    // This default differs from the station name in a new record. The record test compares
    // defaults only for rows of kind "Values", so the two texts may differ.
    QTest::newRow("station name") << 14 << "stationName" << "Station Name" << "Entry/Text"
        << QStringList{} << "TORQUE WORKSTATION" << 1 << 0;
    QTest::newRow("nr sequence") << 15 << "nrSeq" << "Nr Sequence" << "SelectH/Values"
        << QStringList{"A", "B", "C", "D", "E", "F", "G", "H"} << "A" << 1 << 0;
    // Stepped with arrows like the option rows, but its content is a number, so it has limits in
    // place of an option list.
    QTest::newRow("nr program") << 16 << "nrPrg" << "Nr Program" << "SelectH/Int" << QStringList{}
        << "1" << 1 << 0;
    QTest::newRow("unit") << 17 << "unitSel" << "Unit" << "SelectH/Values"
        << QStringList{"Nm", "kgf.cm", "lbf.in", "in.oz"} << "Nm" << 1 << 0;
    QTest::newRow("screw mode") << 18 << "screwMode" << "Screw Mode" << "SelectH/Values"
        << QStringList{"Program", "Sequence"} << "Program" << 1 << 1;
    QTest::newRow("tt mode") << 19 << "-" << "TT Mode" << "SelectH/Values" << offOn << "Off" << 1 << 0;
}

void TstOptsDict::table()
{
    QFETCH(int, index);
    QFETCH(QString, wdgName);
    QFETCH(QString, label);
    QFETCH(QString, kind);
    QFETCH(QStringList, opts);
    QFETCH(QString, defaultText);
    QFETCH(int, eepByteSpan);
    QFETCH(int, noDefaultCB);

    const ParamDesc &d = *optsdict_Dictionaries.at(index);
    // The descriptor's own index must equal its position in the list. opts_slotOf adds one to that
    // index to find the record slot, so a descriptor out of place would read another setting.
    QCOMPARE(d.index, std::optional<int>(index));
    if (wdgName == "-")
        QVERIFY(!d.wdgName);   // no key at all: the field gets the empty name
    else
        QCOMPARE(d.wdgName.value_or("?"), wdgName);
    // A missing key becomes "?", which no row expects, so the comparison fails without an empty
    // optional being read.
    QCOMPARE(d.labelTxt.value_or("?"), label);
    QCOMPARE(d.wdgType.value_or("?") + "/" + d.wdgContent.value_or("?"), kind);
    // A descriptor without options compares equal to an empty list.
    QCOMPARE(d.opts ? *d.opts : QStringList{}, opts);
    // Checked first because the next line reads through the optional; a failed QVERIFY leaves the
    // function.
    QVERIFY(d.default_);
    QCOMPARE(d.default_->text(), defaultText);
    QCOMPARE(d.eepByteSpan, std::optional<int>(eepByteSpan));
    QCOMPARE(d.NoDefaultCB.value_or(0), noDefaultCB);
    QCOMPARE(d.withLabel, std::optional<bool>(true));
    // Row 1, the time mode, is the only one with a grey caption.
    QCOMPARE(d.bgLabel.value_or("?"), QString(index == 1 ? "grey" : "steelblue"));
    QCOMPARE(d.fgLabel.value_or("?"), QStringLiteral("white"));
    QCOMPARE(d.borderWidthWdg, std::optional<int>(2));
    QCOMPARE(d.padYWdg, std::optional<int>(2));
    QCOMPARE(d.padYLabel, std::optional<int>(2));
    QVERIFY(!d.minUpdateVar && !d.maxUpdateVar);
}

void TstOptsDict::optionConstantsAgreeWithTheLists()
{
    struct Case {
        // References are enough here, because the descriptors and option texts outlive the table
        // of cases.
        const ParamDesc &desc;
        const QString &text;
        int code;
    };
    const Case cases[] = {
        {optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_OFF, OPTSDICT_REMOTEPRG_OFF_INTVAL},
        {optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_CN3, OPTSDICT_REMOTEPRG_CN3_INTVAL},
        {optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_CN5, OPTSDICT_REMOTEPRG_CN5_INTVAL},
        {optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_VELX, OPTSDICT_REMOTEPRG_VELX_INTVAL},
        {optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_BC, OPTSDICT_REMOTEPRG_BC_INTVAL},
        {optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_OFF, OPTSDICT_REMOTESEQ_OFF_INTVAL},
        {optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_CN3, OPTSDICT_REMOTESEQ_CN3_INTVAL},
        {optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_CN5, OPTSDICT_REMOTESEQ_CN5_INTVAL},
        {optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_VELX, OPTSDICT_REMOTESEQ_VELX_INTVAL},
        {optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_BC, OPTSDICT_REMOTESEQ_BC_INTVAL},
        {optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_OFF, OPTSDICT_BARCODEMODE_OFF_INTVAL},
        {optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONSN, OPTSDICT_BARCODEMODE_ONSN_INTVAL},
        {optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONPR, OPTSDICT_BARCODEMODE_ONPR_INTVAL},
        {optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONSEQ, OPTSDICT_BARCODEMODE_ONSEQ_INTVAL},
        {optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ON_SNPR, OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL},
        {optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ON_SNSEQ, OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL},
        {optsdict_VelxMervantDict, OPTSDICT_VELXMERVANT_OFF, OPTSDICT_VELXMERVANT_OFF_INTVAL},
        {optsdict_VelxMervantDict, OPTSDICT_VELXMERVANT_ONPR, OPTSDICT_VELXMERVANT_ONPR_INTVAL},
        {optsdict_VelxMervantDict, OPTSDICT_VELXMERVANT_ONSEQ, OPTSDICT_VELXMERVANT_ONSEQ_INTVAL},
        {optsdict_ScrewModeDict, OPTSDICT_SCREWMODE_PRG, OPTSDICT_SCREWMODE_PRG_INTVAL},
        {optsdict_ScrewModeDict, OPTSDICT_SCREWMODE_SEQ, OPTSDICT_SCREWMODE_SEQ_INTVAL},
    };
    // The code is used as a position in the option list. The text "VELX88/DQM880" stands fourth in
    // the selection list, so its code must be 3; an option inserted ahead of it breaks the match
    // until the constant follows.
    for (const Case &c : cases)
        QCOMPARE(c.desc.opts->at(c.code), c.text);

    // Both selections use the same socket text, so a comparison with either constant gives the
    // same result.
    QCOMPARE(OPTSDICT_REMOTESEQ_VELX, OPTSDICT_REMOTEPRG_VELX);
    QCOMPARE(OPTSDICT_REMOTEPRG_VELX, QStringLiteral("VELX88/DQM880"));
    // The highest code must be 5, as the list has six options counted from 0.
    QCOMPARE(OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL, 5);
    // The unit setting's code is the torque-unit code the program editor converts with.
    QCOMPARE(optsdict_UnnitSelDict.opts->indexOf("Nm"), UTILITY_UNIT_NM);
    // The order of the list fixes the unit codes: "Nm" is 0, "kgf.cm" 1, "lbf.in" 2 and "in.oz" 3.
    // A renamed option gives -1 and fails as well.
    QCOMPARE(optsdict_UnnitSelDict.opts->indexOf("kgf.cm"), UTILITY_UNIT_KGFCM);
    QCOMPARE(optsdict_UnnitSelDict.opts->indexOf("lbf.in"), UTILITY_UNIT_LBFIN);
    QCOMPARE(optsdict_UnnitSelDict.opts->indexOf("in.oz"), UTILITY_UNIT_OZIN);
    QCOMPARE(optsdict_PrintStringFormatDict.opts->at(OPTSDICT_PRINTSTRINGFORMAT_TXT_INTVAL), QStringLiteral("TXT"));
    QCOMPARE(optsdict_PrintStringFormatDict.opts->at(OPTSDICT_PRINTSTRINGFORMAT_CSV_INTVAL), QStringLiteral("CSV"));
}

void TstOptsDict::passcodeFitsSixteenBits()
{
    // The passcode is one 16-bit register on the controller and two bytes in the file.
    QCOMPARE(optsdict_GuestPwSetDict.minVal, std::optional<ParamValue>(ParamValue(0)));
    // 65535 is 2^16 - 1, the largest value that two bytes hold.
    QCOMPARE(optsdict_GuestPwSetDict.maxVal, std::optional<ParamValue>(ParamValue(65535)));
    QCOMPARE(optsdict_StationNameDict.maxVal, std::optional<ParamValue>(ParamValue(25)));
    QCOMPARE(optsdict_StationNameDict.minVal, std::optional<ParamValue>(ParamValue(0)));
    QCOMPARE(optsdict_StationNameDict.widthWdg, std::optional<int>(20));
    // Program numbers start at 1 here, unlike the program steps of a sequence, where 0 is allowed
    // once that editor is set up.
    QCOMPARE(optsdict_NrPrgDict.minVal, std::optional<ParamValue>(ParamValue(1)));
    QCOMPARE(optsdict_NrPrgDict.maxVal, std::optional<ParamValue>(ParamValue(64)));
    for (const ParamDesc *d : optsdict_Dictionaries) {
        // These three are the rows without an option list. In the others the list itself bounds
        // the value, so limits must be absent.
        if (d == &optsdict_GuestPwSetDict || d == &optsdict_StationNameDict || d == &optsdict_NrPrgDict)
            continue;
        // The caption is passed along so that a failure names the row that has an unexpected
        // limit.
        QVERIFY2(!d->minVal && !d->maxVal, qPrintable(d->labelTxt.value_or("")));
    }
}

void TstOptsDict::initGivesFreshVariablesAtTheDefaults()
{
    optsdict_InitModule();
    // Kept so that the variable from the first call can be compared and read after the second.
    const TkVarPtr first = optsdict_VelxMervantDict.updateVar;
    QVERIFY(first);
    QCOMPARE(first->get(), QStringLiteral("Off"));
    QCOMPARE(optsdict_GuestPwSetDict.updateVar->get(), QStringLiteral("0"));
    QCOMPARE(optsdict_NrPrgDict.updateVar->get(), QStringLiteral("1"));
    // The variables start with the default text of their descriptors, not with codes or values
    // from a settings record.
    for (const ParamDesc *d : optsdict_Dictionaries)
        QCOMPARE(d->updateVar->get(), d->default_->text());

    first->set(QStringLiteral("On SEQ"));   // what an earlier editor's field shows
    optsdict_InitModule();
    // A new variable is required, not the old one set back to its default. Otherwise a second
    // editor would change what the first one shows.
    QVERIFY(optsdict_VelxMervantDict.updateVar != first);
    QCOMPARE(optsdict_VelxMervantDict.updateVar->get(), QStringLiteral("Off"));
    // The earlier variable still holds its own text after the second call.
    QCOMPARE(first->get(), QStringLiteral("On SEQ"));
}

void TstOptsDict::initSetsCaptionWidthAndKeyboardKind()
{
    optsdict_InitModule();
    int values = 0;
    for (const ParamDesc *d : optsdict_Dictionaries) {
        QCOMPARE(d->labelWidth, std::optional<int>(20));
        if (d->wdgContent == QStringLiteral("Values")) {
            ++values;
            // This also replaces the keyboard kind that the selection, barcode and socket rows had
            // at load, since a value picked from a list is not typed.
            QCOMPARE(d->withKeyboard, std::optional<int>(keyboard_DISABLED));
        }
    }
    // Twenty descriptors less the passcode, the station name and the program number make 17. The
    // count also shows that the branch above was reached.
    QCOMPARE(values, 17);
    QCOMPARE(optsdict_StationNameDict.withKeyboard, std::optional<int>(keyboard_QWERTY));
    QCOMPARE(optsdict_GuestPwSetDict.withKeyboard, std::optional<int>(keyboard_NUMPAD));
    // The program number has arrows but is not a "Values" row, so it keeps a working number pad.
    QCOMPARE(optsdict_NrPrgDict.withKeyboard, std::optional<int>(keyboard_NUMPAD));
}


// The descriptors and their variables are tested without any widget, so the macro that starts no
// GUI application is enough.
QTEST_GUILESS_MAIN(TstOptsDict)
#include "tst_optsdict.moc"
