// Showing a settings record in the editor and storing the editor back: round trips, values the
// rows cannot show, the station name's padding, and rows typed into but not yet confirmed.

#include "support_opts.h"

#include "settings/OptsDict.h"

#include "core/GuiBridge.h"

#include <QTest>

using namespace optstest;

// The tests here show a record with LoadAll, sometimes change a row, write back with SaveAll and
// compare the slots. Row k stands for slot k + 1, and slot 0 has no row. SaveAll fills the record
// it is given, so what that record held beforehand matters to each check. The declaration below
// lets ParamValue travel through the data columns and must come before the first addColumn that
// uses it. Refusals and resets show up as recorded dialogs, which errorTexts turns into one
// string.
Q_DECLARE_METATYPE(ParamValue)

class TstOptsGuiLoadSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    // Qt Test calls this before each data row too, so the dialogs are installed anew for every row
    // of a table.
    void init() { dialogs_ = installDialogs(); }

    void roundTripKeepsEverySlot();
    void loadShowsEachKind();
    void slotsTheRowCannotShow_data();
    void slotsTheRowCannotShow();
    void stationNameLosesOnlyTrailingPadding_data();
    void stationNameLosesOnlyTrailingPadding();
    void timeModeIsStoredAsItsFirstCode();
    void typedRowsAreEvaluatedBeforeStoring_data();
    void typedRowsAreEvaluatedBeforeStoring();
    void refusedPasscodeGoesBackToTheOneTyped();
    void editsReachTheRecordOnlyOnSave();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

namespace {

opts_ArrayValue sampleRecord()
{
    opts_ArrayValue v = opts_OptsData().arrayValue;
    // One value for each slot, so the list must be at least OPTS_ARRAY_SIZE long. For an option
    // slot the value is the position in its list: slot 1 holds 1, shown as Italian, and slot 18
    // holds 2, shown as lbf.in.
    const long long values[] = {10, 1, 0, 4321, 1, 2, 0, 4, 2, 5, 2, 1, 1, 0, 0, 0, 5, 37, 2, 1, 1};
    for (int i = 0; i < OPTS_ARRAY_SIZE; ++i)
        v[i] = ParamValue(values[i]);
    // The loop has put a number here, but the station name is text.
    v[15] = ParamValue("LINE 4");
    return v;
}

QString errorTexts(const ScriptedDialogService &dialogs)
{
    QStringList out;
    // An empty result means that no dialog was raised; otherwise the failed comparison prints the
    // text of each one.
    for (const auto &c : dialogs.calls())
        out << c.title + ": " + c.text;
    return out.join(" | ");
}

} // namespace

void TstOptsGuiLoadSave::roundTripKeepsEverySlot()
{
    Host host;
    opts_OptsGui gui(host.frame);
    const opts_ArrayValue in = sampleRecord();
    gui.LoadAll(in);
    opts_ArrayValue out = in;
    // A value that no row shows, so a SaveAll that wrote to slot 0 would be noticed.
    out[0] = ParamValue(77);   // slot 0 belongs to the download and the files
    gui.SaveAll(out);
    QCOMPARE(out[0], ParamValue(77));
    for (int j = 1; j < OPTS_ARRAY_SIZE; ++j)
        QVERIFY2(out[j] == in[j], qPrintable(QString("slot %1: %2").arg(j).arg(out[j].text())));
    QCOMPARE(errorTexts(*dialogs_), QString());

    // The defaults too, written into a record that held other values.
    const opts_OptsData defaults;
    gui.LoadAll(defaults.arrayValue);
    // The record still holds the sample values here, so a slot that SaveAll passed over would keep
    // its old content, such as 37 in slot 17.
    gui.SaveAll(out);
    for (int j = 1; j < OPTS_ARRAY_SIZE; ++j)
        QVERIFY2(out[j] == defaults.arrayValue[j], qPrintable(QString::number(j)));
}

void TstOptsGuiLoadSave::loadShowsEachKind()
{
    Host host;
    opts_OptsGui gui(host.frame);
    gui.LoadAll(sampleRecord());
    const QStringList expected{"Italian", "24 H", "4321", "On", "Ext+Int", "Manual", "Barcode",
                               "Screw", "On SN SEQ", "On SEQ", "On", "On", "Off", "TXT", "LINE 4", "F",
                               "37", "lbf.in", "Sequence", "On"};
    QStringList shownTexts;
    for (const auto &f : gui.optsWdgs)
        shownTexts << f->updateVar->get();
    QCOMPARE(shownTexts, expected);
}

void TstOptsGuiLoadSave::slotsTheRowCannotShow_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<ParamValue>("stored");   // after Save with no edit

    // A controller's sequence 0 arrives as -1: neither the last option nor a crash.
    QTest::newRow("sequence -1") << 16 << ParamValue(-1) << "-1" << ParamValue(-1);
    // A code past the end of the list is shown as a number. Save finds no option with that text
    // and stores the number again, so an unknown setting survives an unedited round trip.
    QTest::newRow("passcode enable 7") << 4 << ParamValue(7) << "7" << ParamValue(7);
    QTest::newRow("unit 4") << 18 << ParamValue(4) << "4" << ParamValue(4);
    QTest::newRow("language past a short list") << 1 << ParamValue(65535) << "65535" << ParamValue(65535);
    // Unlike code 1, which comes back as 0, a code outside the list has a text of its own and is
    // kept.
    QTest::newRow("time mode 9") << 2 << ParamValue(9) << "9" << ParamValue(9);
    // The text happens to be an option, so Save turns it into that option's code, 1.
    QTest::newRow("option slot holding text") << 13 << ParamValue("On") << "On" << ParamValue(1);
    // Shown as 1.0, which matches no option, so it is not taken for code 1 and the double is
    // stored again.
    QTest::newRow("option slot holding a double") << 13 << ParamValue(1.0) << "1.0" << ParamValue(1.0);
    // Number rows show the whole number int() would read; a text that is none stays as it is
    // on screen, and the row's evaluation puts the default back before storing.
    QTest::newRow("program as text") << 17 << ParamValue(" 12 ") << "12" << ParamValue(12);
    // The fraction is cut off, not rounded: 12.9 becomes 12.
    QTest::newRow("program as double") << 17 << ParamValue(12.9) << "12" << ParamValue(12);
    QTest::newRow("passcode not a number") << 3 << ParamValue("x1") << "x1" << ParamValue(0);
    // This row stores text, so the number 42 comes back as the string 42.
    QTest::newRow("station name that is a number") << 15 << ParamValue(42) << "42" << ParamValue("42");
}

void TstOptsGuiLoadSave::slotsTheRowCannotShow()
{
    QFETCH(int, slot);
    QFETCH(ParamValue, value);
    QFETCH(QString, shownText);
    QFETCH(ParamValue, stored);

    Host host;
    opts_OptsGui gui(host.frame);
    opts_ArrayValue record = sampleRecord();
    record[slot] = value;
    gui.LoadAll(record);
    QCOMPARE(gui.optsWdgs[slot - 1]->updateVar->get(), shownText);
    // The other rows are shown as usual.
    QCOMPARE(gui.optsWdgs[slot == 1 ? 1 : 0]->updateVar->get(), slot == 1 ? QString("24 H") : QString("Italian"));

    gui.SaveAll(record);
    QVERIFY2(record[slot] == stored, qPrintable(record[slot].text()));
}

void TstOptsGuiLoadSave::stationNameLosesOnlyTrailingPadding_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownText");
    // The length is given because the conversion would otherwise stop at the first NUL. The name
    // has 18 characters and 7 NULs follow, 25 in all.
    QTest::newRow("controller padding") << QString::fromLatin1("DRIVON WORKSTATION\0\0\0\0\0\0\0", 25)
                                        << "DRIVON WORKSTATION";
    QTest::newRow("blanks before stay") << "  LINE 4 \t\r\n" << "  LINE 4";
    // The NUL between the letters is part of the name; trimming works from the end and stops at B,
    // leaving 3 characters.
    QTest::newRow("NUL inside stays") << QString::fromLatin1("A\0B\0", 4) << QString::fromLatin1("A\0B", 3);
    QTest::newRow("only padding") << QString::fromLatin1("\0\0 ", 3) << "";
}

void TstOptsGuiLoadSave::stationNameLosesOnlyTrailingPadding()
{
    QFETCH(QString, stored);
    QFETCH(QString, shownText);
    Host host;
    opts_OptsGui gui(host.frame);
    opts_ArrayValue record = sampleRecord();
    record[15] = ParamValue(stored);
    gui.LoadAll(record);
    QCOMPARE(gui.optsWdgs[14]->updateVar->get(), shownText);
    gui.SaveAll(record);
    // Save does not put the padding back, so the record ends up with the trimmed name.
    QCOMPARE(record[15], ParamValue(shownText));
}

void TstOptsGuiLoadSave::timeModeIsStoredAsItsFirstCode()
{
    Host host;
    opts_OptsGui gui(host.frame);
    opts_ArrayValue record = sampleRecord();
    // Codes 0 and 1 both show as 24 H, so the text no longer tells which one was loaded. Save
    // takes the first match and a 1 turns into 0.
    record[2] = ParamValue(1);
    gui.LoadAll(record);
    QCOMPARE(gui.optsWdgs[1]->updateVar->get(), QStringLiteral("24 H"));
    gui.SaveAll(record);
    QCOMPARE(record[2], ParamValue(0));
}

void TstOptsGuiLoadSave::typedRowsAreEvaluatedBeforeStoring_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<ParamValue>("stored");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("boxes");

    // The default that the row returns to is appended to this text: 0 for the passcode, 1 for the
    // program.
    const QString invalid = "Error: Invalid value!\nResetting to default value: ";
    // A passcode the register cannot hold is refused: the row goes back to the one it held.
    const QString refused = "Error: Invalid Passcode.\nPlease insert a passcode in range from 0 to 65535.";
    // 4321 is the passcode sampleRecord puts in slot 3, so it is what the row held before the
    // typing.
    QTest::newRow("passcode above 16 bits") << 2 << "70000" << ParamValue(4321) << "4321" << refused;
    QTest::newRow("passcode 99999") << 2 << "99999" << ParamValue(4321) << "4321" << refused;
    // Too large even for a 64-bit integer, yet it must be refused as out of range and not be
    // reported as an invalid number.
    QTest::newRow("passcode far above") << 2 << "99999999999999999999" << ParamValue(4321) << "4321" << refused;
    QTest::newRow("negative passcode") << 2 << "-5" << ParamValue(4321) << "4321" << refused;
    QTest::newRow("passcode at the top") << 2 << "65535" << ParamValue(65535) << "65535" << "";
    QTest::newRow("passcode 0") << 2 << "0" << ParamValue(0) << "0" << "";
    // Texts that a floating-point parser may accept but that are not whole numbers. They reset the
    // row to its default, even 1e308, which is finite, and do not count as a passcode out of
    // range.
    for (const char *text : {"nan", "inf", "-inf", "1e400", "1e308"}) {
        QTest::addRow("passcode %s", text) << 2 << text << ParamValue(0) << "0" << invalid + "0";
        QTest::addRow("program %s", text) << 16 << text << ParamValue(1) << "1" << invalid + "1";
    }
    // Outer blanks and an underscore between digits are accepted, and the row is rewritten in
    // plain digits.
    QTest::newRow("passcode written loosely") << 2 << " 1_234 " << ParamValue(1234) << "1234" << "";
    QTest::newRow("passcode letters") << 2 << "12a" << ParamValue(0) << "0" << invalid + "0";
    QTest::newRow("passcode empty") << 2 << "" << ParamValue(0) << "0" << invalid + "0";
    // The program is clamped to 1 to 64 without a dialog, where a passcode out of range is refused
    // with one.
    QTest::newRow("program 99") << 16 << "99" << ParamValue(64) << "64" << "";
    QTest::newRow("program 0") << 16 << "0" << ParamValue(1) << "1" << "";
    QTest::newRow("program empty") << 16 << "" << ParamValue(1) << "1" << invalid + "1";
    // 27 characters are cut to the first 25, which drops Z and 0; exactly 25 pass without a
    // dialog, as the next case shows.
    QTest::newRow("station name too long") << 14 << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"
        << ParamValue("ABCDEFGHIJKLMNOPQRSTUVWXY") << "ABCDEFGHIJKLMNOPQRSTUVWXY"
        << "Error: Too Many Characters Inserted!";
    QTest::newRow("station name of 25") << 14 << "ABCDEFGHIJKLMNOPQRSTUVWXY"
        << ParamValue("ABCDEFGHIJKLMNOPQRSTUVWXY") << "ABCDEFGHIJKLMNOPQRSTUVWXY" << "";
}

void TstOptsGuiLoadSave::typedRowsAreEvaluatedBeforeStoring()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(ParamValue, stored);
    QFETCH(QString, shownAfter);
    QFETCH(QString, boxes);

    Host host;
    opts_OptsGui gui(host.frame);
    opts_ArrayValue record = sampleRecord();
    // Loading first gives the passcode row the 4321 that a refusal goes back to.
    gui.LoadAll(record);
    // Typed and not confirmed: a click on Save leaves the focus in the field.
    gui.optsWdgs[row]->updateVar->set(typed);
    // SaveAll has to evaluate the row itself, as entryEval has not been called for the typed text.
    gui.SaveAll(record);
    QCOMPARE(record[row + 1], stored);
    QCOMPARE(gui.optsWdgs[row]->updateVar->get(), shownAfter);
    QCOMPARE(errorTexts(*dialogs_), boxes);
}

void TstOptsGuiLoadSave::refusedPasscodeGoesBackToTheOneTyped()
{
    // The row goes back to the passcode it held last, typed and confirmed or shown, never to
    // the nearest end of the range.
    Host host;
    opts_OptsGui gui(host.frame);
    opts_ArrayValue record = sampleRecord();
    gui.LoadAll(record);
    vgui_GuiElement &passcode = *gui.optsWdgs[2];
    passcode.updateVar->set("1234");
    // Accepted, so 1234 replaces the loaded 4321 as the value to go back to.
    passcode.entryEval();
    passcode.updateVar->set("99999");
    passcode.entryEval();
    QCOMPARE(passcode.updateVar->get(), QString("1234"));
    passcode.updateVar->set("-1");
    passcode.entryEval();
    QCOMPARE(passcode.updateVar->get(), QString("1234"));
    // One dialog for 99999 and one for -1; the accepted 1234 raised none.
    QCOMPARE(dialogs_->calls().size(), 2);
    gui.SaveAll(record);
    QCOMPARE(record[3], ParamValue(1234));

    // Shown again from a record, the row holds that record's passcode.
    record[3] = ParamValue(777);
    gui.LoadAll(record);
    // The first value above the range. It must fall back to the 777 just loaded, not to the 1234
    // confirmed earlier.
    passcode.updateVar->set("65536");
    passcode.entryEval();
    QCOMPARE(passcode.updateVar->get(), QString("777"));
}

void TstOptsGuiLoadSave::editsReachTheRecordOnlyOnSave()
{
    Host host;
    opts_OptsGui gui(host.frame);
    opts_ArrayValue record = sampleRecord();
    gui.LoadAll(record);
    QTest::mouseClick(gui.optsWdgs[0]->btnInc, Qt::LeftButton);   // Italian -> German
    press(gui, QStringLiteral("E+"));                              // On -> Off
    // Both edits are visible in the rows by now, but the record that was loaded must be untouched.
    QVERIFY(record == sampleRecord());
    gui.SaveAll(record);
    QCOMPARE(record[1], ParamValue(2));
    QCOMPARE(record[4], ParamValue(0));
    gui.SaveAll(record);   // a second save stores the same
    QCOMPARE(record[1], ParamValue(2));
}

QTEST_MAIN(TstOptsGuiLoadSave)
#include "tst_optsgui_loadsave.moc"
