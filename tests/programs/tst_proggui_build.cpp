// The program editor as built: records, fields and their pages, identity frame, selector and
// the state the switch, control and mode rules leave on the defaults.

#include "support_editor.h"

#include "programs/ProgsDict.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QTabWidget>
#include <QTest>

using namespace editortest;

// Checks an editor right after it is built, by comparing its widgets with the global program
// records and the parameter dictionaries. Nearly every test builds its own Editor first and then
// reads or changes the globals, since building an editor starts the records afresh. The
// data-driven state test instead keeps one editor for its rows and releases it on the last of
// them. Tests that go further write a record or the selector's variable, load the program, and
// read back the fields or the stored record.
class TstProgGuiBuild : public QObject {
    Q_OBJECT
private slots:
    void recordsAndFieldsInRecordOrder();
    void pagesInTheirOrderWithTheirFields();
    void hiddenPreReverseDelayTravelsWithTheRecord();
    void identityFieldsReadOnlyAtDefaults();
    void selectorStartsAtOneWithPadButton();
    void freshStateOfSwitchesAndModes_data();
    void freshStateOfSwitchesAndModes();
    void returnInSelectorNavigatesInsteadOfEvaluating();
};

void TstProgGuiBuild::recordsAndFieldsInRecordOrder()
{
    Editor e;
    QCOMPARE(progs_Programs.size(), std::size_t(64));
    // Program numbers count from 1 and the vector from 0, so program n sits at index n - 1.
    for (int i = 0; i < 64; ++i)
        QCOMPARE(progs_Programs[std::size_t(i)].progNumber, i + 1);
    QCOMPARE(e.gui->progsParamsWdg.size(), std::size_t(57));
    for (int i = 0; i < 57; ++i) {
        const vgui_GuiElement *f = e.gui->progsParamsWdg[std::size_t(i)];
        QCOMPARE(f->wdgName, *progsdict_Dictionaries[std::size_t(i)].wdgName);
        // Both sides are pointers, so this asks for the very same variable and not just an equal
        // text: a write through the dictionary then reaches the field.
        QCOMPARE(f->updateVar, progsdict_Dictionaries[std::size_t(i)].updateVar);
        QCOMPARE(f->topLevel, e.window);
    }
    // A second editor (only tests build one) starts from 64 fresh records, not 128.
    Editor again;
    QCOMPARE(progs_Programs.size(), std::size_t(64));
}

void TstProgGuiBuild::pagesInTheirOrderWithTheirFields()
{
    Editor e;
    QTabWidget *tabs = e.gui->tabPanel;
    QCOMPARE(tabs->count(), 5);
    const QStringList texts = {" TORQUE & ANGLE ", " RAMP & TIME ", " PVT & RT ",
                               " REVERSE & PRE-REV ", " OTHER "};
    // The member names do not follow the order on screen: tab5 stands third, ahead of tab3 and
    // tab4.
    const QWidget *pages[] = {e.gui->tab1, e.gui->tab2, e.gui->tab5, e.gui->tab3, e.gui->tab4};
    for (int i = 0; i < 5; ++i) {
        // Qt takes a single & in a tab text as a shortcut mark, so a literal one is stored as &&
        // and folded back here before comparing.
        QCOMPARE(tabs->tabText(i).replace("&&", "&"), texts[i]);
        QCOMPARE(tabs->widget(i), pages[i]);
    }
    // Finds a field by its label's cell in the grid of its parent frame. For a label missing from
    // that grid, row and column stay at -1, which matches no expected place.
    const auto placeOf = [&](const ParamDesc &d) {
        const vgui_GuiElement &f = e.field(d);
        int row = -1, col = -1, rs = 0, cs = 0;
        auto *grid = qobject_cast<QGridLayout *>(f.parentFrame->layout());
        grid->getItemPosition(grid->indexOf(f.Label), &row, &col, &rs, &cs);
        return std::make_tuple(f.parentFrame.data(), row, col);
    };
    QCOMPARE(placeOf(progsdict_TAControlDict), std::make_tuple((QWidget *)e.gui->tab1, 0, 0));
    QCOMPARE(placeOf(progsdict_StartAtValDict), std::make_tuple((QWidget *)e.gui->tab1, 13, 0));
    QCOMPARE(placeOf(progsdict_MaxTimeDict), std::make_tuple((QWidget *)e.gui->tab2, 7, 0));
    QCOMPARE(placeOf(progsdict_PrevalingModeDict), std::make_tuple((QWidget *)e.gui->tab5, 8, 0));
    QCOMPARE(placeOf(progsdict_RunningTorqueMaxDict), std::make_tuple((QWidget *)e.gui->tab5, 17, 0));
    QCOMPARE(placeOf(progsdict_AutoRevDelayDict), std::make_tuple((QWidget *)e.gui->tab3, 10, 0));
    QCOMPARE(placeOf(progsdict_Zorb05DriverDict), std::make_tuple((QWidget *)e.gui->tab4, 12, 0));

    // Empty grid rows take no height: the first field of PVT & RT sits at the top.
    tabs->setCurrentWidget(e.gui->tab5);
    // The layout of the page just brought to the front is settled by pending events; the geometry
    // read next could be stale without this.
    QCoreApplication::processEvents();
    QVERIFY(e.field(progsdict_PrevalingModeDict).Label->geometry().top() < 10);
}

void TstProgGuiBuild::hiddenPreReverseDelayTravelsWithTheRecord()
{
    Editor e;
    // A widget on a page that is not current counts as invisible. With this page in front, and the
    // auto-reverse delay visible below, the switch can only be invisible because it is hidden
    // itself.
    e.gui->tabPanel->setCurrentWidget(e.gui->tab3);
    QCoreApplication::processEvents();
    vgui_GuiElement &sw = e.field(progsdict_PreRevDelayOnOffDict);
    QVERIFY(!sw.Label->isVisible());
    QVERIFY(!sw.widget->isVisible());
    QVERIFY(e.field(progsdict_AutoRevDelayDict).Label->isVisible());

    // Written after the editor is built, which would otherwise replace it with a fresh record.
    // Program 2 is index 1; its stored 1 must load as "On", and "Off" must be saved as 0.
    progs_Programs[1].valuesArray[18] = std::int64_t(1);
    e.set(progsdict_selectProgDict, "2");
    e.gui->LoadNewProg();
    QCOMPARE(e.text(progsdict_PreRevDelayOnOffDict), QString("On"));
    e.set(progsdict_PreRevDelayOnOffDict, "Off");
    QVERIFY(e.gui->SaveCurrent());
    QCOMPARE(std::get<std::int64_t>(progs_Programs[1].valuesArray[18]), std::int64_t(0));
}

void TstProgGuiBuild::identityFieldsReadOnlyAtDefaults()
{
    Editor e;
    QCOMPARE(e.gui->ScrewdriverFrame->title(), QString("CONTROLLER && SCREWDRIVER"));   // a literal &
    QCOMPARE(e.gui->progFrame->title(), QString("PROGRAMS"));
    const std::pair<vgui_GuiElement *, QString> values[] = {
        {e.gui->ScrewdriverModel.get(), "None Connected"}, {e.gui->ScrewdriverSN.get(), "0"},
        {e.gui->ScrewdriverFatC.get(), "0"}, {e.gui->ControllerMacAddr.get(), "0"},
        {e.gui->ControllerVersion.get(), "0"}, {e.gui->StationName.get(), "None Connected"}};
    for (const auto &[f, shown] : values) {
        QCOMPARE(f->updateVar->get(), shown);
        QCOMPARE(tk::state(f->widget), tk::kDisabled);
        QCOMPARE(tk::cget(f->widget, "disabledbackground").toString(), QString("white"));
        auto *entry = qobject_cast<QLineEdit *>(f->widget.data());
        // The cast gives null for anything but a line edit, so this checks the widget's type along
        // with its read-only flag.
        QVERIFY(entry && entry->isReadOnly());
    }
    QCOMPARE(e.gui->ScrewdriverModelLbl->Label->text(), QString("Screwdriver"));
    QCOMPARE(e.gui->ScrewdriverModelLbl->Label->alignment(), Qt::AlignCenter);
    QCOMPARE(e.gui->StationNameLbl->Label->text(), QString("Station Name"));
    // The scan and the download write the variables; the fields follow.
    progsdict_ScrewdriverModelDict.updateVar->set(progsdict_ScrewdriverModelName(4));
    // Read from the widget itself, because the variable would hold the new name even if the field
    // did not follow it.
    QCOMPARE(qobject_cast<QLineEdit *>(e.gui->ScrewdriverModel->widget.data())->text(),
             QString("NXD-Q1.5"));
}

void TstProgGuiBuild::selectorStartsAtOneWithPadButton()
{
    Editor e;
    QCOMPARE(e.selector(), QString("1"));
    QCOMPARE(e.gui->programSelected, 1);
    QCOMPARE(e.gui->progSelNum->updateVar, progs_CurrentProgramUpdVar);
    // The selector element has no pad button of its own; the one pressed below belongs to the
    // editor.
    QVERIFY(!e.gui->progSelNum->btnKeyboard);
    QCOMPARE(e.gui->progSelLbl->Label->text(), QString("Choose Program"));
    e.gui->btnKeyboard->invoke();
    QVERIFY(e.gui->prgSelPopup);
    QCOMPARE(e.gui->prgSelPopup->windowTitle(), QString("Select Program"));
    e.gui->closeProgSelNumpad();
}

void TstProgGuiBuild::freshStateOfSwitchesAndModes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ramp") << 27 << false << "0.3";
    QTest::newRow("run time") << 28 << false << "0.0";
    QTest::newRow("min time") << 29 << false << "0.0";
    QTest::newRow("max time") << 30 << false << "20.0";
    QTest::newRow("auto-rev delay") << 43 << false << "0.3";
    QTest::newRow("serial print value") << 44 << false << "0";
    QTest::newRow("target torque") << 0 << true << "0.5";
    QTest::newRow("running-torque mode") << 50 << true << "Off";
    QTest::newRow("target angle") << 3 << false << "180";
    // The expected text comes from the dictionary's default, so these rows check that the field
    // shows it and is disabled, while the literal rows also pin the value.
    for (int i : {32, 33, 37, 38, 41, 42})
        QTest::addRow("mode group %d", i) << i << false << progsdict_DefaultText(progsdict_Dictionaries[std::size_t(i)]);
    for (int i : {51, 52, 53, 54, 55, 56})
        QTest::addRow("running torque %d", i) << i << false << progsdict_DefaultText(progsdict_Dictionaries[std::size_t(i)]);
    QTest::newRow("downshift torque") << 9 << false << "0.0";
    QTest::newRow("downshift angle") << 10 << false << "120";
    QTest::newRow("downshift speed") << 8 << false << "600";
    // Keep this row last: the test releases the shared editor when it meets this name.
    QTest::newRow("starting-at value") << 6 << true << "0.0";
}

void TstProgGuiBuild::freshStateOfSwitchesAndModes()
{
    // The function runs once per data row, and the rows only read, so one editor serves them all.
    static std::unique_ptr<Editor> e;
    if (!e)
        e = std::make_unique<Editor>();
    QFETCH(int, index);
    QFETCH(bool, enabled);
    QFETCH(QString, shown);
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(index)];
    QCOMPARE(e->enabled(d), enabled);
    QCOMPARE(e->text(d), shown);
    // A static would outlive main, and with it the application object that widgets need, so the
    // editor is destroyed here. The name must match the last row's.
    if (QString(QTest::currentDataTag()) == "starting-at value")
        e.reset();
}

void TstProgGuiBuild::returnInSelectorNavigatesInsteadOfEvaluating()
{
    Editor e;
    QWidget *entry = e.gui->progSelNum->widget;
    focus(entry);
    e.set(progsdict_selectProgDict, "70");
    key(entry, Qt::Key_Return);
    // The field's own evaluation would have brought 70 down to 64 without a word.
    QCOMPARE(e.takeBoxes(), QStringList{"error|ERROR|Invalid Program.\nPlease insert a program in range from 1 to 64."});
    // The refused 70 is replaced by the number of the program still shown.
    QCOMPARE(e.selector(), QString("1"));
    e.set(progsdict_selectProgDict, "3");
    // The keypad's Enter is a different key code from Return, so it needs its own check. The
    // description then proves that the record was loaded, not just the number accepted.
    QTest::keyClick(entry, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(e.gui->programSelected, 3);
    QCOMPARE(e.text(progsdict_DescProgDict), QString("Program 3"));
}

QTEST_MAIN(TstProgGuiBuild)
#include "tst_proggui_build.moc"
