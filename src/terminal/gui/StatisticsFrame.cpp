#include "terminal/gui/StatisticsFrame.h"

#include "charts/gui/AutosaveFiles.h"

#include "charts/gui/ChartWindow.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/Guarded.h"
#include "terminal/ResultsLog.h"
#include "terminal/Statistics.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/TerminalResults.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalSaves.h"
#include "terminal/gui/TerminalBoxes.h"
#include "terminal/gui/TerminalState.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QThread>

#include "core/GuiBridge.h"

#include <optional>

#include <mutex>
#include <string>
#include <vector>

QPointer<QWidget> tessel_BtnInfoStatistics;

namespace {

const char *const kCmTip = "C_m (machine capability) = ( USL - LSL ) / ( 6 * stdev )";
const char *const kCmkTip = "C_mk (machine capability index) = lowest of:\n( USL - avg ) / ( 3 * stdev )\n"
                            "( avg - LSL ) / ( 3 * stdev )";

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The frame's labels and buttons name no font: they take the program's text font, in which
// the row of fifteen cells fits the window's fixed width in every torque unit.
QFont statisticsFont()
{
    return tk::font(QStringLiteral("Calibri 9"));
}

// Outer space of a cell as Tk gives it: left and right, top and bottom.
struct Pad {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Pad pad(int x, int y)
{
    return {x, x, y, y};
}

Pad pad(int left, int right, int y)
{
    return {left, right, y, y};
}

Qt::Alignment alignmentOf(const QString &sticky)
{
    Qt::Alignment a;
    const bool e = sticky.contains(QLatin1Char('e')), w = sticky.contains(QLatin1Char('w'));
    const bool n = sticky.contains(QLatin1Char('n')), s = sticky.contains(QLatin1Char('s'));
    if (!(e && w))
        a |= e ? Qt::AlignRight : w ? Qt::AlignLeft : Qt::AlignHCenter;
    if (!(n && s))
        a |= n ? Qt::AlignTop : s ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

QVariant padProperty(int a, int b)
{
    return a == b ? QVariant(a) : QVariant(QStringLiteral("%1 %2").arg(a).arg(b));
}

// A themed label of the frame in its cell. Its outer space keeps the frame's colour; the
// options stay readable as the widget's properties.
QLabel *label(QWidget *frame, const QString &text, int row, int column, const QString &sticky,
              Pad p, const QString &name = QString())
{
    auto *l = new QLabel(text, frame);
    l->setTextFormat(Qt::PlainText);
    l->setFont(statisticsFont());
    if (!name.isEmpty())
        l->setObjectName(name);
    const QString bg = QString::fromLatin1(mervantCommonBg);
    l->setProperty("bg", bg);
    l->setProperty("padx", padProperty(p.left, p.right));
    l->setProperty("pady", padProperty(p.top, p.bottom));
    l->setProperty("sticky", sticky);
    // A themed label has no border or padding of its own, whatever its frame's style says.
    l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; margin: %2px %3px %4px %5px; "
                                    "border: none; padding: 0px; }")
                         .arg(tkCssColor(bg))
                         .arg(p.top)
                         .arg(p.right)
                         .arg(p.bottom)
                         .arg(p.left));
    tk::gridOf(frame)->addWidget(l, row, column, 1, 1, alignmentOf(sticky));
    return l;
}

// A value label showing a text variable.
QLabel *valueLabel(QWidget *frame, const TkVarPtr &var, const QString &name, int row, int column,
                   const QString &sticky, Pad p)
{
    QLabel *l = label(frame, var ? var->get() : QString(), row, column, sticky, p, name);
    if (var) {
        TkVar *v = var.get();
        QObject::connect(v, &TkVar::changed, l, [l, v] { l->setText(v->get()); });
    }
    return l;
}

TkButton *button(QWidget *frame, const QString &name, const QString &text, const char *bg, int row)
{
    auto *b = new TkButton(frame);
    b->setObjectName(name);
    b->setFont(statisticsFont());
    b->setText(text);
    tk::configure(b, {{QStringLiteral("bg"), QString::fromLatin1(bg)},
                      {QStringLiteral("fg"), QString::fromLatin1(mervantWhite)}});
    b->setProperty("widthChars", 12);
    b->setRequestedSize(tk::charsWidth(b->font(), 12) + 8, 0);
    tk::grid(tk::gridOf(frame), b, row, 14, 1, 1, QStringLiteral("e"), 15, 5);
    return b;
}

void addToolTip(QWidget *frame, QWidget *w, const char *text)
{
    new ToolTip(w, QString::fromLatin1(text), 0.0, true, 1.0, 10, 10, true, {}, {}, frame);
}

// Sets the window's text variables from one copy of the statistics. GUI thread only, so that
// two copies never interleave.
void setTexts(const tessel_StatisticsTexts &t)
{
    const std::pair<const TkVarPtr &, const std::string &> vars[] = {
        {tessel_statistics_SL, t.SL},
        {tessel_statistics_targetTorque_for_label, t.targetTorque_for_label},
        {tessel_statistics_USL, t.USL},
        {tessel_statistics_LSL, t.LSL},
        {tessel_statistics_N, t.N},
        {tessel_statistics_avg, t.avg},
        {tessel_statistics_min, t.min},
        {tessel_statistics_max, t.max},
        {tessel_statistics_spread, t.spread},
        {tessel_statistics_stdev, t.stdev},
        {tessel_statistics_Cm, t.Cm},
        {tessel_statistics_Cmk, t.Cmk},
    };
    for (const auto &[var, text] : vars) {
        if (var)
            var->set(QString::fromStdString(text));
    }
}

tessel_StatisticsTexts currentTexts()
{
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_Results.statistics.texts;
}

void showCurrentTexts()
{
    setTexts(currentTexts());
}

std::optional<std::string> torqueCaption(const tessel_ResultHistory &history)
{
    if (!history.tessel_ChartTUnits)
        return std::nullopt;
    return history.tessel_ChartTUnits->caption;
}

} // namespace

void tessel_BuildStatisticsFrame(QWidget *frame)
{
    const QString w = QStringLiteral("w"), e = QStringLiteral("e");
    // The frame's cells share one font: the frame's own.
    frame->setFont(statisticsFont());

    label(frame, QStringLiteral("Tolerance:"), 0, 0, e, pad(5, 5));
    label(frame, QStringLiteral("Torque Target:"), 1, 0, e, pad(5, 5));

    auto *tolerance = new TkCombobox(frame);   // readonly: only the listed items
    tolerance->setObjectName(QStringLiteral("tessel_statistics_SL"));
    tolerance->setFont(statisticsFont());
    for (const char *item : TESSEL_STATISTICS_TOLERANCES)
        tolerance->addItem(QString::fromLatin1(item));
    tolerance->setProperty("state", QStringLiteral("readonly"));
    tolerance->setProperty("widthChars", 4);
    tolerance->setMinimumContentsLength(4);
    tolerance->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolerance->setIconSize(QSize(0, 0));   // its items have no icon: 4 characters and the arrow
    tk::grid(tk::gridOf(frame), tolerance, 0, 1, 1, 1, QString(), 5, 5);
    // A read-only combo box: a framed field with its arrow, and a framed list that drops below
    // it with the chosen item marked.
    tolerance->setStyleSheet(QStringLiteral(
        "QComboBox { combobox-popup: 0; background-color: white; color: black; border: 1px solid #808080;"
        " padding: 1px 1px 1px 2px; margin: 5px; }"
        " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 12px;"
        " border-left: 1px solid #808080; }"
        " QComboBox QAbstractItemView { border: 1px solid #808080; background-color: white; color: black;"
        " selection-background-color: #4682B4; selection-color: white; outline: 0; }"));
    if (const TkVarPtr sl = tessel_statistics_SL) {
        const auto follow = [tolerance, v = sl.get()] {
            const int index = tolerance->findText(v->get(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            tolerance->setCurrentIndex(index);
        };
        follow();
        QObject::connect(sl.get(), &TkVar::changed, tolerance, follow);
    }
    // Every choice recomputes, the item already chosen included (activated, not changed).
    QObject::connect(tolerance, &QComboBox::textActivated, tolerance, [](const QString &text) {
        runGuarded("tolerance list", [&] { _terminal_update_statistics(text); });
    });

    valueLabel(frame, tessel_statistics_targetTorque_for_label,
               QStringLiteral("tessel_statistics_targetTorque_for_label"), 1, 1, QString(), pad(0, 5));

    label(frame, QStringLiteral("USL:"), 0, 2, w, pad(10, 1, 5));
    label(frame, QStringLiteral("LSL:"), 1, 2, w, pad(10, 1, 5));
    valueLabel(frame, tessel_statistics_USL, QStringLiteral("tessel_statistics_USL"), 0, 3, w, pad(1, 5));
    valueLabel(frame, tessel_statistics_LSL, QStringLiteral("tessel_statistics_LSL"), 1, 3, w, pad(1, 5));

    label(frame, QStringLiteral("Number of results:"), 0, 4, e, pad(20, 1, 5));
    label(frame, QStringLiteral("Average torque:"), 1, 4, e, pad(20, 1, 5));
    valueLabel(frame, tessel_statistics_N, QStringLiteral("tessel_statistics_N"), 0, 5, w, pad(1, 5));
    valueLabel(frame, tessel_statistics_avg, QStringLiteral("tessel_statistics_avg"), 1, 5, w, pad(1, 5));

    label(frame, QStringLiteral("Min torque:"), 0, 6, e, pad(20, 1, 5));
    label(frame, QStringLiteral("Max torque:"), 1, 6, e, pad(20, 1, 5));
    valueLabel(frame, tessel_statistics_min, QStringLiteral("tessel_statistics_min"), 0, 7, w, pad(1, 5));
    valueLabel(frame, tessel_statistics_max, QStringLiteral("tessel_statistics_max"), 1, 7, w, pad(1, 5));

    label(frame, QStringLiteral("Torque spread:"), 0, 8, e, pad(20, 1, 5));
    label(frame, QStringLiteral("Sample Std.Dev:"), 1, 8, e, pad(20, 1, 5));
    valueLabel(frame, tessel_statistics_spread, QStringLiteral("tessel_statistics_spread"), 0, 9, w,
               pad(1, 5));
    valueLabel(frame, tessel_statistics_stdev, QStringLiteral("tessel_statistics_stdev"), 1, 9, w,
               pad(1, 5));

    // C_m and C_mk: a large C, its subscript at the bottom of the next cell, the equals sign.
    const struct {
        const char *subscript;
        const TkVarPtr &var;
        const char *name;
        const char *tip;
    } capabilities[] = {
        {"m ", tessel_statistics_Cm, "tessel_statistics_Cm", kCmTip},
        {"mk", tessel_statistics_Cmk, "tessel_statistics_Cmk", kCmkTip},
    };
    for (int row = 0; row < 2; ++row) {
        const auto &c = capabilities[row];
        QLabel *big = label(frame, QStringLiteral("     C"), row, 10, e, pad(30, 0, 3));
        QFont font = big->font();
        font.setPointSize(13);
        big->setFont(font);
        QLabel *sub = label(frame, QString::fromLatin1(c.subscript), row, 11, QStringLiteral("sw"), pad(0, 3));
        QLabel *equals = label(frame, QStringLiteral(" ="), row, 12, tk::kNsew, pad(0, 5));
        QLabel *value = valueLabel(frame, c.var, QString::fromLatin1(c.name), row, 13, w, pad(5, 5));
        for (QWidget *cell : {static_cast<QWidget *>(big), static_cast<QWidget *>(sub),
                              static_cast<QWidget *>(equals), static_cast<QWidget *>(value)})
            addToolTip(frame, cell, c.tip);
    }

    TkButton *info = button(frame, QStringLiteral("tessel_BtnInfoStatistics"), QStringLiteral("Info"),
                            mervantBlue, 0);
    info->command = [] { tessel_StatisticsInfoBtn(); };
    tessel_BtnInfoStatistics = info;
    // Grey and without command until the worker has two results.
    tessel_BtnSaveStatistics = button(frame, QStringLiteral("tessel_BtnSaveStatistics"),
                                      QStringLiteral("Save Statistics"), mervantGrey, 1);
}

void tessel_ShowStatistics()
{
    if (onGuiThread())
        showCurrentTexts();
    else
        guibridge::post(showCurrentTexts);   // read when it runs: never an older state after a newer
}

void _terminal_update_statistics(const QString &tolerance)
{
    tessel_StatisticsTexts texts;
    {
        std::lock_guard lock(tessel_ResultsLock);
        tessel_StatisticsState &statistics = tessel_Results.statistics;
        statistics.texts.SL = tolerance.toStdString();
        _terminal_update_statistics(statistics, torqueCaption(tessel_Results.history));
        texts = statistics.texts;
    }
    if (onGuiThread())
        setTexts(texts);
    else
        tessel_ShowStatistics();
}

void tessel_StatisticsInfoBtn()
{
    tessel_TargetSet targets;
    {
        std::lock_guard lock(tessel_ResultsLock);
        targets = tessel_Results.statistics.tessel_statistics_TargetTorques;
    }
    DialogParentScope parent(terminalPopup.data());
    dialogs().showInfo(QString::fromLatin1(TESSEL_STATISTICS_INFO_TITLE),
                       QString::fromStdString(tessel_statisticsInfoText(targets)));
}

void tessel_SaveStatistics()
{
    // One view of the statistics and the results, taken before the dialog opens.
    tessel_StatisticsTexts texts;
    bool hasNOK = false;
    std::vector<std::string> printStrings;
    std::optional<std::string> caption;
    {
        std::lock_guard lock(tessel_ResultsLock);
        const tessel_ResultHistory &history = tessel_Results.history;
        if (history.resultCount() < TESSEL_STATISTICS_MIN_RESULTS)
            return;
        texts = tessel_Results.statistics.texts;
        hasNOK = tessel_Results.statistics.tessel_statistics_hasNOK;
        printStrings = history.tessel_PrintStrings;
        caption = torqueCaption(history);
    }
    // The file holds what the frame shows.
    if (onGuiThread())
        setTexts(texts);

    const std::string unitWord = caption ? tessel_statistics_unitWord(*caption) : std::string();
    const std::string report = tessel_buildStatisticsReport(texts, unitWord, hasNOK, printStrings);

    // The chooser sits on the terminal, as the log's does, and never writes over the file an
    // autosave is writing: that would empty it.
    const QString extension = QString::fromLatin1(TESSEL_STATISTICS_FILE_EXTENSION);
    bool refused = false;
    const std::optional<QString> chosen = tessel_ChooseTerminalFile(
        terminalPopup.data(), QString::fromLatin1(TESSEL_STATISTICS_DIALOG_TITLE),
        QStringLiteral("%1 (*%2)").arg(QString::fromLatin1(TESSEL_STATISTICS_FILE_TYPE), extension), extension.mid(1),
        tessel_AutosaveOf::NoAutosave, QStringLiteral("Error"), &refused);
    if (refused)
        return;
    const tessel_StatisticsSaveOutcome out =
        tessel_SaveStatistics(report, chosen);
    if (out.saved) {
        tessel_StatisticsFilePath = *chosen;
        std::lock_guard lock(tessel_ResultsLock);
        // A result that arrived while the dialog was open is not in the file.
        if (out.clearUnsaved && tessel_Results.history.resultCount() == static_cast<int>(printStrings.size()))
            tessel_Results.tessel_hasUnsavedResult = false;
    }
    tessel_ShowTerminalBox(out.box);
}
