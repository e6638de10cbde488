#include "core/ColourNames.h"
#include "programs/gui/ProgGui.h"

#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/Guarded.h"
#include "core/NumberText.h"
#include "programs/ProgsDict.h"
#include "programs/gui/ProgGuiSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <cmath>


namespace {

const QString kSteelBlue = QString::fromLatin1(mervantBlue);
const QString kWhite = QStringLiteral("white");

// The number pad's window: its close box runs the editor's close handler.
class PadWindow : public QWidget {
public:
    PadWindow() : QWidget(nullptr, Qt::Window) {}
    std::function<void()> onCloseRequest;
    bool closing = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (closing || !onCloseRequest) {
            event->accept();
            return;
        }
        event->ignore();
        const auto handler = onCloseRequest;
        runGuarded("closing the program number pad", handler);
    }
};

void destroyWindow(QPointer<QWidget> &w)
{
    if (auto *pad = dynamic_cast<PadWindow *>(w.data()))
        pad->closing = true;
    if (w) {
        w->hide();   // ends its modality at once
        w->deleteLater();
    }
    w = nullptr;
}

// The notebook's look, shared by every notebook of the application.
void applyNotebookStyles()
{
    static const QString marker = QStringLiteral("/* program notebook */");
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || app->styleSheet().contains(marker))
        return;
    const QString sheet = marker + QStringLiteral(
        "\nQTabWidget::pane { border: 0px; background: white; }"
        "\nQTabBar::tab { color: #4682B4; background: white; border: 0px; font: 11pt \"Calibri\";"
        " padding: 3px 6px; }"
        "\nQTabBar::tab:selected { background: white; color: #FF0000; }"
        "\nQTabBar::tab:hover:!selected { background: white; color: #4682B4; }"
        "\nQWidget[ttkFrame=\"true\"] { background: white; border: 0px; }\n");
    app->setStyleSheet(app->styleSheet() + QLatin1Char('\n') + sheet);
}

QWidget *ttkFrame(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setProperty("ttkFrame", true);
    w->setAttribute(Qt::WA_StyledBackground, true);
    return w;
}

// Qt reads "&" in a frame or tab caption as a shortcut mark; the captions mean the sign.
QString literalCaption(const char *text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void centreCaption(vgui_GuiElement &e)
{
    tk::configure(e.Label, QStringLiteral("anchor"), QStringLiteral("center"));
    // The option words' reader takes the "e" and "n" of "center" for sides.
    e.Label->setAlignment(Qt::AlignCenter);
}

QGroupBox *labelFrame(QWidget *parent, const char *text)
{
    auto *box = new QGroupBox(literalCaption(text), parent);
    tk::configure(box, {{QStringLiteral("borderwidth"), 2},
                        {QStringLiteral("relief"), QStringLiteral("solid")},
                        {QStringLiteral("bg"), kWhite}});
    tk::gridOf(box)->setContentsMargins(10, 10, 10, 10);   // padding "10"
    return box;
}

} // namespace

// ===== construction ===========================================================================

progs_ProgGui::progs_ProgGui(QWidget *parentFrame, QWidget *toplevelWdg) : topLevel(toplevelWdg)
{
    // The current-program variable, the descriptors' variables at their defaults and the 64
    // records built from them.
    progs_InitPrograms();
    buildIdentityFrame(parentFrame);
    buildProgramsFrame(parentFrame);
    applyNotebookStyles();
    buildNotebook();
    buildParamFields();

    bindArrowRule(progsdict_MaxTimeDict, &progs_ProgGui::clampTargetsOnLmitsChange);
    bindArrowRule(progsdict_MinTimeDict, &progs_ProgGui::clampTargetsOnLmitsChange);
    for (const ParamDesc *d : {&progsdict_RampOnOffDict, &progsdict_RunTimeOnOffDict,
                               &progsdict_MinTimeOnOffDict, &progsdict_MaxTimeOnOffDict,
                               &progsdict_AutoRevDelayOnOffDict, &progsdict_SerialPrintOnOffDict})
        bindArrowRule(*d, &progs_ProgGui::manageWdgWithOnOff);
    manageWdgWithOnOff(nullptr);
    for (const ParamDesc *d : {&progsdict_DownshiftModeDict, &progsdict_PrevalingModeDict,
                               &progsdict_PreTightModeDict, &progsdict_AutoRevModeDict,
                               &progsdict_RunningTorqueModeDict})
        bindArrowRule(*d, &progs_ProgGui::manageWdgWithMode);
    bindArrowRule(progsdict_TAControlDict, &progs_ProgGui::manageWdgWithTAControl);
    bindArrowRule(progsdict_AngleStartModeDict, &progs_ProgGui::manageWdgWithAngleStartMode);

    manageWdgWithTAControl(nullptr);
    manageWdgWithMode(nullptr);
    manageWdgWithAngleStartMode(nullptr);
}

progs_ProgGui::~progs_ProgGui()
{
    destroyWindow(prgSelPopup);
    prgSelKeyboard.reset();
    progsParamsWdg.clear();
    ownedFields_.clear();
    for (auto *f : {&ScrewdriverModelLbl, &ScrewdriverSNLbl, &ScrewdriverFatCLbl,
                    &ControllerMacAddrLbl, &ControllerVersionLbl, &StationNameLbl,
                    &ScrewdriverModel, &ScrewdriverSN, &ScrewdriverFatC, &ControllerMacAddr,
                    &ControllerVersion, &StationName, &progSelLbl, &progSelNum})
        f->reset();
    delete btnKeyboard.data();
    delete ScrewdriverFrame.data();
    delete progFrame.data();
}

std::unique_ptr<vgui_GuiElement> progs_ProgGui::makeField(QWidget *parent, int row, int col,
                                                          const ParamDesc &d, QWidget *top)
{
    return std::make_unique<vgui_GuiElement>(parent, row, col, d, top);
}

vgui_GuiElement &progs_ProgGui::field(const ParamDesc &d) const
{
    return *progsParamsWdg.at(std::size_t(*d.index));
}

void progs_ProgGui::buildIdentityFrame(QWidget *parentFrame)
{
    ScrewdriverFrame = labelFrame(parentFrame, "CONTROLLER & SCREWDRIVER");
    tk::grid(tk::gridOf(parentFrame), ScrewdriverFrame, 0, 0, 1, 1, tk::kNsew, {0, 0}, {11, 9});
    QWidget *f = ScrewdriverFrame;

    // Rows 0 and 1 keep the vertical space their fields give them; the controller's captions
    // stand 16 pixels below the screwdriver's values, right on top of their own values.
    constexpr int kFieldsOwn = -1;
    struct Item {
        std::unique_ptr<vgui_GuiElement> *attr;
        const ParamDesc *desc;
        int row, col;
        std::pair<int, int> padx, pady;
    };
    const Item items[] = {
        {&ScrewdriverModelLbl, &progsdict_ScrewdriverLbl, 0, 0, {20, 40}, {kFieldsOwn, kFieldsOwn}},
        {&ScrewdriverModel, &progsdict_ScrewdriverModelDict, 1, 0, {20, 40}, {kFieldsOwn, kFieldsOwn}},
        {&ScrewdriverSNLbl, &progsdict_ScrewdriverSerialLbl, 0, 1, {35, 35}, {kFieldsOwn, kFieldsOwn}},
        {&ScrewdriverSN, &progsdict_ScrewdriverSerialDict, 1, 1, {35, 35}, {kFieldsOwn, kFieldsOwn}},
        {&ScrewdriverFatCLbl, &progsdict_FatClLbl, 0, 2, {30, 20}, {kFieldsOwn, kFieldsOwn}},
        {&ScrewdriverFatC, &progsdict_SFatCDict, 1, 2, {30, 20}, {kFieldsOwn, kFieldsOwn}},
        {&ControllerMacAddrLbl, &progsdict_ControllerMacAddrLbl, 2, 0, {20, 40}, {16, 0}},
        {&ControllerMacAddr, &progsdict_ControllerMacAddrDict, 3, 0, {20, 40}, {0, 8}},
        {&ControllerVersionLbl, &progsdict_ControllerVersionLbl, 2, 1, {35, 35}, {16, 0}},
        {&ControllerVersion, &progsdict_ControllerVersionDict, 3, 1, {35, 35}, {0, 8}},
        {&StationNameLbl, &progsdict_StationNameLbl, 2, 2, {30, 20}, {16, 0}},
        {&StationName, &progsdict_StationNameDict, 3, 2, {30, 20}, {0, 8}},
    };
    QGridLayout *grid = tk::gridOf(f);
    for (const Item &item : items) {
        *item.attr = makeField(f, item.row, item.col, *item.desc);
        vgui_GuiElement &e = **item.attr;
        QWidget *w = e.onlyLabel ? static_cast<QWidget *>(e.Label) : static_cast<QWidget *>(e.widget);
        const std::pair<int, int> pady =
            item.pady.first == kFieldsOwn ? tk::padOf(w, "pady") : item.pady;
        if (e.onlyLabel) {
            centreCaption(e);
            tk::grid(grid, e.Label, item.row, item.col, 1, 1, tk::kNsew, item.padx, pady);
        } else {
            // Only code writes the identity values.
            tk::configure(e.widget, {{QStringLiteral("state"), tk::kDisabled},
                                     {QStringLiteral("disabledbackground"), kWhite}});
            tk::grid(grid, e.widget, item.row, item.col, 1, 1, tk::kNsew, item.padx, pady);
        }
    }
}

void progs_ProgGui::buildProgramsFrame(QWidget *parentFrame)
{
    progFrame = labelFrame(parentFrame, "PROGRAMS");
    tk::grid(tk::gridOf(parentFrame), progFrame, 2, 0, 1, 1, QStringLiteral("s"), 0, 20);
    progSelFrame = new QWidget(progFrame);

    progSelLbl = makeField(progSelFrame, 0, 0, progsdict_chooseProgLbl);
    centreCaption(*progSelLbl);

    progsdict_selectProgDict.updateVar = progs_CurrentProgramUpdVar;
    progSelNum = makeField(progSelFrame, 1, 0, progsdict_selectProgDict);
    programSelected = 1;
    prgSelOnKeyboardpOpen = QStringLiteral("1");

    btnKeyboard = new TkButton(progSelFrame);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setIcon(QIcon(progSelNum->keyboardImg));
    btnKeyboard->setIconSize(progSelNum->keyboardImg.size());
    btnKeyboard->setRequestedSize(0, 19);
    tk::configure(btnKeyboard, {{QStringLiteral("bg"), kSteelBlue}, {QStringLiteral("fg"), kWhite}});
    btnKeyboard->command = [this] { openProgSelNumpad(); };
    tk::grid(tk::gridOf(progSelFrame), btnKeyboard, 2, 0, 1, 1, tk::kNsew);

    bindSelector();
    tk::grid(tk::gridOf(progFrame), progSelFrame, 0, 0, 1, 1, QStringLiteral("nw"), 12, 20);
}

void progs_ProgGui::buildNotebook()
{
    progParamFrame = new QWidget(progFrame);
    tk::grid(tk::gridOf(progFrame), progParamFrame, 0, 1);
    tabPanel = new QTabWidget(progParamFrame);
    tabPanel->setObjectName(QStringLiteral("tabPanel"));
    // The notebook is as wide as its tabs: every tab shows whole, none behind a scroll arrow.
    tabPanel->tabBar()->setUsesScrollButtons(false);
    tabPanel->tabBar()->setElideMode(Qt::ElideNone);
    tabPanel->tabBar()->setExpanding(false);
    tk::grid(tk::gridOf(progParamFrame), tabPanel, 0, 0, 1, 5, tk::kNsew);
    const auto page = [this](const char *text) {
        QWidget *w = ttkFrame(tabPanel);
        // A page shorter than the tallest keeps its rows at their height, at the top.
        tk::gridOf(w)->setRowStretch(64, 1);
        tabPanel->addTab(w, literalCaption(text));
        return w;
    };
    tab1 = page(" TORQUE & ANGLE ");
    tab2 = page(" RAMP & TIME ");
    tab5 = page(" PVT & RT ");
    tab3 = page(" REVERSE & PRE-REV ");
    tab4 = page(" OTHER ");
}

void progs_ProgGui::buildParamFields()
{
    struct Place {
        QWidget *page;
        int row;
        const ParamDesc *desc;
    };
    const Place places[] = {
        {tab1, 0, &progsdict_TAControlDict},
        {tab1, 1, &progsdict_TorqueTargDict},
        {tab1, 2, &progsdict_TorqueMaxDict},
        {tab1, 3, &progsdict_TorqueMinDict},
        {tab1, 4, &progsdict_SpeedTargDict},
        {tab1, 5, &progsdict_DownshiftModeDict},
        {tab1, 6, &progsdict_DownshiftSpeedDict},
        {tab1, 7, &progsdict_DownshiftTorqueDict},
        {tab1, 8, &progsdict_DownshiftAngleDict},
        {tab1, 9, &progsdict_AngleTargDict},
        {tab1, 10, &progsdict_AngleMaxDict},
        {tab1, 11, &progsdict_AngleMinDict},
        {tab1, 12, &progsdict_AngleStartModeDict},
        {tab1, 13, &progsdict_StartAtValDict},
        {tab2, 0, &progsdict_RampOnOffDict},
        {tab2, 1, &progsdict_RampDict},
        {tab2, 2, &progsdict_RunTimeOnOffDict},
        {tab2, 3, &progsdict_RunTimeDict},
        {tab2, 4, &progsdict_MinTimeOnOffDict},
        {tab2, 5, &progsdict_MinTimeDict},
        {tab2, 6, &progsdict_MaxTimeOnOffDict},
        {tab2, 7, &progsdict_MaxTimeDict},
        {tab5, 8, &progsdict_PrevalingModeDict},
        {tab5, 9, &progsdict_PreValTimeDict},
        {tab5, 10, &progsdict_PreValAngleDict},
        {tab5, 11, &progsdict_RunningTorqueModeDict},
        {tab5, 12, &progsdict_RunningTorqueWindowMinTimeDict},
        {tab5, 13, &progsdict_RunningTorqueWindowMaxTimeDict},
        {tab5, 14, &progsdict_RunningTorqueWindowAngleMinDict},
        {tab5, 15, &progsdict_RunningTorqueWindowAngleMaxDict},
        {tab5, 16, &progsdict_RunningTorqueMinDict},
        {tab5, 17, &progsdict_RunningTorqueMaxDict},
        {tab3, 0, &progsdict_RevSpeedDict},
        {tab3, 1, &progsdict_RevTorqueDict},
        {tab3, 2, &progsdict_PreTightModeDict},
        {tab3, 3, &progsdict_PreTightTimeDict},
        {tab3, 4, &progsdict_PreTightAngleDict},
        {tab3, 5, &progsdict_PreTightDelayDict},
        {tab3, 6, &progsdict_AutoRevModeDict},
        {tab3, 7, &progsdict_AutoRevTimeDict},
        {tab3, 8, &progsdict_AutoRevAngleDict},
        {tab3, 9, &progsdict_AutoRevDelayOnOffDict},
        {tab3, 10, &progsdict_AutoRevDelayDict},
        {tab3, 11, &progsdict_PreRevDelayOnOffDict},
        {tab4, 0, &progsdict_DescProgDict},
        {tab4, 1, &progsdict_NrScrewsDict},
        {tab4, 2, &progsdict_RotationDict},
        {tab4, 3, &progsdict_SerialPrintOnOffDict},
        {tab4, 4, &progsdict_SerialPrintValDict},
        {tab4, 5, &progsdict_PrgSocketDict},
        {tab4, 6, &progsdict_PrgBarCodeDict},
        {tab4, 7, &progsdict_PressOkDict},
        {tab4, 8, &progsdict_PressEscDict},
        {tab4, 9, &progsdict_ErrorLevDict},
        {tab4, 10, &progsdict_DefixAllowDict},
        {tab4, 11, &progsdict_CompensationDict},
        {tab4, 12, &progsdict_Zorb05DriverDict},
    };
    static_assert(std::size(places) == PROGSDICT_PARAMS_NUM);

    progsParamsWdg.assign(progsdict_Dictionaries.size(), nullptr);
    for (const Place &p : places) {
        auto f = makeField(p.page, p.row, 0, *p.desc, topLevel);
        progsParamsWdg[std::size_t(*p.desc->index)] = f.get();
        // The pre-reverse delay switch travels with the record but is not shown.
        if (p.desc == &progsdict_PreRevDelayOnOffDict)
            f->forgetElementWidgets();
        ownedFields_.push_back(std::move(f));
    }
    // Torques are checked in cNm against the record the fields show.
    for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i)
        if (progsdict_IsValATorque(i))
            progsParamsWdg[std::size_t(i)]->scaleOf = [this, i] { return torqueScale(i); };
}

// ===== bindings ===============================================================================

void progs_ProgGui::bindSelector()
{
    QWidget *entry = progSelNum->widget;
    tk::bind(entry, QStringLiteral("<FocusIn>"),
             [this](const tk::Event &e) { GetCurrentProg(&e); });
    tk::bind(entry, QStringLiteral("<Return>"), [this](const tk::Event &e) { LoadNewProg(&e); });
    tk::bind(entry, QStringLiteral("<KP_Enter>"), [this](const tk::Event &e) { LoadNewProg(&e); });
    // A number left without navigating names no program to show: the field names the shown
    // one again. The window losing activation is not leaving the field.
    tk::bind(entry, QStringLiteral("<FocusOut>"), [this](const tk::Event &e) {
        if (const auto *fe = dynamic_cast<QFocusEvent *>(e.event)) {
            if (fe->reason() == Qt::ActiveWindowFocusReason || fe->reason() == Qt::PopupFocusReason)
                return;
        }
        const QString shown = QString::number(programSelected);
        if (progs_CurrentProgramUpdVar->get() != shown)
            progs_CurrentProgramUpdVar->set(shown);
    });

    // The arrows navigate themselves and set the field to the program they show, also when
    // the button is released off the arrow; an arrow worked from the keyboard navigates
    // through its command.
    for (const bool up : {false, true}) {
        TkButton *b = up ? progSelNum->btnInc.data() : progSelNum->btnDec.data();
        QPointer<TkButton> guard(b);
        tk::bind(b, QStringLiteral("<ButtonRelease-1>"), [this, up, guard](const tk::Event &e) {
            arrowStepFollows_ = true;
            QTimer::singleShot(0, guard, [this] { arrowStepFollows_ = false; });
            if (up)
                SavePrevAndLoadNext(&e);
            else
                SaveNextAndLoadPrev(&e);
        });
        b->command = [this, up] {
            if (arrowStepFollows_) {
                arrowStepFollows_ = false;
                return;
            }
            if (up)
                SavePrevAndLoadNext(nullptr);
            else
                SaveNextAndLoadPrev(nullptr);
        };
    }
}

namespace {

// Whether the arrow's own step follows this release: the arrow is enabled and the pointer is
// still over it (a release elsewhere does not click).
bool stepFollows(TkButton *b, const tk::Event &e)
{
    if (!b || tk::state(b) != tk::kNormal)
        return false;
    if (const auto *me = dynamic_cast<QMouseEvent *>(e.event))
        return b->rect().contains(me->position().toPoint());
    return true;
}

} // namespace

void progs_ProgGui::bindArrowRule(const ParamDesc &d, Rule rule)
{
    vgui_GuiElement &f = field(d);
    for (TkButton *b : {f.btnDec.data(), f.btnInc.data()}) {
        if (!b)
            continue;
        QPointer<TkButton> guard(b);
        // A release followed by the arrow's step: the rule reads the value from before the
        // step and takes the direction from the arrow. A release with no step after it (a
        // disabled arrow, the pointer moved off) changes nothing, so the rule is applied to
        // what the fields show.
        tk::bind(b, QStringLiteral("<ButtonRelease-1>"), [this, rule, guard](const tk::Event &e) {
            if (stepFollows(guard, e)) {
                arrowStepFollows_ = true;
                QTimer::singleShot(0, guard, [this] { arrowStepFollows_ = false; });
                (this->*rule)(&e);
            } else {
                (this->*rule)(nullptr);
            }
        });
        // Worked from the keyboard, the arrow steps with no release: the rule runs first, as
        // it would for a click.
        const auto step = b->command;
        b->command = [this, rule, guard, step] {
            if (!arrowStepFollows_ && guard) {
                tk::Event synthetic;
                synthetic.widget = guard;
                synthetic.sequence = QStringLiteral("<ButtonRelease-1>");
                (this->*rule)(&synthetic);
            }
            arrowStepFollows_ = false;
            if (step)
                step();
        };
    }
}

// ===== moving records in and out of the fields ================================================

void progs_ProgGui::evaluateTypedField()
{
    // A value typed into a field is evaluated when the field is left; the field still being
    // typed into is evaluated here, so a record never takes a value its field would refuse.
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    for (vgui_GuiElement *f : progsParamsWdg) {
        if (f && f->widget == focused && tk::state(f->widget) == tk::kNormal) {
            runGuarded("evaluating a program field", [f] { f->entryEval(); });
            return;
        }
    }
}

int progs_ProgGui::saveFieldsInto(progs_ProgData &record)
{
    int result = progs_SaveValueOk;
    progs::onGuiThread([&] {
        evaluateTypedField();
        result = record.SaveAllValues(
            [this](int i) {
                if (vgui_GuiElement *f = progsParamsWdg.at(std::size_t(i)))
                    f->resetValChanged();
            },
            [this](int i) {
                const vgui_GuiElement *f = progsParamsWdg.at(std::size_t(i));
                return f && f->showsDefaultPutBack();
            });
    });
    return result;
}

std::shared_ptr<const fieldrules_Scale> progs_ProgGui::torqueScale(int index) const
{
    if (programSelected < 1 || programSelected > int(progs_Programs.size()))
        return nullptr;
    const progs_ProgData &record = progs_Programs[std::size_t(programSelected - 1)];
    const auto range = progs_TorqueRangeOf(index, progs_AngleControlShown());
    if (!range)
        return nullptr;
    auto scale = std::make_shared<fieldrules_Scale>();
    scale->lower = progs_TorqueBoundOf(range->lower, record);
    scale->upper = progs_TorqueBoundOf(range->upper, record);
    if (!scale->lower || !scale->upper)
        return nullptr;   // the plain rules say what a bound that is no number does
    scale->valueOf = [index, &record](const QString &text) -> std::optional<double> {
        if (const auto cNm = progs_TorqueOfText(index, text, record))
            return cNm;
        // A torque no record can hold (below zero, beyond the combined form) still compares
        // with the limits, which then hold it.
        const auto typed = numtext::parseReal(text.toStdString());
        if (!typed || !std::isfinite(*typed))
            return std::nullopt;
        return utility_conversion_FromTo(*typed, progs_TorqueUnitCode(), UTILITY_UNIT_CNM);
    };
    scale->textOf = [](double cNm) { return progs_TorqueText(cNm); };
    return scale;
}

void progs_ProgGui::loadFieldsFrom(const progs_ProgData &record)
{
    progs::onGuiThread([&] { record.LoadAllValues(); });
}

void progs_ProgGui::checkBeforeShowing(int prgInd)
{
    // The fields then show what the check leaves in the record, and a field left alone keeps
    // it. Checked only after the load, the record would hold a corrected value behind a field
    // showing the old one; a rule that resets the field (Run Time "Off" resets the run time)
    // and the check would then take turns at the value, one way on each showing.
    checkSinglePrgValuesWithLimits(prgInd);
}

void progs_ProgGui::applyRulesAfterLoad(int prgInd)
{
    progs::onGuiThread([&] {
        manageWdgWithOnOff(nullptr);
        manageWdgWithTAControl(nullptr);
        manageWdgWithMode(nullptr);
        manageWdgWithAngleStartMode(nullptr);
        setPrgLimits(nullptr);
        checkSinglePrgValuesWithLimits(prgInd);
    });
}

// ===== navigation =============================================================================

std::optional<int> progs_ProgGui::typedProgram() const
{
    const auto n = numtext::parseWhole(progs_CurrentProgramUpdVar->get().toStdString());
    if (!n || n->compare(numtext::WholeNumber::fromInt64(1)) < 0
        || n->compare(numtext::WholeNumber::fromInt64(64)) > 0)
        return std::nullopt;
    return int(*n->toInt64());
}

void progs_ProgGui::showRefusedProgram()
{
    progs_CurrentProgramUpdVar->set(QString::number(programSelected));
    dialogs().showError(QStringLiteral("ERROR"),
                        QStringLiteral("Invalid Program.\nPlease insert a program in range from 1 to 64."));
}

bool progs_ProgGui::SaveCurrent()
{
    bool ok = false;
    progs::onGuiThread([&] {
        if (!typedProgram()) {
            dialogs().showError(QStringLiteral("Error"),
                                QStringLiteral("Invalid Program Number. Save Current Program failed."));
            return;
        }
        saveFieldsInto(progs_Programs.at(std::size_t(programSelected - 1)));
        ok = true;
    });
    return ok;
}

void progs_ProgGui::GetCurrentProg(const tk::Event *)
{
    if (typedProgram())
        saveFieldsInto(progs_Programs.at(std::size_t(programSelected - 1)));
}

void progs_ProgGui::LoadNewProg(const tk::Event *)
{
    progs::onGuiThread([this] {
        const auto n = typedProgram();
        if (!n) {
            showRefusedProgram();
            return;
        }
        // Nothing is stored here: entering the field stored the shown program, and the
        // transfers and files show a record they have just written through this call.
        programSelected = *n;
        progs_CurrentProgramUpdVar->set(QString::number(programSelected));
        checkBeforeShowing(programSelected - 1);
        loadFieldsFrom(progs_Programs.at(std::size_t(programSelected - 1)));
        applyRulesAfterLoad(programSelected - 1);
        if (progSelLbl && progSelLbl->Label)
            progSelLbl->Label->setFocus(Qt::OtherFocusReason);
    });
}

void progs_ProgGui::stepProgram(bool up)
{
    const auto n = typedProgram();
    if (!n) {
        showRefusedProgram();
        return;
    }
    // The arrow steps from the number in the field and stops at either end.
    const int target = up ? std::min(*n + 1, progs_ProgramsNum) : std::max(*n - 1, 1);
    saveFieldsInto(progs_Programs.at(std::size_t(programSelected - 1)));
    QThread::msleep(50);
    if (target == programSelected) {
        progs_CurrentProgramUpdVar->set(QString::number(programSelected));
        return;
    }
    programSelected = target;
    progs_CurrentProgramUpdVar->set(QString::number(programSelected));
    checkBeforeShowing(programSelected - 1);
    loadFieldsFrom(progs_Programs.at(std::size_t(programSelected - 1)));
    QThread::msleep(50);
    applyRulesAfterLoad(programSelected - 1);
}

void progs_ProgGui::SaveNextAndLoadPrev(const tk::Event *)
{
    stepProgram(false);
}

void progs_ProgGui::SavePrevAndLoadNext(const tk::Event *)
{
    stepProgram(true);
}

void progs_ProgGui::openProgSelNumpad()
{
    destroyWindow(prgSelPopup);
    prgSelKeyboard.reset();
    auto *pad = new PadWindow;
    prgSelPopup = pad;
    pad->setObjectName(QStringLiteral("prgSelPopup"));
    pad->onCloseRequest = [this] { closeProgSelNumpad(nullptr); };
    pad->setWindowModality(Qt::ApplicationModal);
    QGridLayout *grid = tk::gridOf(pad);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    prgSelKeyboard = std::make_unique<keyboard_KeyBoard>(pad, keyboard_NUMPAD, QStringLiteral("Int"),
                                                         progs_CurrentProgramUpdVar);
    pad->setWindowTitle(QStringLiteral("Select Program"));
    pad->setWindowIcon(QIcon(QStringLiteral("imgs/favicon.ico")));

    GetCurrentProg(nullptr);
    // The pad starts from the shown program; Esc comes back to it.
    progs_CurrentProgramUpdVar->set(QString::number(programSelected));
    prgSelOnKeyboardpOpen = progs_CurrentProgramUpdVar->get();

    auto &special = prgSelKeyboard->specialNumpadKeys;
    if (special.size() > std::size_t(keyboard_OK_NUMPAD_IND)) {
        tk::bind(special[keyboard_OK_NUMPAD_IND]->key, QStringLiteral("<ButtonRelease>"),
                 [this](const tk::Event &e) { loadAfterNumpadSel(&e); });
        tk::bind(special[keyboard_ESC_NUMPAD_IND]->key, QStringLiteral("<ButtonRelease>"),
                 [this](const tk::Event &e) { closeProgSelNumpad(&e); });
    }
    if (topLevel) {
        tk::placeWindow(pad, tk::framePosition(topLevel) + QPoint(topLevel->width() / 3, topLevel->height() / 3),
                        topLevel);
    }
    pad->show();
    pad->activateWindow();
}

void progs_ProgGui::loadAfterNumpadSel(const tk::Event *event)
{
    LoadNewProg(event);
    destroyWindow(prgSelPopup);
}

void progs_ProgGui::closeProgSelNumpad(const tk::Event *)
{
    destroyWindow(prgSelPopup);
    progs_CurrentProgramUpdVar->set(prgSelOnKeyboardpOpen);
}

// ===== checks across the programs =============================================================

std::vector<int> progs_ProgGui::PrgBarcode_Check()
{
    return progs_PrgBarcode_Check();
}

std::vector<int> progs_ProgGui::PrgSocket_Check()
{
    return progs_PrgSocket_Check();
}
