#include "terminal/gui/TerminalWindow.h"

#include "terminal/TerminalFiles.h"

#include "charts/gui/ChartWindow.h"
#include "charts/gui/InputGrab.h"
#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/Guarded.h"
#include "link/InterfaceGui.h"
#include "terminal/TerminalBoxGate.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/LogCommands.h"
#include "terminal/gui/RemoteControls.h"
#include "terminal/gui/StatisticsFrame.h"
#include "terminal/gui/TerminalClose.h"
#include "terminal/gui/TerminalServices.h"
#include "terminal/gui/TerminalState.h"
#include "terminal/gui/TerminalWorker.h"
#include "widgets/TkWidgets.h"
#include "widgets/ToolTip.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kBlue = QString::fromLatin1(mervantBlue);
const QString kWhite = QString::fromLatin1(mervantWhite);
const QString kGrey = QString::fromLatin1(mervantGrey);
const QString kRed = QString::fromLatin1(mervantRed);
const QString kBg = QString::fromLatin1(mervantCommonBg);

const QString kLogEmpty = QStringLiteral("Screwdriving log is empty");
// The texts the log and graph autosave toggles show while they are on.
const QString kAutosavingLog = QStringLiteral("Autosaving log to: %1");
const QString kAutosavingGraphs = QStringLiteral("Autosaving graphs in CSV format to: %1");

const int kTagProperty = QTextFormat::UserProperty + 1;

// The terminal window: its close button runs the close handler, which decides whether and how
// the window goes.
class TerminalPopup : public QWidget {
public:
    explicit TerminalPopup(QWidget *parent) : QWidget(parent, Qt::Window) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        // The window stays while its handler runs, whatever the worker does meanwhile.
        runGuarded("closeTerminalPopup", tessel_CloseTerminalAsItsButtonDoes);
    }
};

// Tk's grid with a pair of pady values (space above, space below). The widget is not
// restyled later, so its margin can be added to its style sheet.
void gridPadded(QGridLayout *grid, QWidget *w, int row, int column, const QString &sticky, int padx,
                int padTop, int padBottom)
{
    tk::grid(grid, w, row, column, 1, 1, sticky);
    w->setProperty("padx", padx);
    w->setProperty("pady", QStringLiteral("%1 %2").arg(padTop).arg(padBottom));
    w->setStyleSheet(w->styleSheet()
                     + QStringLiteral(" #%1 { margin: %2px %3px %4px %3px; }")
                           .arg(w->objectName())
                           .arg(padTop)
                           .arg(padx)
                           .arg(padBottom));
}

// Tk leaves a grid's spare room empty at its right and bottom when no column or row takes it.
void keepToTopLeft(QGridLayout *grid, int columns, int rows)
{
    grid->setColumnStretch(columns, 1);
    grid->setRowStretch(rows, 1);
}

QLabel *themedLabel(QWidget *parent, const QString &text, const QString &name = QString())
{
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    tk::configure(l, QStringLiteral("bg"), kBg);
    return l;
}

QGroupBox *labelFrame(QWidget *parent, const QString &name, const QString &text)
{
    auto *f = new QGroupBox(text, parent);
    f->setObjectName(name);
    f->setProperty("style", QStringLiteral("TLabelframe"));
    f->setProperty("padding", QStringLiteral("10"));
    tk::configure(f, {{QStringLiteral("borderwidth"), 2}, {QStringLiteral("relief"), QStringLiteral("solid")}});
    tk::gridOf(f)->setContentsMargins(10, 10, 10, 10);
    return f;
}

TkButton *textButton(QWidget *parent, const QString &name, const QString &text, const QString &bg,
                     int widthChars)
{
    auto *b = new TkButton(parent);
    b->setObjectName(name);
    b->setText(text);
    tk::configure(b, {{QStringLiteral("bg"), bg}, {QStringLiteral("fg"), kWhite}});
    if (widthChars > 0) {
        b->setProperty("widthChars", widthChars);
        b->setRequestedSize(tk::charsWidth(b->font(), widthChars) + 12, 0);
    }
    return b;
}

TkButton *toggleButton(QWidget *parent, const QString &name, std::function<void()> command)
{
    auto *b = new TkButton(parent);
    b->setObjectName(name);
    tk::configure(b, {{QStringLiteral("borderwidth"), 0}, {QStringLiteral("highlightthickness"), 0}});
    b->command = std::move(command);
    return b;
}

ToolTip *tipOn(QWidget *widget, ToolTip::Msg msg, bool enabled, QWidget *owner)
{
    auto *tip = new ToolTip(widget, std::move(msg), 0.0, true, 1.0, 10, 10, enabled, {}, {}, owner);
    tip->setObjectName(widget->objectName() + QStringLiteral("_tooltip"));
    return tip;
}

// A toggle is drawn as its autosave flag stands: the opening leaves the flags and files alone.
void drawToggle(QWidget *toggle, ToolTip *tip, const TkVarPtr &label, bool enabled,
                const QString &onText, const QString &path)
{
    tessel_SetToggleImage(toggle, enabled);
    if (enabled) {
        label->set(onText.arg(path));
        tip->set_enabled(true);
    }
}

void buildLamps(QWidget *frame, const QString &prefix, int count, const std::vector<tessel_LampGraphic> &table,
                std::vector<QPointer<QWidget>> &lamps)
{
    lamps.clear();
    QGridLayout *grid = tk::gridOf(frame);
    const QFont font = tk::font(QStringLiteral("Calibri 10"));
    for (int i = 0; i < count; ++i) {
        auto *lamp = new TkLabel(frame);
        lamp->setObjectName(prefix + QString::number(i));
        lamp->setFont(font);
        lamp->setWidthChars(10);
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setText(table.at(static_cast<std::size_t>(i)).label);
        tk::configure(lamp, {{QStringLiteral("bg"), QStringLiteral("grey")}, {QStringLiteral("fg"), QStringLiteral("white")}});
        if (i < 10)
            tk::grid(grid, lamp, 0, i, 1, 1, QString(), 5, 5);
        else
            tk::grid(grid, lamp, 1, i - 10, 1, 1, QString(), 5, 5);
        lamps.emplace_back(lamp);
    }
    keepToTopLeft(grid, 11, 2);
}

// The terminal window whose removal waits for a box, chooser or handler of its own.
QPointer<QWidget> terminalBeingRemoved;

// Forgets every widget of the window (each opening assigns them anew).
void forgetWidgets()
{
    terminalPopup = nullptr;
    tessel_TerminalText = nullptr;
    tessel_BtnOpenCharts = nullptr;
    tessel_BtnSavePrintString = nullptr;
    tessel_BtnSavePrintString_tooltip = nullptr;
    tessel_BtnToggleAutoSaveStringPrint = nullptr;
    tessel_BtnToggleAutoSaveStringPrint_tooltip = nullptr;
    tessel_BtnSaveGraphs = nullptr;
    tessel_BtnSaveGraphs_tooltip = nullptr;
    tessel_BtnToggleAutoSaveGraphsCSV = nullptr;
    tessel_BtnToggleAutoSaveGraphsCSV_tooltip = nullptr;
    tessel_BtnSaveStatistics = nullptr;
    tessel_connectionError_label = nullptr;
    tessel_DiscreteInArrayWdgs.clear();
    tessel_CoilsArrayWdgs.clear();
    tessel_RemoteCtrlsWdgs.clear();
}

// The terminal state every opening starts from, refused or not.
void resetTerminalState()
{
    tessel_TermCloseFlag = false;
    tessel_TermCloseAsked = false;
    tessel_TermCloseAnsweredResults = 0;
    tessel_TerminalResultUnderWay = false;
    tessel_TerminalFlagReadUnderWay = false;
    tessel_TerminalQuitDeciding = false;
    // A new opening: the writes still to come for the one before keep to its results. (No quit
    // is under way when the terminal opens.)
    tessel_BeginOpening();
    tessel_TerminalFilesNotQuitting();
    show_remoteCtrl_warning = true;
    tessel_connectionNotice.reset();
    if (!tessel_connectionError_label_updVar)
        tessel_connectionError_label_updVar = TkVar::newString();
    tessel_connectionError_label_updVar->set(QString());
}

// A refusal box when no controller is connected or the selected link is not open.
bool refused()
{
    const tessel_TerminalServices &svc = tessel_TerminalSvc;
    if (!svc.controllerConnected || !svc.controllerConnected()) {
        dialogs().showError(QStringLiteral("Comunication Error"),
                            QStringLiteral("No controller connected.\nClick 'Scan Now' to connect."));
        return true;
    }
    if (!svc.interfGui)
        return false;
    interface_Link &link = svc.interfGui->link();
    const int selected = static_cast<int>(svc.interfGui->selected->getInt().value_or(0));
    if (selected == interface_USB_SERIAL && !link.serialPortIsOpen()) {
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Serial port not ready.\nPlease select Usb Serial Interface and press Scan Now."));
        return true;
    }
    if (selected == interface_ETHERNET && link.socketIsClosed()) {
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Ethernet Comunication not ready.\nPlease select Ethernet Interface and press Scan Now."));
        return true;
    }
    return false;
}

void createTextVariables()
{
    const QString na = QStringLiteral("N/A");
    tessel_statistics_USL = TkVar::newString(na);
    tessel_statistics_LSL = TkVar::newString(na);
    tessel_statistics_SL = TkVar::newString(QStringLiteral("5%"));
    tessel_statistics_Cmk = TkVar::newString(na);
    tessel_statistics_targetTorque_for_label = TkVar::newString(na);
    tessel_statistics_N = TkVar::newString(QStringLiteral("0"));
    tessel_statistics_avg = TkVar::newString(na);
    tessel_statistics_stdev = TkVar::newString(na);
    tessel_statistics_min = TkVar::newString(na);
    tessel_statistics_max = TkVar::newString(na);
    tessel_statistics_spread = TkVar::newString(na);
    tessel_statistics_Cm = TkVar::newString(na);
    tessel_labelAutoSaveStringPrint = TkVar::newString();
    tessel_labelAutoSaveGraphsCSV = TkVar::newString();
}

void buildSaveFrame(QWidget *saveFrame, QWidget *window)
{
    QGridLayout *grid = tk::gridOf(saveFrame);

    auto *saveLog = textButton(saveFrame, QStringLiteral("tessel_BtnSavePrintString"), QStringLiteral("Save Log"), kGrey, 12);
    tk::grid(grid, saveLog, 0, 0, 1, 1, QStringLiteral("w"), 5, 5);
    tessel_BtnSavePrintString = saveLog;
    tessel_BtnSavePrintString_tooltip = tipOn(saveLog, kLogEmpty, true, window);

    tk::grid(grid, themedLabel(saveFrame, QStringLiteral("Autosave Log"), QStringLiteral("autosaveLogLabel")), 0, 1,
             1, 1, QStringLiteral("e"), 5, 5);

    auto *logToggle = toggleButton(saveFrame, QStringLiteral("tessel_BtnToggleAutoSaveStringPrint"),
                                   tessel_ToggleAutoSaveStringPrint);
    tk::grid(grid, logToggle, 0, 2, 1, 1, QStringLiteral("w"), 5, 5);
    tessel_BtnToggleAutoSaveStringPrint = logToggle;
    auto *logTip = tipOn(logToggle, ToolTip::MsgFunction([] {
                             return tessel_labelAutoSaveStringPrint ? tessel_labelAutoSaveStringPrint->get() : QString();
                         }),
                         false, window);
    tessel_BtnToggleAutoSaveStringPrint_tooltip = logTip;

    auto *saveGraphs = textButton(saveFrame, QStringLiteral("tessel_BtnSaveGraphs"), QStringLiteral("Save Graphs"), kGrey, 12);
    tk::grid(grid, saveGraphs, 1, 0, 1, 1, QStringLiteral("w"), 5, 5);
    tessel_BtnSaveGraphs = saveGraphs;
    tessel_BtnSaveGraphs_tooltip = tipOn(saveGraphs, kLogEmpty, true, window);

    tk::grid(grid, themedLabel(saveFrame, QStringLiteral("Autosave Graphs"), QStringLiteral("autosaveGraphsLabel")), 1,
             1, 1, 1, QStringLiteral("w"), 5, 5);

    auto *graphsToggle = toggleButton(saveFrame, QStringLiteral("tessel_BtnToggleAutoSaveGraphsCSV"),
                                      tessel_ToggleAutoSaveGraphsCSV);
    tk::grid(grid, graphsToggle, 1, 2, 1, 1, QStringLiteral("w"), 5, 5);
    tessel_BtnToggleAutoSaveGraphsCSV = graphsToggle;
    auto *graphsTip = tipOn(graphsToggle, ToolTip::MsgFunction([] {
                                return tessel_labelAutoSaveGraphsCSV ? tessel_labelAutoSaveGraphsCSV->get() : QString();
                            }),
                            false, window);
    tessel_BtnToggleAutoSaveGraphsCSV_tooltip = graphsTip;

    auto *lossLine = new QLabel(saveFrame);
    lossLine->setObjectName(QStringLiteral("tessel_connectionError_label"));
    tk::configure(lossLine, {{QStringLiteral("bg"), kBg}, {QStringLiteral("fg"), kRed}});
    // The line with both of its times is longer than the window is wide: it wraps in its cell.
    lossLine->setWordWrap(true);
    lossLine->setText(tessel_connectionError_label_updVar->get());
    QObject::connect(tessel_connectionError_label_updVar.get(), &TkVar::changed, lossLine, &QLabel::setText);
    // Anchored west as its cell gives it, but as wide as the rest of the row, where it wraps.
    tk::grid(grid, lossLine, 1, 3, 1, 1, QStringLiteral("we"), 5, 5);
    lossLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tessel_connectionError_label = lossLine;
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);

    bool logAutosave = false;
    QString logPath;
    {
        // The file writer may be switching the log autosave on meanwhile.
        std::lock_guard lock(tessel_ResultsLock);
        logAutosave = tessel_AutoSaveStringPrintEnabled;
        logPath = tessel_PrintStringsFilePath;
    }
    drawToggle(logToggle, logTip, tessel_labelAutoSaveStringPrint, logAutosave, kAutosavingLog, logPath);
    drawToggle(graphsToggle, graphsTip, tessel_labelAutoSaveGraphsCSV, tessel_AutoSaveGraphsCSVEnabled,
               kAutosavingGraphs, tessel_GraphsCsvFilePathNow());
}

} // namespace

// ---- the log ----------------------------------------------------------------------------------

tessel_TerminalLog::tessel_TerminalLog(QWidget *parent) : QPlainTextEdit(parent)
{
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void tessel_TerminalLog::tagConfigure(const QString &tag, const QString &foreground)
{
    tags_[tag] = foreground;
}

QString tessel_TerminalLog::tagForeground(const QString &tag) const
{
    const auto it = tags_.find(tag);
    return it == tags_.end() ? QString() : it->second;
}

void tessel_TerminalLog::insertEnd(const QString &text, const QString &tag)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (!tag.isEmpty()) {
        format.setProperty(kTagProperty, tag);
        const QString fg = tagForeground(tag);
        if (!fg.isEmpty())
            format.setForeground(tkColor(fg));
    }
    cursor.insertText(text, format);
}

QString tessel_TerminalLog::tagAt(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    // The format of a position is that of the character before it.
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat().property(kTagProperty).toString();
}

void tessel_TerminalLog::setHeightLines(int lines)
{
    heightLines_ = lines;
    updateGeometry();
}

QSize tessel_TerminalLog::sizeHint() const
{
    const QFontMetrics fm(font());
    const int frame = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin());
    return {tk::charsWidth(font(), 80) + frame, heightLines_ * fm.lineSpacing() + frame};
}

QSize tessel_TerminalLog::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()};
}

// ---- the window -------------------------------------------------------------------------------

void tessel_SetToggleImage(QWidget *toggle, bool on)
{
    auto *button = qobject_cast<QAbstractButton *>(toggle);
    if (!button)
        return;
    const std::optional<QPixmap> &image = on ? tessel_ToggleImage_On : tessel_ToggleImage_Off;
    if (!image || image->isNull())
        throw std::runtime_error("the autosave toggle's pictures have not been read");
    button->setIcon(QIcon(*image));
    button->setIconSize(image->size());
    if (auto *tkb = qobject_cast<TkButton *>(button))
        tkb->setRequestedSize(image->width(), image->height());
    button->setProperty("image", on ? QStringLiteral("tessel_ToggleImage_On") : QStringLiteral("tessel_ToggleImage_Off"));
}

void tessel_ShowLamps(bool coils, const std::vector<std::optional<bool>> &states)
{
    const std::vector<QPointer<QWidget>> &lamps = coils ? tessel_CoilsArrayWdgs : tessel_DiscreteInArrayWdgs;
    const std::vector<tessel_LampGraphic> &table = coils ? tessel_CoilsGraphic : tessel_InputsGraphic;
    for (std::size_t i = 0; i < states.size() && i < lamps.size() && i < table.size(); ++i) {
        if (!terminalPopup)
            return;
        if (!states[i] || !lamps[i])
            continue;
        const QString &colour = *states[i] ? table[i].onColour : table[i].offColour;
        // Lamps are refreshed every few passes; a style sheet is rebuilt only when one changes.
        if (tk::cget(lamps[i], QStringLiteral("bg")).toString() != colour)
            tk::configure(lamps[i], QStringLiteral("bg"), colour);
    }
}

QWidget *tessel_BuildTerminalWindow(QWidget *parent)
{
    // 4. The statistics texts and the autosave tool-tips' texts, new for each window.
    createTextVariables();

    // 5. The window.
    auto *window = new TerminalPopup(parent);
    terminalPopup = window;
    window->setObjectName(QStringLiteral("terminalPopup"));
    window->setAttribute(Qt::WA_StyledBackground, true);
    window->setStyleSheet(QStringLiteral("#terminalPopup { background-color: %1; }").arg(tkColor(kBg).name()));
    window->setWindowTitle(QStringLiteral("Terminal"));

    // 6. The scrolled content: the window scrolls vertically when it is shorter than its content.
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("terminalCanvas"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("terminalFrame"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    tk::configure(frame, QStringLiteral("bg"), kBg);
    QGridLayout *grid = tk::gridOf(frame);
    scroll->setWidget(frame);

    // 7. The log, OPEN GRAPHS, the save frame, the lamps and remote controls, the statistics.
    auto *logLabel = themedLabel(frame, QStringLiteral("Log"), QStringLiteral("tessel_TerminalTextLabel"));
    logLabel->setFont(tk::font(QStringLiteral("Calibri 12")));
    tk::configure(logLabel, QStringLiteral("fg"), kBlue);
    gridPadded(grid, logLabel, 0, 0, QStringLiteral("w"), 10, 5, 0);

    auto *log = new tessel_TerminalLog(frame);
    log->setObjectName(QStringLiteral("terminalText"));
    log->setFont(tk::font(QStringLiteral("{Courier New} 9")));
    log->setHeightLines(tessel_TerminalLines);
    tk::configure(log, {{QStringLiteral("bg"), kWhite},
                        {QStringLiteral("fg"), kBlue},
                        {QStringLiteral("relief"), QStringLiteral("sunken")},
                        {QStringLiteral("borderwidth"), 1},
                        {QStringLiteral("state"), tk::kDisabled}});
    log->tagConfigure(QStringLiteral("nok"), kRed);
    log->tagConfigure(QStringLiteral("ok"), QString::fromLatin1(mervantDarkGreen));
    gridPadded(grid, log, 1, 0, tk::kNsew, 5, 0, 5);
    // A sunken frame drawn on a white log would not show: its shades are those of grey.
    log->setStyleSheet(log->styleSheet() + QStringLiteral(" #terminalText { border: 1px inset grey; }"));
    tessel_TerminalText = log;

    auto *openGraphs = textButton(frame, QStringLiteral("tessel_BtnOpenCharts"), QStringLiteral("OPEN GRAPHS"), kBlue, 0);
    openGraphs->setFont(tk::font(QStringLiteral("Calibri 14")));
    // Once its close has been answered the terminal is on its way out: a chart window opened
    // now would outlive it.
    openGraphs->command = [] {
        if (!tessel_TermCloseFlag)
            tessel_OpenChartsPopup();
    };
    gridPadded(grid, openGraphs, 2, 0, tk::kNsew, 5, 2, 8);
    tessel_BtnOpenCharts = openGraphs;

    auto *saveFrame = labelFrame(frame, QStringLiteral("saveFrame"), QStringLiteral("Save"));
    tk::grid(grid, saveFrame, 3, 0, 1, 1, tk::kNsew, 5, 5);

    auto *ioFrame = new QFrame(frame);
    ioFrame->setObjectName(QStringLiteral("ioFrame"));
    ioFrame->setAttribute(Qt::WA_StyledBackground, true);
    tk::configure(ioFrame, QStringLiteral("bg"), kBg);
    tk::grid(grid, ioFrame, 4, 0, 1, 1, tk::kNsew);

    auto *statsFrame = labelFrame(frame, QStringLiteral("statsFrame"), QStringLiteral("Statistics"));
    tk::grid(grid, statsFrame, 5, 0, 1, 1, tk::kNsew, 5, 5);
    grid->setRowStretch(6, 1);

    // 8. Save buttons, autosave toggles and the connection-loss line.
    buildSaveFrame(saveFrame, window);

    // 9-11. Inputs and outputs, each lamp named after its bit.
    QGridLayout *ioGrid = tk::gridOf(ioFrame);
    auto *inFrame = labelFrame(ioFrame, QStringLiteral("inFrame"), QStringLiteral("Inputs (CN3)"));
    tk::grid(ioGrid, inFrame, 0, 0, 1, 1, tk::kNsew, 5, 0);
    auto *outFrame = labelFrame(ioFrame, QStringLiteral("outFrame"), QStringLiteral("Outputs (CN3)"));
    tk::grid(ioGrid, outFrame, 1, 0, 1, 1, tk::kNsew, 5, 0);
    auto *remoteFrame = labelFrame(ioFrame, QStringLiteral("remoteFrame"), QStringLiteral("Remote Control"));
    tk::grid(ioGrid, remoteFrame, 0, 1, 2, 1, tk::kNsew, 5, 0);
    keepToTopLeft(ioGrid, 2, 2);
    buildLamps(inFrame, QStringLiteral("in"), tessel_NDiscreteInputs, tessel_InputsGraphic, tessel_DiscreteInArrayWdgs);
    buildLamps(outFrame, QStringLiteral("out"), tessel_NCoils, tessel_CoilsGraphic, tessel_CoilsArrayWdgs);

    // 12. Remote controls; 13. statistics.
    tessel_BuildRemoteCtrls(remoteFrame);
    tessel_BuildStatisticsFrame(statsFrame);

    // 14. Beside the main window, 1200 pixels wide, 400 to 850 high.
    const QPoint corner = parent ? tk::framePosition(parent) : QPoint();
    const int x = corner.x();
    const int y = corner.y();
    window->setProperty("geometry", QStringLiteral("%1+%2+%3").arg(tessel_terminal_window_size).arg(x + 20).arg(y + 20));
    window->setMinimumSize(tessel_terminal_window_size_w, 400);
    window->setMaximumSize(tessel_terminal_window_size_w, tessel_terminal_window_size_h);
    tk::placeWindow(window, QPoint(x + 20, y + 20), parent,
                    QSize(tessel_terminal_window_size_w, tessel_terminal_window_size_h));
    const QPixmap icon(QStringLiteral("imgs/favicon.ico"));
    if (icon.isNull())
        throw std::runtime_error("cannot read the image imgs/favicon.ico");
    window->setWindowIcon(QIcon(icon));
    return window;
}

void tessel_DestroyTerminalPopup()
{
    QWidget *window = terminalPopup;
    if (!window || window == terminalBeingRemoved)
        return;
    terminalBeingRemoved = window;
    // The chart window shows this terminal's results: it goes with it.
    if (tessel_ChartsPopup)
        tessel_CloseChartsPopup();
    // Not while a box of the window is open or its close handler runs; and later even then,
    // from the event loop: a handler of the window may be what asked for the removal. Until
    // then the window is the terminal still: its boxes sit on it and its pictures follow their
    // switches.
    removeWindowWhenFree(window, [window] {
        tessel_grabRelease(window);
        if (terminalPopup == window)
            forgetWidgets();
        window->hide();
        window->deleteLater();
    });
}

bool tessel_TerminalRemovalPending()
{
    return terminalPopup && terminalPopup == terminalBeingRemoved;
}

void tessel_OpenTerminalPopup()
{
    // One terminal and one worker on the link: a second press only shows the one there is.
    if (terminalPopup || tessel_TerminalWorkerRunning) {
        if (QWidget *window = terminalPopup) {
            if (window->isMinimized())
                window->showNormal();
            window->show();
            window->raise();
            window->activateWindow();
        }
        return;
    }

    // 1-3. A fresh terminal state, then the refusals.
    resetTerminalState();
    if (refused())
        return;

    // 4-16. The text variables, the window, then the worker; a window whose opening failed
    // would have no worker to remove it, so nothing of it stays.
    const bool opened = runGuarded("tessel_OpenTerminalPopup", [] {
        QWidget *window = tessel_BuildTerminalWindow(tessel_TerminalSvc.root);
        window->show();
        if (!tessel_TerminalSvc.startWorker)
            throw std::logic_error("no way to start the polling worker");
        tessel_TerminalWorkerRunning = true;
        try {
            tessel_TerminalSvc.startWorker(tessel_UpdateTerminal);
        } catch (...) {
            tessel_TerminalWorkerRunning = false;
            throw;
        }
    });
    if (!opened) {
        QWidget *window = terminalPopup;
        forgetWidgets();
        delete window;
    }
}
