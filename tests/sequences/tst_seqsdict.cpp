// The sequence descriptors: their keys at load, what seqsdict_InitModule sets (also when the
// editor is built again), and how the fields built from them check what is typed.

#include "support_seqs.h"

#include "core/CommonGui.h"
#include "core/GuiBridge.h"
#include "sequences/SeqsDict.h"
#include "sequences/SeqsPrgsDict.h"
#include "sequences/SeqsTimesDict.h"
#include "sequences/SeqsTrsDict.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include <QTest>

using namespace seqtest;

namespace {

// A test appends the shown text to this prefix, so the box must name the same value the field
// falls back to: an empty program entry gives the prefix followed by "1".
const QString kInvalid = QStringLiteral("Invalid value!\nResetting to default value: ");

// The keys seqsdict_InitModule sets, beside the variables.
struct StepKeys {
    QString labelTxt;
    // Optionals keep "key not set" apart from a set value, so a record without a limit never
    // equals one whose limit is 0.
    std::optional<ParamValue> minVal, maxVal;
    std::optional<int> widthWdg, labelWidth, index, withKeyboard, colSpanWdg;
    // The defaulted comparison goes member by member. A key added to this struct is compared at
    // once, but it also has to be filled in by keysOf.
    bool operator==(const StepKeys &) const = default;
};

StepKeys keysOf(const ParamDesc &d)
{
    // A missing caption becomes an empty string, so those two cases compare equal. The other keys
    // keep their unset state.
    return {d.labelTxt.value_or(QString()), d.minVal, d.maxVal, d.widthWdg, d.labelWidth,
            d.index, d.withKeyboard, d.colSpanWdg};
}

std::vector<StepKeys> allStepKeys()
{
    // The result holds copies, in the order programs, transitions, times. A snapshot taken before
    // seqsdict_InitModule therefore stays as it was when the shared records are written again.
    std::vector<StepKeys> out;
    for (auto *table : {&seqsPrgsDict_Dictionaries, &seqsTrsDict_Dictionaries,
                        &seqsTimeDict_Dictionaries})
        for (ParamDesc *d : *table)
            out.push_back(keysOf(*d));
    return out;
}

std::vector<TkVarPtr> allVariables()
{
    // The two single fields come first, which shifts the step records by two: the variable of
    // program entry n, counted from 0, is at 2 + n.
    std::vector<TkVarPtr> out{seqsdict_CurrentSeqsDict.updateVar,
                              seqsdict_BarcodeEntryDict.updateVar};
    for (auto *table : {&seqsPrgsDict_Dictionaries, &seqsTrsDict_Dictionaries,
                        &seqsTimeDict_Dictionaries})
        for (ParamDesc *d : *table)
            out.push_back(d->updateVar);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. The descriptors are global and
// keep what seqsdict_InitModule wrote, so a test that needs the load state has to stand before
// those that call it.
class TstSeqsDict : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    // Qt Test calls this before each test function and before each data row, so the error boxes
    // counted in a row are its own.
    void init() { dialogs_ = installDialogs(); }

    // Runs first: nothing has called seqsdict_InitModule yet.
    void descriptorsAtLoad();
    void initSetsStepKeysOnSharedRecords();
    void repeatedInitGivesNewVariablesAndSameLists();
    void stepFieldsCheckWhatIsTyped_data();
    void stepFieldsCheckWhatIsTyped();
    void linkKindDoesNotWrap();
    void barcodeKeepsSixteenCharacters();

private:
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

void TstSeqsDict::descriptorsAtLoad()
{
    // These three lists are filled by seqsdict_InitModule, whereas the tables they mirror already
    // hold their sixteen records at load.
    QVERIFY(seqsdict_PrgDictionaries.empty());
    QVERIFY(seqsdict_TrDictionaries.empty());
    QVERIFY(seqsdict_TimeDictionaries.empty());
    for (const TkVarPtr &v : allVariables())
        QVERIFY(!v);
    QVERIFY(!seqsdict_CurrentSeqsUpdVar && !seqsdict_BarcodeEntryUpdVar);
    QVERIFY(!seqsPrgsDict_GenericProg1EntryUpdVar && !seqsTimeDict_GenericTrTime16UpdVar);

    QCOMPARE(int(seqsPrgsDict_Dictionaries.size()), 16);
    QCOMPARE(int(seqsTrsDict_Dictionaries.size()), 16);
    QCOMPARE(int(seqsTimeDict_Dictionaries.size()), 16);
    // Positions count from 0 and names from 1, so position 4 holds Prog5. Samples from the start,
    // middle and end catch a table in the wrong order.
    QCOMPARE(seqsPrgsDict_Dictionaries[4], &seqsPrgsDict_GenericProg5EntryDict);
    QCOMPARE(seqsTrsDict_Dictionaries[15], &seqsTrsDict_GenericTr16SelectDict);
    QCOMPARE(seqsTimeDict_Dictionaries[0], &seqsTimeDict_GenericTrTime1Dict);

    // The sixteen members of a family are equal at load.
    for (auto *table : {&seqsPrgsDict_Dictionaries, &seqsTrsDict_Dictionaries,
                        &seqsTimeDict_Dictionaries})
        for (ParamDesc *d : *table)
            QVERIFY(keysOf(*d) == keysOf(*table->front()));
    const ParamDesc &p = seqsPrgsDict_GenericProg1EntryDict;
    QCOMPARE(*p.labelTxt, QStringLiteral("Program"));
    // The lower limit is 1 only until seqsdict_InitModule sets it to 0; the upper limit of 64
    // stays.
    QCOMPARE(*p.minVal, ParamValue(1));
    QCOMPARE(*p.maxVal, ParamValue(64));
    QCOMPARE(*p.default_, ParamValue(1));
    QVERIFY(!p.withKeyboard && !p.index && !p.widthWdg);
    QCOMPARE(*seqsTrsDict_GenericTr1SelectDict.labelTxt, QStringLiteral("Transition"));
    QCOMPARE(*seqsTimeDict_GenericTrTime1Dict.widthWdg, 10);
    QCOMPARE(*seqsTimeDict_GenericTrTime1Dict.multiplier, ParamValue(10));
    QCOMPARE(*seqsTimeDict_GenericTrTime1Dict.minVal, ParamValue(0.3));
    QCOMPARE(*seqsTimeDict_GenericTrTime1Dict.maxVal, ParamValue(10.0));

    // White on steel blue, the tool's caption colours.
    const std::initializer_list<const ParamDesc *> coloured{
        &seqsdict_ChooseSeqDict, &seqsdict_CurrentSeqsDict, &seqsdict_BarcodeSeqDict,
        &seqsdict_BarcodeEntryDict, &p, &seqsTrsDict_GenericTr9SelectDict,
        &seqsTimeDict_GenericTrTime3Dict};
    // keysOf leaves colours out, so the equality loop above says nothing about them. These seven
    // records are checked one by one instead.
    for (const ParamDesc *d : coloured) {
        QCOMPARE(*d->bgLabel, QString::fromLatin1(mervantBlue));
        QCOMPARE(*d->fgLabel, QString::fromLatin1(mervantWhite));
    }
}

void TstSeqsDict::initSetsStepKeysOnSharedRecords()
{
    seqsdict_InitModule();
    QCOMPARE(int(seqsdict_PrgDictionaries.size()), 16);
    QCOMPARE(*seqsdict_PrgDictionaries[0]->labelTxt, QStringLiteral("Prog 1"));
    QCOMPARE(*seqsdict_PrgDictionaries[15]->labelTxt, QStringLiteral("Prog 16"));
    // The transition captions have two blanks before the number, also when it has two digits.
    QCOMPARE(*seqsdict_TrDictionaries[0]->labelTxt, QStringLiteral("Link  1"));
    QCOMPARE(*seqsdict_TrDictionaries[11]->labelTxt, QStringLiteral("Link  12"));

    for (int i = 0; i < 16; ++i) {
        // Pointers are compared here, not contents: the lists must refer to the same records as
        // the tables and not to copies.
        QCOMPARE(seqsdict_PrgDictionaries[i], seqsPrgsDict_Dictionaries[i]);
        QCOMPARE(seqsdict_TrDictionaries[i], seqsTrsDict_Dictionaries[i]);
        QCOMPARE(seqsdict_TimeDictionaries[i], seqsTimeDict_Dictionaries[i]);
        for (auto *list : {&seqsdict_PrgDictionaries, &seqsdict_TrDictionaries,
                           &seqsdict_TimeDictionaries}) {
            // The index counts from 0 while the caption counts from 1, so "Prog 1" carries index 0
            // and "Prog 16" index 15.
            QCOMPARE(*(*list)[i]->index, i);
            QVERIFY((*list)[i]->updateVar);
        }
        const ParamDesc &p = *seqsdict_PrgDictionaries[i];
        QCOMPARE(*p.minVal, ParamValue(0));
        QCOMPARE(*p.maxVal, ParamValue(64));
        QCOMPARE(*p.widthWdg, 8);
        QCOMPARE(*p.labelWidth, 8);
        QCOMPARE(*p.colSpanWdg, 2);
        QCOMPARE(*p.withKeyboard, keyboard_NUMPAD);
        QCOMPARE(*seqsdict_TrDictionaries[i]->widthWdg, 8);
        // Transition rows get a width but no keyboard key, unlike the program and time rows.
        QVERIFY(!seqsdict_TrDictionaries[i]->withKeyboard);
        QCOMPARE(*seqsdict_TimeDictionaries[i]->widthWdg, 4);
        QCOMPARE(*seqsdict_TimeDictionaries[i]->withKeyboard, keyboard_NUMPAD);
    }
    QVERIFY(seqsdict_CurrentSeqsDict.updateVar && seqsdict_BarcodeEntryDict.updateVar);

    // One record behind both holders.
    seqsPrgsDict_Dictionaries[4]->extra.insert(QStringLiteral("probe"), 1);
    QVERIFY(seqsdict_PrgDictionaries[4]->extra.contains(QStringLiteral("probe")));
    // The records outlive this test, so the probe entry is removed again before later tests read
    // them.
    seqsPrgsDict_Dictionaries[4]->extra.clear();
}

void TstSeqsDict::repeatedInitGivesNewVariablesAndSameLists()
{
    seqsdict_InitModule();
    const auto keys = allStepKeys();
    const auto vars = allVariables();
    // Copies of the lists, so that the comparison below is with their state after the first call.
    const auto prgList = seqsdict_PrgDictionaries;
    const auto trList = seqsdict_TrDictionaries;
    const auto timeList = seqsdict_TimeDictionaries;

    Host host;
    vgui_GuiElement builtBefore(host.frame, 0, 0, *seqsdict_PrgDictionaries[2]);
    // Two single fields come first in vars, then the programs, so 2 + 2 is the variable of the
    // third program entry.
    QCOMPARE(builtBefore.updateVar, vars[2 + 2]);

    // Lists that grew instead of being rebuilt would hold 16 + 3 * 16 = 64 entries after these
    // rounds and fail the comparison.
    for (int round = 0; round < 3; ++round)
        seqsdict_InitModule();

    QVERIFY(allStepKeys() == keys);
    QVERIFY(seqsdict_PrgDictionaries == prgList);
    QVERIFY(seqsdict_TrDictionaries == trList);
    QVERIFY(seqsdict_TimeDictionaries == timeList);
    const auto newVars = allVariables();
    for (std::size_t i = 0; i < vars.size(); ++i)
        QVERIFY(newVars[i] && newVars[i] != vars[i]);
    // A field built earlier keeps the variable it was built with, so building the editor again
    // does not redirect it.
    QCOMPARE(builtBefore.updateVar, vars[2 + 2]);
}

void TstSeqsDict::stepFieldsCheckWhatIsTyped_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("errorBox");
    // Zero is kept because seqsdict_InitModule lowered the limit from 1 to 0.
    QTest::newRow("program 0 stays") << "prg" << "0" << "0" << false;
    QTest::newRow("program 64") << "prg" << "64" << "64" << false;
    // A number outside the limits is moved to the nearer one without a box: 65 becomes 64, and -1
    // becomes 0.
    QTest::newRow("program 65") << "prg" << "65" << "64" << false;
    QTest::newRow("program -1") << "prg" << "-1" << "0" << false;
    // Text that is no whole number brings the box and the default of 1, not the lower limit of 0.
    QTest::newRow("program empty") << "prg" << "" << "1" << true;
    QTest::newRow("program not whole") << "prg" << "2.5" << "1" << true;
    QTest::newRow("time 0.2") << "time" << "0.2" << "0.3" << false;
    // The upper limit is shown with its decimal, as "10.0" and not "10".
    QTest::newRow("time 12") << "time" << "12" << "10.0" << false;
    QTest::newRow("time 2.5") << "time" << "2.5" << "2.5" << false;
    QTest::newRow("time empty") << "time" << "" << "0.3" << true;
    // The comma is not taken as a decimal sign, so the entry counts as invalid and falls back to
    // 0.3.
    QTest::newRow("time comma") << "time" << "1,5" << "0.3" << true;
}

void TstSeqsDict::stepFieldsCheckWhatIsTyped()
{
    QFETCH(QString, family);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, errorBox);
    seqsdict_InitModule();
    Host host;
    const ParamDesc &d = family == QLatin1String("prg") ? *seqsdict_PrgDictionaries[6]
                                                        : *seqsdict_TimeDictionaries[6];
    vgui_GuiElement field(host.frame, 0, 0, d);
    // The variable is set directly and entryEval called by hand, so the check runs without key
    // presses or a change of focus.
    field.updateVar->set(typed);
    field.entryEval();
    QCOMPARE(field.updateVar->get(), shown);
    const auto boxes = errors(*dialogs_);
    // A failed QCOMPARE leaves the function, so boxes[0] is read only when there is a box.
    QCOMPARE(boxes.size(), std::size_t(errorBox ? 1 : 0));
    if (errorBox) {
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QCOMPARE(boxes[0].text, kInvalid + shown);
    }
}

void TstSeqsDict::linkKindDoesNotWrap()
{
    seqsdict_InitModule();
    Host host;
    vgui_GuiElement field(host.frame, 0, 0, *seqsdict_TrDictionaries[0]);
    QCOMPARE(field.updateVar->get(), QStringLiteral("Time"));
    field.btnDecCb();
    QCOMPARE(field.updateVar->get(), QStringLiteral("Time"));
    // From "Time", three steps up give "Ok", "Auto" and "Auto" again: the last option holds, just
    // as the step down above held at the first.
    const QStringList seen{QStringLiteral("Ok"), QStringLiteral("Auto"), QStringLiteral("Auto")};
    for (const QString &expected : seen) {
        field.btnIncCb();
        QCOMPARE(field.updateVar->get(), expected);
    }
}

void TstSeqsDict::barcodeKeepsSixteenCharacters()
{
    seqsdict_InitModule();
    Host host;
    vgui_GuiElement field(host.frame, 0, 0, seqsdict_BarcodeEntryDict);
    QVERIFY(!field.btnKeyboard);
    field.updateVar->set(QStringLiteral("0123456789ABCDEF"));
    field.entryEval();
    QVERIFY(errors(*dialogs_).empty());
    // Seventeen characters, one past the limit. The sixteen before it passed without a box, so the
    // single box counted below belongs to this entry.
    field.updateVar->set(QStringLiteral("0123456789ABCDEFG"));
    field.entryEval();
    const auto boxes = errors(*dialogs_);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, QStringLiteral("Too Many Characters Inserted!"));
    // The extra "G" is gone. What remains is also the text that was accepted just before.
    QCOMPARE(field.updateVar->get(), QStringLiteral("0123456789ABCDEF"));
}

// The fields are widgets and need a QApplication, which this macro creates.
QTEST_MAIN(TstSeqsDict)
#include "tst_seqsdict.moc"
