// The rules the general-settings editor keeps while the user presses arrows on the mode rows:
// stepping, corrections, the rows each press forces, enables and disables; the rows
// UpdateWidgetsEnableState disables; and that no press leaves a combination the settings
// record's check refuses.

#include "support_opts.h"

#include "settings/OptsDict.h"

#include "core/GuiBridge.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace optstest;

// These tests give the mode rows chosen texts and disabled states, send arrow presses and compare
// what the rules made of them. Text lists follow the order P, S, B, V, M, and a press is a row
// letter with + or -; E is Passcode Enable and W the passcode row it governs. A press changes
// texts and enabled states together, while UpdateWidgetsEnableState works from the texts and only
// disables. Every combination the record's check accepts is also tried with each mode arrow, to
// prove that none leads to a refused one.
class TstOptsGuiRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installDialogs(); }

    void presses_data();
    void presses();
    void passcodeEnableTogglesThePasscodeRow();
    void pressesLeaveTheFocusWhereItWas();
    void noPressLeavesAnInvalidCombination();
    void updateWidgetsEnableState_data();
    void updateWidgetsEnableState();
    void updateWidgetsEnableStateNeverEnables();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

namespace {

// Rows are set and compared by these texts, so they must match the spelling in the option lists.
const QString M = QStringLiteral("Manual");
const QString CN3 = QStringLiteral("CN3 24-V I/O");
const QString CN5 = QStringLiteral("CN5 TCP Protocol");
const QString VX = QStringLiteral("VELX88/DQM880");
const QString BC = QStringLiteral("Barcode");
const QString PRG = QStringLiteral("Program");
const QString SEQ = QStringLiteral("Sequence");

} // namespace

void TstOptsGuiRules::presses_data()
{
    // Rows: program selection, sequence selection, barcode mode, socket selector, screw mode.
    QTest::addColumn<QStringList>("start");
    // Set apart from the texts, so a case may start from a pair that does not agree. This shows
    // which rows a press really touches, as the others keep the state given here.
    QTest::addColumn<QString>("startDisabled");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("expectedDisabled");   // of P S B V M (E, W left out)

    using L = QStringList;
    // Selection rows
    QTest::newRow("manual stays on decrement") << L{M, M, "Off", "Off", PRG} << "" << L{"P-"}
        << L{M, M, "Off", "Off", PRG} << "";
    // The step above would be Barcode, which a selection row does not reach by its own arrows;
    // Barcode Mode puts it there.
    QTest::newRow("socket-selector program stays on increment") << L{VX, M, "Off", "On PR", PRG} << "V"
        << L{"P+"} << L{VX, M, "Off", "On PR", PRG} << "V";
    QTest::newRow("barcode stays on both arrows") << L{BC, M, "On PR", "Off", PRG} << "P" << L{"P+", "P-"}
        << L{BC, M, "On PR", "Off", PRG} << "P";
    // Manual, then CN3, then CN5. The sequence row stays enabled in program mode, because this
    // press does not touch it.
    QTest::newRow("program steps up") << L{M, M, "Off", "Off", PRG} << "" << L{"P+", "P+"}
        << L{CN5, M, "Off", "Off", PRG} << "";
    // In program mode the sequence must be Manual, so its arrow goes straight there whatever its
    // direction. Leaving the old selection also frees the socket selector.
    QTest::newRow("sequence row in program mode goes manual") << L{M, CN3, "Off", "Off", PRG} << "V"
        << L{"S+"} << L{M, M, "Off", "Off", PRG} << "";
    QTest::newRow("sequence row decrement in program mode") << L{M, CN5, "Off", "Off", PRG} << "V"
        << L{"S-"} << L{M, M, "Off", "Off", PRG} << "";
    QTest::newRow("program row in sequence mode goes manual") << L{CN5, M, "Off", "Off", SEQ} << "V"
        << L{"P-"} << L{M, M, "Off", "Off", SEQ} << "";
    QTest::newRow("up to the socket selector forces On PR") << L{CN5, M, "Off", "Off", PRG} << ""
        << L{"P+"} << L{VX, M, "Off", "On PR", PRG} << "V";
    // Leaving the socket selector enables its row again but keeps the On PR that was forced, not
    // the earlier Off.
    QTest::newRow("back down frees the socket selector") << L{CN5, M, "Off", "Off", PRG} << ""
        << L{"P+", "P-"} << L{CN5, M, "Off", "On PR", PRG} << "";
    QTest::newRow("sequence up to the socket selector forces On SEQ") << L{M, CN5, "Off", "Off", SEQ}
        << "P" << L{"S+"} << L{M, VX, "Off", "On SEQ", SEQ} << "PV";
    // A text that is not in the list has no neighbour to step to, so both arrows leave it alone.
    QTest::newRow("program outside its list stays") << L{"9", M, "Off", "On PR", PRG} << "V"
        << L{"P+", "P-"} << L{"9", M, "Off", "On PR", PRG} << "V";
    // The press is handled although the row is disabled. It goes to Manual because of sequence
    // mode, and the row stays disabled.
    QTest::newRow("disabled program row still answers") << L{CN3, M, "Off", "On PR", SEQ} << "PV"
        << L{"P+"} << L{M, M, "Off", "On PR", SEQ} << "P";

    // Socket selector
    QTest::newRow("socket On PR in program mode stays") << L{M, M, "Off", "On PR", PRG} << "" << L{"V+"}
        << L{M, M, "Off", "On PR", PRG} << "";
    QTest::newRow("socket steps up in sequence mode") << L{M, M, "Off", "Off", SEQ} << "P" << L{"V+"}
        << L{M, M, "Off", "On PR", SEQ} << "P";
    // The first press reaches On SEQ, the last option, and the second changes nothing.
    QTest::newRow("socket reaches On SEQ in sequence mode") << L{M, M, "Off", "On PR", SEQ} << "P"
        << L{"V+", "V+"} << L{M, M, "Off", "On SEQ", SEQ} << "P";
    QTest::newRow("socket steps down") << L{M, M, "Off", "On SEQ", SEQ} << "P" << L{"V-", "V-", "V-"}
        << L{M, M, "Off", "Off", SEQ} << "P";
    // While the program comes through the socket selector, either arrow ends at On PR: here even a
    // decrement from Off.
    QTest::newRow("program through the socket selector holds On PR") << L{VX, M, "Off", "Off", PRG} << "V"
        << L{"V-"} << L{VX, M, "Off", "On PR", PRG} << "V";
    QTest::newRow("sequence through the socket selector holds On SEQ") << L{M, VX, "Off", "Off", SEQ}
        << "PV" << L{"V+"} << L{M, VX, "Off", "On SEQ", SEQ} << "PV";
    // An unknown text is replaced by Off, not stepped, unlike in the selection rows.
    QTest::newRow("socket outside its list goes off") << L{M, M, "Off", "5", PRG} << "" << L{"V+"}
        << L{M, M, "Off", "Off", PRG} << "";

    // Barcode mode
    QTest::newRow("barcode takes the program over") << L{CN3, M, "On SN", "Off", PRG} << "" << L{"B+"}
        << L{BC, M, "On PR", "Off", PRG} << "P";
    // The program comes back as Manual; the CN3 it held before is not remembered.
    QTest::newRow("barcode gives the program back") << L{CN3, M, "On SN", "Off", PRG} << "" << L{"B+", "B-"}
        << L{M, M, "On SN", "Off", PRG} << "";
    // In sequence mode the step up from On SN passes over On PR to On SEQ, and the sequence row is
    // the one taken over.
    QTest::newRow("barcode takes the sequence over") << L{M, CN3, "On SN", "Off", SEQ} << "P" << L{"B+"}
        << L{M, BC, "On SEQ", "Off", SEQ} << "PS";
    // The kinds for sequences are passed over, and presses after On SN PR, the last one for
    // programs, change nothing.
    QTest::newRow("barcode walks the program kinds") << L{M, M, "Off", "Off", PRG} << ""
        << L{"B+", "B+", "B+", "B+", "B+"} << L{BC, M, "On SN PR", "Off", PRG} << "P";
    QTest::newRow("barcode SN PR steps down to PR") << L{BC, M, "On SN PR", "Off", PRG} << "P" << L{"B-"}
        << L{BC, M, "On PR", "Off", PRG} << "P";
    QTest::newRow("barcode SN SEQ steps down to SEQ") << L{M, BC, "On SN SEQ", "Off", SEQ} << "PS"
        << L{"B-"} << L{M, BC, "On SEQ", "Off", SEQ} << "PS";
    // A barcode kind that does not fit the screw mode falls back to On SN for either arrow. The
    // Barcode program it had set becomes Manual and its row is enabled, even though this is
    // sequence mode.
    QTest::newRow("barcode PR in sequence mode drops to SN") << L{BC, M, "On PR", "Off", SEQ} << "P"
        << L{"B+"} << L{M, M, "On SN", "Off", SEQ} << "";
    QTest::newRow("barcode SEQ in program mode drops to SN") << L{M, BC, "On SN SEQ", "Off", PRG} << "S"
        << L{"B-"} << L{M, M, "On SN", "Off", PRG} << "";
    // Already Off, so the mode cannot step down, but the press still clears the Barcode left in
    // the program row.
    QTest::newRow("barcode off frees a barcode program") << L{BC, M, "Off", "Off", PRG} << "P" << L{"B-"}
        << L{M, M, "Off", "Off", PRG} << "";
    QTest::newRow("barcode outside its list goes off") << L{M, M, "9", "Off", PRG} << "" << L{"B+"}
        << L{M, M, "Off", "Off", PRG} << "";
    // The steps above On SN depend on program or sequence mode; with neither there is nowhere to
    // go.
    QTest::newRow("barcode SN stays without a screw mode") << L{M, M, "On SN", "Off", "x"} << "" << L{"B+"}
        << L{M, M, "On SN", "Off", "x"} << "";

    // Screw mode
    QTest::newRow("to sequence mode") << L{BC, M, "On SN PR", "On PR", PRG} << "S" << L{"M+"}
        << L{M, M, "Off", "Off", SEQ} << "P";
    // A sequence selection that is valid in the new mode is kept.
    QTest::newRow("to sequence keeps the sequence text") << L{M, CN3, "Off", "Off", PRG} << "S" << L{"M+"}
        << L{M, CN3, "Off", "Off", SEQ} << "P";
    QTest::newRow("to program mode") << L{M, BC, "On SN SEQ", "On SEQ", SEQ} << "PS" << L{"M-"}
        << L{M, M, "Off", "Off", PRG} << "S";
    // The mode is already Program, yet the press applies its rules again. The program row is
    // enabled and keeps Barcode, since On PR fits this mode.
    QTest::newRow("program again re-enables a barcode program") << L{BC, M, "On PR", "Off", PRG} << "PS"
        << L{"M-"} << L{BC, M, "On PR", "Off", PRG} << "S";
    // Being enabled does not let the arrows move it: the Barcode text is what holds the row, not
    // its state.
    QTest::newRow("re-enabled barcode program still stays") << L{BC, M, "On PR", "Off", PRG} << "PS"
        << L{"M-", "P+", "P-"} << L{BC, M, "On PR", "Off", PRG} << "S";
    // The mode does not change, but On PR has no place in sequence mode and is cleared all the
    // same.
    QTest::newRow("sequence again clears socket On PR") << L{M, CN3, "Off", "On PR", SEQ} << "P" << L{"M+"}
        << L{M, CN3, "Off", "Off", SEQ} << "P";
    QTest::newRow("socket forced by a selection is freed") << L{VX, M, "Off", "On PR", PRG} << "SV"
        << L{"M+"} << L{M, M, "Off", "Off", SEQ} << "P";
    // The arrow alone decides the result: up gives Sequence and down gives Program, whatever text
    // stood there.
    QTest::newRow("screw mode outside its list, up") << L{M, M, "Off", "Off", "x"} << "" << L{"M+"}
        << L{M, M, "Off", "Off", SEQ} << "P";
    QTest::newRow("screw mode outside its list, down") << L{M, M, "Off", "Off", "x"} << "" << L{"M-"}
        << L{M, M, "Off", "Off", PRG} << "S";
}

void TstOptsGuiRules::presses()
{
    QFETCH(QStringList, start);
    QFETCH(QString, startDisabled);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, expected);
    QFETCH(QString, expectedDisabled);

    Host host;
    opts_OptsGui gui(host.frame);
    showModes(gui, start);
    disableKeys(gui, startDisabled);
    for (const QString &p : presses)
        press(gui, p);
    QCOMPARE(modeTexts(gui), expected);
    QString disabled = disabledKeys(gui);
    disabled.remove(QLatin1Char('W'));   // the passcode row follows Passcode Enable only
    QCOMPARE(disabled, expectedDisabled);
    // The rules correct the rows silently.
    QVERIFY(dialogs_->calls().empty());
}

void TstOptsGuiRules::passcodeEnableTogglesThePasscodeRow()
{
    Host host;
    opts_OptsGui gui(host.frame);
    vgui_GuiElement &enable = *gui.optsWdgs[gui.guestPwEnInd];
    const vgui_GuiElement &passcode = *gui.optsWdgs[gui.guestPwSetInd];
    QCOMPARE(enable.updateVar->get(), QStringLiteral("Off"));

    // Two options, and either arrow switches to the other one, so E+ on On gives Off. The first
    // step also starts from an enabled passcode row, since a new editor does not disable it while
    // Passcode Enable is Off.
    const struct {
        const char *arrow;
        const char *shownAfter;
        const char *passcodeState;
    } steps[] = {{"E+", "On", "normal"}, {"E+", "Off", "disabled"}, {"E-", "On", "normal"},
                 {"E-", "Off", "disabled"}};
    for (const auto &s : steps) {
        press(gui, QString::fromLatin1(s.arrow));
        QCOMPARE(enable.updateVar->get(), QString::fromLatin1(s.shownAfter));
        QCOMPARE(rowState(passcode), QString::fromLatin1(s.passcodeState));
    }

    // A text that is neither: nothing happens.
    enable.updateVar->set(QStringLiteral("2"));
    press(gui, QStringLiteral("E+"));
    QCOMPARE(enable.updateVar->get(), QStringLiteral("2"));
    QCOMPARE(rowState(passcode), QStringLiteral("disabled"));
}

void TstOptsGuiRules::pressesLeaveTheFocusWhereItWas()
{
    Host host;
    opts_OptsGui gui(host.frame);
    QWidget *station = gui.optsWdgs[14]->widget;
    station->setFocus();
    // Focus may arrive only after the window has become active, so this waits for it instead of
    // checking once.
    QTRY_COMPARE(QApplication::focusWidget(), station);
    // One arrow for each of the six rule rows. A press that took the focus would pull the user out
    // of the field being typed in.
    for (const char *p : {"P+", "S-", "B+", "V+", "M+", "E+"}) {
        press(gui, QString::fromLatin1(p));
        QCOMPARE(QApplication::focusWidget(), station);
    }
}

void TstOptsGuiRules::noPressLeavesAnInvalidCombination()
{
    Host host;
    opts_OptsGui gui(host.frame);
    // Same order as the texts of showModes and modeTexts, because check pairs them by position.
    const ParamDesc *descs[] = {&optsdict_RemotePrgDict, &optsdict_RemoteSeqDict, &optsdict_BarCodeModeDict,
                                &optsdict_VelxMervantDict, &optsdict_ScrewModeDict};
    // The codes the rows show, checked as the record would be.
    const auto check = [&](const QStringList &texts) {
        opts_OptsData record;
        // A code is the position of the text in its option list, and opts_slotOf gives the slot it
        // goes to. The other slots keep the record's defaults.
        for (int k = 0; k < 5; ++k)
            record.arrayValue[opts_slotOf(*descs[k])] = ParamValue(descs[k]->opts->indexOf(texts[k]));
        return record.Check_RemoteSeq_RemotePrg_VELX_BarcodeMode();
    };

    int validStarts = 0;
    for (const QString &prg : *descs[0]->opts)
        for (const QString &seq : *descs[1]->opts)
            for (const QString &barcode : *descs[2]->opts)
                for (const QString &socket : *descs[3]->opts)
                    for (const QString &screw : *descs[4]->opts) {
                        const QStringList start{prg, seq, barcode, socket, screw};
                        // The promise covers valid starts only; a combination the check already
                        // refuses is passed over.
                        if (!check(start))
                            continue;
                        ++validStarts;
                        for (const char *p : {"P-", "P+", "S-", "S+", "B-", "B+", "V-", "V+", "M-", "M+"}) {
                            // The texts are put back before each press, as the one before may have
                            // changed several rows.
                            showModes(gui, start);
                            press(gui, QString::fromLatin1(p));
                            const QStringList after = modeTexts(gui);
                            QVERIFY2(check(after), qPrintable(start.join(", ") + " --" + p + "--> " +
                                                              after.join(", ")));
                        }
                    }
    // Without this the test would also pass if the check refused every start and no arrow was ever
    // pressed.
    QVERIFY(validStarts > 0);
}

void TstOptsGuiRules::updateWidgetsEnableState_data()
{
    QTest::addColumn<QStringList>("modes");   // P S B V M
    QTest::addColumn<QString>("passcodeEnable");
    QTest::addColumn<QString>("disabled");

    using L = QStringList;
    // S because the mode is Program, W because Passcode Enable is Off.
    QTest::newRow("defaults") << L{M, M, "Off", "Off", PRG} << "Off" << "SW";
    QTest::newRow("passcode on") << L{M, M, "Off", "Off", PRG} << "On" << "S";
    QTest::newRow("sequence mode") << L{M, M, "Off", "Off", SEQ} << "On" << "P";
    // The barcode kind is for sequences and the mode is Program, so it does not disable the
    // program row; the sequence row is off because of the mode alone.
    QTest::newRow("program mode, barcode SEQ") << L{M, M, "On SEQ", "Off", PRG} << "On" << "S";
    QTest::newRow("sequence mode, barcode SN PR") << L{M, M, "On SN PR", "Off", SEQ} << "On" << "P";
    // Here kind and mode agree: the barcode owns the program, and the mode rules out the sequence.
    QTest::newRow("program mode, barcode PR") << L{BC, M, "On PR", "Off", PRG} << "On" << "PS";
    QTest::newRow("sequence mode, barcode SN SEQ") << L{M, BC, "On SN SEQ", "Off", SEQ} << "On" << "PS";
    // V is disabled because the program selection fixes the socket selector's value.
    QTest::newRow("program through the socket selector") << L{VX, M, "Off", "On PR", PRG} << "On" << "SV";
    QTest::newRow("sequence through the socket selector") << L{M, VX, "Off", "On SEQ", SEQ} << "On" << "PV";
    // Texts that match no rule disable nothing.
    QTest::newRow("texts outside the lists") << L{"9", "9", "9", "9", "9"} << "7" << "";
}

void TstOptsGuiRules::updateWidgetsEnableState()
{
    QFETCH(QStringList, modes);
    QFETCH(QString, passcodeEnable);
    QFETCH(QString, disabled);

    Host host;
    opts_OptsGui gui(host.frame);
    showModes(gui, modes);
    gui.optsWdgs[gui.guestPwEnInd]->updateVar->set(passcodeEnable);
    gui.UpdateWidgetsEnableState();
    QCOMPARE(disabledKeys(gui), disabled);
    // Checked by itself, because disabledKeys does not report this row.
    QCOMPARE(rowState(*gui.optsWdgs[1]), QStringLiteral("disabled"));   // Time Mode, as ever
}

void TstOptsGuiRules::updateWidgetsEnableStateNeverEnables()
{
    Host host;
    opts_OptsGui gui(host.frame);
    gui.UpdateWidgetsEnableState();   // program mode, passcode off: S and W
    // For these texts and Passcode Enable On, a new editor would have P alone disabled. S and W
    // stay disabled from the first call, so a caller that wants them back must enable them itself.
    showModes(gui, {M, M, "Off", "Off", SEQ});
    gui.optsWdgs[gui.guestPwEnInd]->updateVar->set(QStringLiteral("On"));
    gui.UpdateWidgetsEnableState();
    QCOMPARE(disabledKeys(gui), QStringLiteral("PSW"));
}

QTEST_MAIN(TstOptsGuiRules)
#include "tst_optsgui_rules.moc"
