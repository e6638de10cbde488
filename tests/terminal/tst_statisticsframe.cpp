// The terminal's statistics frame: its cells, the texts it shows as results arrive and as the
// tolerance changes (also from the worker's thread, never mixing two states), the "Info" box,
// and "Save Statistics" with its dialog, boxes and file.

#include "charts/gui/ChartWindow.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/support_fullfile.h"
#include "terminal/ResultStep.h"
#include "terminal/Statistics.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/StatisticsFrame.h"
#include "terminal/gui/TerminalState.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <clocale>
#include <memory>
#include <thread>

using Kind = ScriptedDialogService::Kind;

namespace {

// The result string the controller sends for one rundown, as bytes of its record.
std::vector<std::uint8_t> resultString(const std::string &target, const std::string &finalTorque,
                                       const std::string &units = "Nm", const std::string &okNok = "OK")
{
    // With an angle target, units "deg" describes the target field only. The final torque is still
    // a torque, so its unit field falls back to "Nm"; for other units both fields carry the same
    // text.
    const std::string torqueUnits = units == "deg" ? "Nm" : units;
    // Fields are told apart by position, so the runs of empty and zero fields have to stay. Only
    // the verdict, the target with its unit, the final torque and the torque unit vary;
    // resultString("1.20", "1.21") gives a record with "1.20,Nm" as the target and "1.21" further
    // on as the final torque.
    const std::string record = "BX1," + okNok + ",3,D,NXD-R20,815," + target + "," + units
                             + ",0.85,450,2,4,,,," + finalTorque + ",0,0,0,0,725,0,0,0,0,0,0,"
                             + torqueUnits + ",deg,rpm,s,12/11/26 10:31:07,,Nm";
    return {record.begin(), record.end()};
}

// The worker's part of a result: listed and collected under the lock, then shown.
void addResult(const std::vector<std::uint8_t> &bytes, bool show = true)
{
    {
        // The lock covers numbering, listing and the unsaved mark together, so another thread sees
        // either the whole result or none of it. The block ends before tessel_ShowStatistics() is
        // called, so the lock is not held while the frame is being updated.
        std::lock_guard lock(tessel_ResultsLock);
        // Numbers start at 1. The count is read under the same lock that guards the listing, so
        // the number fits the place the result takes.
        const int number = tessel_Results.history.resultCount() + 1;
        tessel_listResult(tessel_Results.history, tessel_Results.statistics, number, bytes);
        tessel_Results.tessel_hasUnsavedResult = true;
    }
    // With show false the result is in the shared state while the labels still show the one
    // before, a gap that saveWritesTheShownStatistics() depends on.
    if (show)
        tessel_ShowStatistics();
}

// Each torque is listed and shown on its own, so the frame passes through every intermediate
// count, as it does with a real run of rundowns.
void addResults(const std::string &target, std::initializer_list<const char *> torques)
{
    for (const char *t : torques)
        addResult(resultString(target, t));
}

// Returns null when the frame has no grid layout, when the cell is empty or when it holds
// something other than a label, so callers can check the pointer instead of crashing.
QLabel *labelAt(QWidget *frame, int row, int column)
{
    auto *grid = qobject_cast<QGridLayout *>(frame->layout());
    if (!grid)
        return nullptr;
    QLayoutItem *item = grid->itemAtPosition(row, column);
    return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

// Finds the label by object name. A missing label yields a text that contains the name, so the
// comparison fails with a readable message and no null pointer is followed.
QString shown(QWidget *frame, const char *name)
{
    auto *l = frame->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

// The eleven values as the labels show them, in the order of the statistics texts.
QStringList shownValues(QWidget *frame)
{
    // The order must stay the same as in values() and in the expected lists below, because they
    // are compared position by position. The count is at index 3, which
    // workerThreadNeverMixesStates() reads directly.
    QStringList out;
    for (const char *name : {"tessel_statistics_targetTorque_for_label", "tessel_statistics_USL",
                             "tessel_statistics_LSL", "tessel_statistics_N", "tessel_statistics_avg",
                             "tessel_statistics_min", "tessel_statistics_max", "tessel_statistics_spread",
                             "tessel_statistics_stdev", "tessel_statistics_Cm", "tessel_statistics_Cmk"})
        out << shown(frame, name);
    return out;
}

// Flattens the computed texts into the order of shownValues(), so computation and frame can be
// compared as whole lists. The tolerance text SL is left out because the list box shows it, not a
// label.
QStringList values(const tessel_StatisticsTexts &t)
{
    QStringList out;
    for (const std::string *s : {&t.targetTorque_for_label, &t.USL, &t.LSL, &t.N, &t.avg, &t.min, &t.max,
                                 &t.spread, &t.stdev, &t.Cm, &t.Cmk})
        out << QString::fromStdString(*s);
    return out;
}

// The count starts as "0" while the rest is "N/A"; init() gives the variables these same texts.
const QStringList kInitial{"N/A", "N/A", "N/A", "0", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"};
// Worked from 1.21, 1.25, 1.19 and 1.23 with target 1.20. The limits are 1.20 ± 0.06 and the mean
// is 1.22. The squared deviations sum to 0.0020; divided by 3 (n - 1), the root is 0.0258. Cm is
// 0.12 / (6 * 0.0258) = 0.77. Cmk takes the nearer limit: (1.26 - 1.22) / (3 * 0.0258) = 0.52,
// against 1.03 on the lower side.
const QStringList kFourAt5{"1.20 Nm", "1.26 Nm", "1.14 Nm", "4", "1.22 Nm", "1.19 Nm",
                           "1.25 Nm", "0.06 Nm", "0.0258", "0.77", "0.52"};
// The same four torques at 10%: only the limits and the two capabilities differ. The limits are
// 1.20 ± 0.12, so Cm is 0.24 / 0.155 = 1.55 and Cmk is (1.32 - 1.22) / 0.0775 = 1.29.
const QStringList kFourAt10{"1.20 Nm", "1.32 Nm", "1.08 Nm", "4", "1.22 Nm", "1.19 Nm",
                            "1.25 Nm", "0.06 Nm", "0.0258", "1.55", "1.29"};

// Chooses an item of the tolerance list as the user does: the list opens and the item is clicked.
void chooseTolerance(QComboBox *combo, const QString &item)
{
    // An item that is not in the list gives -1. The QVERIFY then leaves this helper only, and the
    // calling test goes on to its own comparisons.
    const int index = combo->findText(item);
    QVERIFY(index >= 0);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // The click needs the item's place on the screen, so the popup has to be visible before the
    // rectangle is asked for.
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 30000);
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    // visualRect() is in viewport coordinates, so the click must go to the viewport and not to the
    // view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // Waiting for the popup to close lets the choice take effect before the caller reads the
    // labels.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 30000);
}

// A file that cannot be opened gives "<missing>", which a comparison can tell from a file that
// exists but is empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// A dialog service that lets one more result arrive while the save dialog is open.
class ResultDuringDialog : public ScriptedDialogService {
public:
    QString saveFileName(const QString &title, const QString &filter, const QString &suffix) override
    {
        // The result is added before the base class hands out the queued answer, so it falls
        // between the opening of the dialog and the choice of a path. addResult() takes
        // tessel_ResultsLock on the same thread, so the save must be able to do without that lock
        // while it waits for the dialog.
        addResult(resultString("1.20", "1.22"));
        return ScriptedDialogService::saveFileName(title, filter, suffix);
    }
};

} // namespace

// Qt Test calls initTestCase() once and init() and cleanup() around every test function, and
// around every row where a function has a matching "_data" slot. Each row therefore gets a new
// terminal widget, a new frame and a new record of dialog calls.
class TestStatisticsFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cells_data();
    void cells();
    void toolTips();
    void toleranceList();
    void buttons();
    void workedCasesAsResultsArrive();
    void toleranceChoiceRecomputes();
    void worksBeforeAnyResult();
    void workerThreadNeverMixesStates();
    void infoBox_data();
    void infoBox();
    void saveNeedsTwoResults();
    void aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten();
    void saveWritesTheShownStatistics_data();
    void saveWritesTheShownStatistics();
    void saveCancelled();
    void saveToUnwritablePlace();
    void resultDuringDialogStaysUnsaved();

private:
    // Looks the list up by object name at each call, so no pointer to it outlives the frame it
    // belongs to.
    QComboBox *tolerance() const { return frame_->findChild<QComboBox *>(QStringLiteral("tessel_statistics_SL")); }

    std::unique_ptr<QWidget> terminal_;
    // Not owned: the frame dies with terminal_, so cleanup() has to clear this pointer.
    QWidget *frame_ = nullptr;
    // Shared with the installed dialog service, so a test can queue answers before the call and
    // read the recorded boxes after it.
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

void TestStatisticsFrame::initTestCase()
{
    guibridge::install();
}

void TestStatisticsFrame::init()
{
    // The general state is set up first; the statistics variables are assigned after it and before
    // the frame is built, since the frame's labels and list show these variables.
    tessel_InitTerminalState();
    // What the opening creates before it builds the frame.
    tessel_statistics_USL = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_LSL = TkVar::newString(QStringLiteral("N/A"));
    // The starting tolerance. The list shows this text at once, and the limits in kFourAt5 are
    // worked out from it.
    tessel_statistics_SL = TkVar::newString(QStringLiteral("5%"));
    tessel_statistics_Cmk = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_targetTorque_for_label = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_N = TkVar::newString(QStringLiteral("0"));
    tessel_statistics_avg = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_stdev = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_min = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_max = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_spread = TkVar::newString(QStringLiteral("N/A"));
    tessel_statistics_Cm = TkVar::newString(QStringLiteral("N/A"));
    {
        std::lock_guard lock(tessel_ResultsLock);
        // The torque label carries the unit for the results. workerThreadNeverMixesStates() passes
        // the same "TORQUE [Nm]" to the pure computation, so both sides start from the same unit.
        tessel_Results.history.tessel_ChartTUnits = tessel_ChartTUnit{0, "TORQUE [Nm]"};
    }

    terminal_ = std::make_unique<QWidget>();
    terminal_->setObjectName(QStringLiteral("terminalPopup"));
    // The boxes use terminalPopup as their parent, so it must point at this widget before any test
    // opens one.
    terminalPopup = terminal_.get();
    frame_ = new QWidget(terminal_.get());
    frame_->setObjectName(QStringLiteral("statsFrame"));
    tessel_BuildStatisticsFrame(frame_);
    terminal_->show();

    dialogs_ = std::make_shared<ScriptedDialogService>();
    // A new service for every row starts with no recorded calls and no queued answers, so counts
    // such as "exactly two calls" hold for one row alone.
    setDialogService(dialogs_);
}

void TestStatisticsFrame::cleanup()
{
    // Destroys the frame with its parent. Events still queued are processed afterwards, while no
    // frame exists, so they do not spill into the next test.
    terminal_.reset();
    frame_ = nullptr;
    QApplication::processEvents();
}

// One row per label of the grid. Cell (0, 1) has no row because the tolerance list sits there;
// toleranceList() checks that place.
void TestStatisticsFrame::cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sticky");
    QTest::addColumn<QVariant>("padx");
    QTest::addColumn<QVariant>("pady");

    const QVariant p0(0), p1(1), p5(5), p3(3);
    // Uneven padding is kept as text with two numbers, left then right as Tk writes it, while even
    // padding is a plain number. This is why the column type is QVariant.
    const QVariant p10_1(QStringLiteral("10 1")), p20_1(QStringLiteral("20 1")), p30_0(QStringLiteral("30 0"));
    struct Cell {
        int row, column;
        const char *text, *sticky;
        QVariant padx, pady;
    };
    // Each capability symbol is put together from neighbouring cells: a large "C" in column 10,
    // then "m" or "mk" in column 11 held to the bottom left, which makes it look like a subscript,
    // then " =" and the value.
    const Cell cells[] = {
        {0, 0, "Tolerance:", "e", p5, p5},          {1, 0, "Torque Target:", "e", p5, p5},
        {1, 1, "N/A", "", p0, p5},                  {0, 2, "USL:", "w", p10_1, p5},
        {1, 2, "LSL:", "w", p10_1, p5},             {0, 3, "N/A", "w", p1, p5},
        {1, 3, "N/A", "w", p1, p5},                 {0, 4, "Number of results:", "e", p20_1, p5},
        {1, 4, "Average torque:", "e", p20_1, p5},  {0, 5, "0", "w", p1, p5},
        {1, 5, "N/A", "w", p1, p5},                 {0, 6, "Min torque:", "e", p20_1, p5},
        {1, 6, "Max torque:", "e", p20_1, p5},      {0, 7, "N/A", "w", p1, p5},
        {1, 7, "N/A", "w", p1, p5},                 {0, 8, "Torque spread:", "e", p20_1, p5},
        {1, 8, "Sample Std.Dev:", "e", p20_1, p5},  {0, 9, "N/A", "w", p1, p5},
        {1, 9, "N/A", "w", p1, p5},                 {0, 10, "     C", "e", p30_0, p3},
        {1, 10, "     C", "e", p30_0, p3},          {0, 11, "m ", "sw", p0, p3},
        {1, 11, "mk", "sw", p0, p3},                {0, 12, " =", "nsew", p0, p5},
        {1, 12, " =", "nsew", p0, p5},              {0, 13, "N/A", "w", p5, p5},
        {1, 13, "N/A", "w", p5, p5},
    };
    for (const Cell &c : cells)
        QTest::addRow("%d,%d", c.row, c.column) << c.row << c.column << QString::fromLatin1(c.text)
                                                 << QString::fromLatin1(c.sticky) << c.padx << c.pady;
}

void TestStatisticsFrame::cells()
{
    // Fetched names and types must match the columns added in cells_data(), otherwise Qt Test
    // aborts the run.
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, sticky);
    QFETCH(QVariant, padx);
    QFETCH(QVariant, pady);

    QLabel *l = labelAt(frame_, row, column);
    QVERIFY(l);
    QCOMPARE(l->text(), text);
    QCOMPARE(l->property("sticky").toString(), sticky);
    QCOMPARE(l->property("padx"), padx);
    QCOMPARE(l->property("pady"), pady);
    QCOMPARE(l->property("bg").toString(), QString::fromLatin1(mervantCommonBg));
    // The large C of the capabilities; every other label keeps the frame's font.
    QCOMPARE(l->font().pointSize(), column == 10 ? 13 : frame_->font().pointSize());
    QCOMPARE(l->font().family(), frame_->font().family());
}

void TestStatisticsFrame::toolTips()
{
    const QString cm = QStringLiteral("C_m (machine capability) = ( USL - LSL ) / ( 6 * stdev )");
    const QString cmk = QStringLiteral("C_mk (machine capability index) = lowest of:\n"
                                       "( USL - avg ) / ( 3 * stdev )\n( avg - LSL ) / ( 3 * stdev )");
    // Keyed by the widget a tip belongs to, so a second tip on the same widget is caught before it
    // could replace the first.
    QMap<QWidget *, QString> tips;
    for (ToolTip *tip : frame_->findChildren<ToolTip *>()) {
        QVERIFY(tip->enabled());
        QVERIFY(!tips.contains(tip->widget));
        // A tip's message can hold more than one kind of value. The kind is checked first because
        // std::get throws when the variant holds another one.
        QVERIFY(std::holds_alternative<QString>(tip->msg()));
        tips.insert(tip->widget, std::get<QString>(tip->msg()));
    }
    // Four cells in each of two rows, columns 10 to 13, make eight. Together with the loop below
    // this shows that no other widget of the frame carries a tip.
    QCOMPARE(tips.size(), 8);
    for (int column = 10; column <= 13; ++column) {
        // Every piece of a symbol has the tip, so it appears wherever the pointer rests between
        // the "C" and the value. A missing label would look up an empty text and fail.
        QCOMPARE(tips.value(labelAt(frame_, 0, column)), cm);
        QCOMPARE(tips.value(labelAt(frame_, 1, column)), cmk);
    }
}

void TestStatisticsFrame::toleranceList()
{
    QComboBox *combo = tolerance();
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, QStringList({"3%", "4%", "5%", "6%", "7%", "8%", "9%", "10%"}));
    QCOMPARE(combo->currentText(), QStringLiteral("5%"));
    QCOMPARE(combo->property("state").toString(), QStringLiteral("readonly"));
    QCOMPARE(combo->property("widthChars").toInt(), 4);
    // These start at -1 so that a list which is not in the grid cannot pass for one at a valid
    // place.
    int row = -1, column = -1, rs = 0, cs = 0;
    auto *grid = qobject_cast<QGridLayout *>(frame_->layout());
    grid->getItemPosition(grid->indexOf(combo), &row, &column, &rs, &cs);
    // QPoint takes x first, so (1, 0) means column 1, row 0.
    QCOMPARE(QPoint(column, row), QPoint(1, 0));

    // Typing does not enter text; the list follows its variable.
    QTest::keyClicks(combo, QStringLiteral("12"));
    // A list that is not editable may still use the keys to search its items, so the check is on
    // the items and not on the current choice.
    QVERIFY(combo->findText(QStringLiteral("12")) < 0);
    // Setting the variable must move the list, the opposite direction to a user's choice, which
    // toleranceChoiceRecomputes() covers.
    tessel_statistics_SL->set(QStringLiteral("8%"));
    QCOMPARE(combo->currentText(), QStringLiteral("8%"));
}

void TestStatisticsFrame::buttons()
{
    // The handles are kept as a more general type, so the casts can give null; both are checked
    // before use.
    auto *info = qobject_cast<TkButton *>(tessel_BtnInfoStatistics.data());
    auto *save = qobject_cast<TkButton *>(tessel_BtnSaveStatistics.data());
    QVERIFY(info && save);
    QCOMPARE(info->text(), QStringLiteral("Info"));
    QCOMPARE(save->text(), QStringLiteral("Save Statistics"));
    QCOMPARE(tk::cget(info, QStringLiteral("bg")).toString(), QString::fromLatin1(mervantBlue));
    QCOMPARE(tk::cget(save, QStringLiteral("bg")).toString(), QString::fromLatin1(mervantGrey));
    for (TkButton *b : {info, save}) {
        QCOMPARE(tk::cget(b, QStringLiteral("fg")).toString(), QString::fromLatin1(mervantWhite));
        QCOMPARE(b->property("widthChars").toInt(), 12);
        auto *grid = qobject_cast<QGridLayout *>(frame_->layout());
        int row = -1, column = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
        QCOMPARE(column, 14);
        QCOMPARE(row, b == info ? 0 : 1);
    }
    QVERIFY(info->command);
    // "Info" can be used from the start, whereas "Save Statistics" has no command until the worker
    // gives it one.
    QVERIFY(!save->command);

    // "Save Statistics" before the worker enables it does nothing.
    addResults("1.20", {"1.21", "1.25"});
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(dialogs_->calls().empty());

    QTest::mouseClick(info, Qt::LeftButton);
    // Exactly one call in total shows both that the click on "Save Statistics" left no trace and
    // that a simulated click does reach a button with a command.
    QCOMPARE(dialogs_->calls().size(), std::size_t(1));
    QCOMPARE(dialogs_->calls()[0].title, QStringLiteral("Statistics info"));
}

void TestStatisticsFrame::workedCasesAsResultsArrive()
{
    QCOMPARE(shownValues(frame_), kInitial);
    addResults("1.20", {"1.21"});
    // One result is enough for the limits and the average. Minimum, maximum, spread and everything
    // built on the deviation stay "N/A" until there is a second.
    QCOMPARE(shownValues(frame_), QStringList({"1.20 Nm", "1.26 Nm", "1.14 Nm", "1", "1.21 Nm", "N/A",
                                               "N/A", "N/A", "N/A", "N/A", "N/A"}));
    addResults("1.20", {"1.25", "1.19", "1.23"});
    QCOMPARE(shownValues(frame_), kFourAt5);

    // A NOK result counts like an OK one; a result line without a target changes nothing.
    addResult(resultString("1.20", "1.22", "Nm", "NOK"));
    QCOMPARE(shown(frame_, "tessel_statistics_N"), QStringLiteral("5"));
    const QStringList fiveShown = shownValues(frame_);
    // These bytes hold a verdict but no target. The result is still listed in the history, yet it
    // must not enter the statistics, so all eleven texts are compared with those taken just
    // before.
    addResult(std::vector<std::uint8_t>{'O', 'K', ' ', 'n', 'o', ' ', 'l', 'a', 'b', 'e', 'l', 's'});
    QCOMPARE(shownValues(frame_), fiveShown);

    // An angle target turns everything but the count to "N/A", for good.
    addResult(resultString("25.0", "1.20", "deg"));
    // The count goes on to 6 although the other values are gone, because the angle result is
    // counted too.
    QCOMPARE(shownValues(frame_), QStringList({"N/A", "N/A", "N/A", "6", "N/A", "N/A", "N/A", "N/A",
                                               "N/A", "N/A", "N/A"}));
    // A new tolerance recomputes everything, which would bring the values back if the angle result
    // had not been remembered.
    chooseTolerance(tolerance(), QStringLiteral("10%"));
    QCOMPARE(shown(frame_, "tessel_statistics_N"), QStringLiteral("6"));
    QCOMPARE(shown(frame_, "tessel_statistics_Cmk"), QStringLiteral("N/A"));
}

void TestStatisticsFrame::toleranceChoiceRecomputes()
{
    addResults("1.20", {"1.21", "1.25", "1.19", "1.23"});
    chooseTolerance(tolerance(), QStringLiteral("10%"));
    QCOMPARE(tessel_statistics_SL->get(), QStringLiteral("10%"));
    QCOMPARE(shownValues(frame_), kFourAt10);
    {
        std::lock_guard lock(tessel_ResultsLock);
        // The choice must also reach the shared state, since the next result is computed from the
        // tolerance stored there.
        QCOMPARE(tessel_Results.statistics.texts.SL, std::string("10%"));
    }

    // The same item again recomputes too: values collected since the last update show.
    {
        std::lock_guard lock(tessel_ResultsLock);
        // Puts a torque straight into the collected values without showing it, so only a
        // recomputation can make it visible.
        tessel_Results.statistics.tessel_statistics_FinalTorques.push_back(1.20);
    }
    // The item is already chosen, so nothing changes in the list. Recomputing therefore has to
    // hang on the activation and not on a change of text.
    chooseTolerance(tolerance(), QStringLiteral("10%"));
    // The count is the telling check: the average of the five is 6.08 / 5 = 1.216 and still reads
    // "1.22 Nm".
    QCOMPARE(shown(frame_, "tessel_statistics_N"), QStringLiteral("5"));
    QCOMPARE(shown(frame_, "tessel_statistics_avg"), QStringLiteral("1.22 Nm"));

    // The next result is computed with the tolerance chosen.
    chooseTolerance(tolerance(), QStringLiteral("3%"));
    addResults("1.20", {"1.20"});
    // Limits at 3% are 1.20 ± 0.036, that is 1.236 and 1.164, shown rounded to two places.
    QCOMPARE(shown(frame_, "tessel_statistics_USL"), QStringLiteral("1.24 Nm"));
    QCOMPARE(shown(frame_, "tessel_statistics_LSL"), QStringLiteral("1.16 Nm"));
}

void TestStatisticsFrame::worksBeforeAnyResult()
{
    chooseTolerance(tolerance(), QStringLiteral("8%"));
    QCOMPARE(tolerance()->currentText(), QStringLiteral("8%"));
    // With no target there is nothing to derive limits from, so a new tolerance leaves every label
    // as it was.
    QCOMPARE(shownValues(frame_), kInitial);
}

void TestStatisticsFrame::workerThreadNeverMixesStates()
{
    // The worker adds results and asks for them to be shown while the user changes the
    // tolerance. Whatever the frame shows at any moment must be the statistics of some number
    // of the results at the tolerance the list shows.
    const char *torques[] = {"1.21", "1.25", "1.19", "1.23", "1.18", "1.27", "1.22", "1.20",
                             "1.24", "1.26", "1.17", "1.21", "1.23", "1.19", "1.25", "1.22"};
    const int kResults = 300;
    std::vector<std::string> lines;
    // Holds final torques, not whole records: the sixteen values repeat until there are 300.
    for (int i = 0; i < kResults; ++i)
        lines.push_back(torques[i % 16]);

    // The expected texts for every count and tolerance, from the pure computation.
    std::map<std::pair<int, std::string>, QStringList> expected;
    for (const char *tol : TESSEL_STATISTICS_TOLERANCES) {
        // A fresh local state per tolerance grows by one result at a time, so every count from 0
        // to 300 gets its texts in one pass. The worker has not started yet and nothing is shared,
        // so no lock is needed.
        tessel_StatisticsState s;
        s.texts.SL = tol;
        expected[{0, tol}] = values(s.texts);
        for (int n = 1; n <= kResults; ++n) {
            const auto bytes = resultString("1.20", lines[n - 1]);
            // The time source is replaced by a fixed text, so the print string does not depend on
            // when the test runs.
            const std::string print = buildPrintStrings(bytes, [] { return std::string("D T"); }).printString;
            tessel_statistics_addResult(print, s, std::string("TORQUE [Nm]"));
            expected[{n, tol}] = values(s.texts);
        }
    }

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kResults; ++i) {
            addResult(resultString("1.20", lines[i]));
            // A short pause after every seventh result gives the user's side a chance to run
            // between bursts.
            if (i % 7 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });

    int checks = 0;
    QStringList mismatch;
    // "5%" stands twice in a row so that choosing the current item again is tried during the race
    // as well.
    const char *choices[] = {"3%", "10%", "5%", "5%", "7%"};
    int k = 0;
    // At least five rounds run even if the worker is done early, so each entry of choices is used
    // once.
    while (!done || checks < 5) {
        QComboBox *combo = tolerance();
        const int index = combo->findText(QString::fromLatin1(choices[k++ % 5]));
        combo->setCurrentIndex(index);
        // Setting the index from code does not send textActivated, which Qt keeps for the user's
        // own choice, so it is sent by hand.
        emit combo->textActivated(combo->itemText(index));
        // Runs updates queued for this thread. Labels and list are then read with no event
        // processing in between, so they belong to one moment.
        QApplication::processEvents();
        const QStringList now = shownValues(frame_);
        const int n = now[3].toInt();
        const std::string tol = combo->currentText().toStdString();
        // A pair of count and tolerance that was not computed gives an empty list from the map,
        // which also counts as a mismatch.
        if (expected[{n, tol}] != now)
            mismatch = now;
        ++checks;
        if (!mismatch.isEmpty())
            break;
    }
    // Joined before any check, because a failing QVERIFY2 returns from the function and destroying
    // a thread that is still joinable ends the program.
    worker.join();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch.join(QStringLiteral(" | "))));

    // Once the worker's last show has run, the frame shows the final state.
    QTRY_COMPARE_WITH_TIMEOUT(shown(frame_, "tessel_statistics_N"), QString::number(kResults), 30000);
    const QStringList finalTexts = expected[{kResults, tolerance()->currentText().toStdString()}];
    QCOMPARE(shownValues(frame_), finalTexts);
}

void TestStatisticsFrame::infoBox_data()
{
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("text");

    const QString one = QStringLiteral(
        "\nThe C_m and C_mk values displayed are not representative of the Drivon system capability "
        "if:\n  - testing on a static joint (always use a joint simulator)\n  - the screwdriving "
        "program is not optimally configured\n  - the number of results is too low\n\nAre your C_m "
        "or C_mk values unsatisfactory?\nContact your representative for technical advice, or refer "
        "to the operator manual for the optimal configuration of the screwdriving program parameters");
    // The text depends on what has arrived: nothing, one common torque target, an angle target, or
    // differing torque targets. One result already gets the general text, although the
    // capabilities themselves need two.
    QTest::newRow("no result") << QStringList()
                               << QStringLiteral(
                                      "C_m and C_mk are the machine capability and machine capability "
                                      "index, respectively.\nThey are six-sigma measures of the precision "
                                      "of the screwdriver. Perform at least two rundowns in torque control "
                                      "mode to obtain values for C_m and C_mk.");
    QTest::newRow("one result") << QStringList{"1.20"} << one;
    QTest::newRow("one target") << QStringList{"1.20", "1.20", "1.20"} << one;
    QTest::newRow("angle after torque")
        << QStringList{"1.20", "1.20", "1.20", "deg"}
        << QStringLiteral("C_m and C_mk statistics are not available for angle control tightening mode.");
    QTest::newRow("second target")
        << QStringList{"1.20", "1.30"}
        << QStringLiteral("C_m and C_mk statistics are only available if all results have the same target torque.");
}

void TestStatisticsFrame::infoBox()
{
    QFETCH(QStringList, targets);
    QFETCH(QString, text);
    for (const QString &t : targets) {
        if (t == QLatin1String("deg"))
            addResult(resultString("25.0", "1.20", "deg"));
        else
            addResult(resultString(t.toStdString(), "1.21"));
    }
    // Runs the button's command directly; the mouse path is covered in buttons().
    qobject_cast<TkButton *>(tessel_BtnInfoStatistics.data())->invoke();
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].kind, Kind::Info);
    QCOMPARE(calls[0].title, QStringLiteral("Statistics info"));
    QCOMPARE(calls[0].text, text);
    QCOMPARE(calls[0].parent, terminalPopup.data());
}

void TestStatisticsFrame::saveNeedsTwoResults()
{
    // Called directly because the button has no command here. With no result and with one, the
    // save returns before it opens any dialog.
    tessel_SaveStatistics();
    addResults("1.20", {"1.21"});
    tessel_SaveStatistics();
    QVERIFY(dialogs_->calls().empty());
    std::lock_guard lock(tessel_ResultsLock);
    // A save that did nothing must not mark the results as saved.
    QVERIFY(tessel_Results.tessel_hasUnsavedResult);
}

void TestStatisticsFrame::saveWritesTheShownStatistics_data()
{
    QTest::addColumn<bool>("nok");
    // The flag changes the verdict of the second result only. The torques are the same in both
    // rows, so the rows differ in the NOTE line and the verdict in the rundown texts.
    QTest::newRow("all OK") << false;
    QTest::newRow("with a NOK result") << true;
}

void TestStatisticsFrame::saveWritesTheShownStatistics()
{
    QFETCH(bool, nok);
    // Numbers in files never take the desktop's decimal comma.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::German));
    // The returned text belongs to the C library and may be overwritten by the next setlocale()
    // call, so it is copied first.
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // Where this locale is not installed the call changes nothing, and the Qt default set above
    // still covers numbers formatted through QLocale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    addResult(resultString("1.20", "1.21"));
    addResult(resultString("1.20", "1.25", "Nm", nok ? "NOK" : "OK"));
    addResult(resultString("1.20", "1.19"));
    // The worker's update of the last result is not shown yet when the user saves: the frame
    // is brought up to what the file holds.
    addResult(resultString("1.20", "1.23"), false);
    QCOMPARE(shown(frame_, "tessel_statistics_N"), QStringLiteral("3"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    // The answer must be queued before the save; without one the dialog counts as cancelled, as in
    // saveCancelled().
    dialogs_->queueAnswer(path);
    tessel_SaveStatistics();

    // Both locales are put back before the results are compared, so a failure there does not leave
    // German number formats to the tests that follow.
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    QLocale::setDefault(savedLocale);

    QCOMPARE(shownValues(frame_), kFourAt5);
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[0].kind, Kind::SaveFile);
    QCOMPARE(calls[0].title, QStringLiteral("Save As"));
    QCOMPARE(calls[0].text, QStringLiteral("CSV (comma delimited) (*.csv)"));
    QCOMPARE(calls[0].suffix, QStringLiteral("csv"));
    // The chooser sits on the terminal: it never raises the main window over it.
    QCOMPARE(calls[0].parent, terminalPopup.data());
    QCOMPARE(calls[1].kind, Kind::Info);
    QCOMPARE(calls[1].title, QStringLiteral("OK"));
    QCOMPARE(calls[1].text, QStringLiteral("Statistics report file saved correctly."));
    QCOMPARE(calls[1].parent, terminalPopup.data());

    // Labels such as "1.20 Nm" are split for the file: the unit moves to the first column, and the
    // number keeps the space that stood before it, hence "1.20 " with a blank at the end.
    QByteArray expected = "Statistical summary\n";
    if (nok)
        expected += "NOTE: one or more Screw NOK results were included in the statistics!\n";
    expected += "Tolerance %,5\n"
                "Target Torque Nm,1.20 \n"
                "USL Nm,1.26 \n"
                "LSL Nm,1.14 \n"
                "Screwdriving results count,4\n"
                "Average Torque Nm,1.22 \n"
                "Min Torque Nm,1.19 \n"
                "Max Torque Nm,1.25 \n"
                "Torque Spread Nm,0.06 \n"
                "Sample Standard Deviation,0.0258\n"
                "C_m (machine capability),0.77\n"
                "C_mk (machine capability index),0.52\n"
                "\n"
                "Rundown results\n";
    {
        std::lock_guard lock(tessel_ResultsLock);
        // The rundown texts are appended in order of arrival with nothing added between them, so
        // each must bring its own line ends.
        for (const std::string &p : tessel_Results.history.tessel_PrintStrings)
            expected += QByteArray::fromStdString(p);
        QVERIFY(!tessel_Results.tessel_hasUnsavedResult);
    }
    QCOMPARE(readAll(path), expected);
    QCOMPARE(tessel_StatisticsFilePath, path);

    const QByteArray samples = qgetenv("TESSEL_CALC_SAMPLES");
    // Only the row without a NOK result leaves a sample, and only if the environment names a
    // folder for it.
    if (!samples.isEmpty() && !nok) {
        const QString sample = QDir(QString::fromLocal8Bit(samples)).filePath(QStringLiteral("statistics.csv"));
        // QFile::copy() does not overwrite, so a sample from an earlier run has to go first.
        QFile::remove(sample);
        QVERIFY(QFile::copy(path, sample));
    }
}

// The statistics file takes its name but its folder cannot be put on the disk: the box says the
// file was written, and the results count as saved in it.
void TestStatisticsFrame::aSaveWhoseFolderIsNotSyncedSaysTheFileWasWritten()
{
    addResults("1.20", {"1.21", "1.25"});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    dialogs_->queueAnswer(path);
    {
        // Lives only for the length of the save, so the checks on the file afterwards run without
        // it.
        const DiskThatCannotWriteBack disk(false, true);
        tessel_SaveStatistics();
    }
    QVERIFY(QFileInfo::exists(path));
    // The path is remembered although the box is of the error kind, unlike in saveCancelled(),
    // where no file was written.
    QCOMPARE(tessel_StatisticsFilePath, path);
    const auto calls = dialogs_->calls();
    QCOMPARE(calls.back().kind, Kind::Error);
    QVERIFY2(calls.back().text.contains("was written") && calls.back().text.contains(path), qPrintable(calls.back().text));
}

void TestStatisticsFrame::saveCancelled()
{
    addResults("1.20", {"1.21", "1.25"});
    // Set beforehand so that the last check can tell "kept" from "cleared" or "overwritten".
    tessel_StatisticsFilePath = QStringLiteral("earlier.csv");
    tessel_SaveStatistics();   // no answer queued: the dialog is cancelled

    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, Kind::Error);
    QCOMPARE(calls[1].title, QStringLiteral("Error"));
    QCOMPARE(calls[1].text, QStringLiteral("Unable to save report file!"));
    QCOMPARE(calls[1].parent, terminalPopup.data());
    QCOMPARE(tessel_StatisticsFilePath, QStringLiteral("earlier.csv"));
    std::lock_guard lock(tessel_ResultsLock);
    QVERIFY(tessel_Results.tessel_hasUnsavedResult);
}

void TestStatisticsFrame::saveToUnwritablePlace()
{
    // A folder that cannot be written to, whoever runs the test: its place is taken by a file.
    addResults("1.20", {"1.21", "1.25"});
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent in this path is a regular file, so creating a file below it fails even for a user
    // who may write anywhere.
    const QString path = dir.filePath(QStringLiteral("not-a-folder/stats.csv"));
    dialogs_->queueAnswer(path);
    tessel_SaveStatistics();

    const auto calls = dialogs_->calls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[1].kind, Kind::Error);
    QCOMPARE(calls[1].title, QStringLiteral("Error"));
    QVERIFY2(calls[1].text.contains(path), qPrintable(calls[1].text));
    QCOMPARE(calls[1].parent, terminalPopup.data());
    // The folder still holds the blocking file alone, so a failed save leaves no partial or
    // temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("not-a-folder")});
    // Other tests write to this global path, so the check relies on each test starting from a
    // fresh state.
    QVERIFY(tessel_StatisticsFilePath.isEmpty());
    std::lock_guard lock(tessel_ResultsLock);
    QVERIFY(tessel_Results.tessel_hasUnsavedResult);
}

void TestStatisticsFrame::resultDuringDialogStaysUnsaved()
{
    auto service = std::make_shared<ResultDuringDialog>();
    // Replaces the service installed by init(), so dialogs_ receives nothing in this test and the
    // answer goes to the new one.
    setDialogService(service);
    addResults("1.20", {"1.21", "1.25"});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    service->queueAnswer(path);
    tessel_SaveStatistics();

    // The file holds the two results present when the report was built; the third is unsaved.
    const QByteArray file = readAll(path);
    QVERIFY2(file.contains("\nScrewdriving results count,2\n"), file.constData());
    // Each rundown text contributes one "Target:". The summary line reads "Target Torque" without
    // the colon there and is not counted.
    QCOMPARE(file.count("Target:"), 2);
    std::lock_guard lock(tessel_ResultsLock);
    QCOMPARE(tessel_Results.history.resultCount(), 3);
    // The save went well, yet the mark has to stay: clearing it would let the third result be lost
    // without a question.
    QVERIFY(tessel_Results.tessel_hasUnsavedResult);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestStatisticsFrame)
#include "tst_statisticsframe.moc"
