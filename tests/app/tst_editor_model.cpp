// The program editor of the main window against a model of what every program record must
// hold. Random sequences of user actions (typing, arrows and switches, every way a program is
// stored or shown, a unit change in GENERAL SETTINGS, SAVE TO FILE, OPEN FILE, DOWNLOAD FROM
// UNIT, UPLOAD TO UNIT answered No, Yes or failing) run against the simulated controller, and
// after each step one rule is checked: each record holds what its fields show, and a value no
// field changed is exactly what it was.
//
// The model is the test's own copy of the 64 records. An action may change a record only
// where the action itself says so: the shown program's fields it stores (each one the user
// typed into, or a rule wrote into, read as its field shows it; every other one kept exactly),
// the values the editor's rules and the stored-program checks are there to change, and the
// configuration a download or an open brings in. Any other change, and any field that shows
// something its record does not hold where nothing explains it, is a fault.

#include "support_app.h"

#include "app/MainWindow.h"
#include "app/ProgramEditorView.h"
#include "app/SettingsWindows.h"
#include "app/Tessel.h"
#include "app/transfer/Registers.h"
#include "core/NumberText.h"
#include "files/QtuFile.h"
#include "files/QtuRecords.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "programs/gui/ProgGui.h"
#include "settings/Opts.h"
#include "settings/OptsDict.h"
#include "settings/gui/OptsGui.h"
#include "widgets/TkWidgets.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <span>

// The random records of the program tests (their support files are linked in).
#include "core/support_values.h"
#include "programs/support_randomrecords.h"

using recordstest::same;

namespace {

using Record = std::vector<UtilityValue>;
using Records = std::vector<Record>;

enum Slot : int {
    TorqueTarg = 0, TorqueMax = 1, TorqueMin = 2, StartAtVal = 6, SpeedTarg = 7, DownshiftTorque = 9,
    DownshiftAngle = 10, TaControl = 11, RampOnOff = 14, RunTimeOnOff = 15, MinTimeOnOff = 16,
    MaxTimeOnOff = 17, PreRevDelayOnOff = 18, Ramp = 27, RunTime = 28, MinTime = 29, MaxTime = 30,
    PreValTime = 32, PreValAngle = 33, Barcode = 45, Description = 48, RunningTorqueMode = 50,
};

// Values the editor changes with no field typed into, as its rules require:
// - showing a program applies the switch rules to the fields: a switch at "Off" resets its
//   value (ramp 0.3, run time 0.0, minimum time 0.0, maximum time 20.0), Run Time "On" sets
//   the maximum time to 20, and angle control turns the running-torque mode "Off";
// - the stored-program checks (run on the program shown next, on a unit change, a scan, an
//   upload, a download, an open and a press of TA Control) bring the ramp, the run, minimum
//   and maximum times, the PVT time and the PVT angle of every program they check within the
//   bounds of its own Run Time switch; a check after a store may so move a value away from
//   what its field showed (a run time the Run Time "Off" rule shows as 0.0 goes back up to
//   the minimum time), until the program is shown again.
const std::set<int> kRuleSlots = {Ramp, RunTime, MinTime, MaxTime, PreValTime, PreValAngle, RunningTorqueMode};

// The fields an arrow of a switch writes into besides the switch itself.
std::set<int> switchWrites(int slot)
{
    switch (slot) {
    case RampOnOff:
        return {Ramp};                  // "Off" writes 0.3
    case RunTimeOnOff:
        return {RunTime, MaxTime};      // "Off" writes 0.0 into Run Time, "On" 20 into Max Time
    case MinTimeOnOff:
        return {MinTime};               // "Off" writes 0.0
    case MaxTimeOnOff:
        return {MaxTime};               // "Off" writes 20.0
    case TaControl:
        // Angle control turns the running-torque mode "Off"; either arrow evaluates these six
        // fields under the limits of the new control.
        return {RunningTorqueMode, TorqueMax, TorqueMin, TorqueTarg, DownshiftTorque, StartAtVal, DownshiftAngle};
    default:
        return {};
    }
}

// Texts no number field takes, whether it holds whole numbers or reals: nothing, blanks, words,
// a comma or a second point, hexadecimal, and nan in any spelling (it reads as a real but is no
// value). Typed into a number field, each puts the field's default back with an error box.
const QStringList kNotNumbers = {
    // The random sequences type only these four, so that each seed replays what it always has.
    QStringLiteral("abc"), QStringLiteral("nan"), QStringLiteral("-NaN"), QString(),
    QStringLiteral("NaN"), QStringLiteral("+nan"), QStringLiteral(" NAN "), QStringLiteral("nAn"),
    QStringLiteral("   "), QStringLiteral("1,5"), QStringLiteral("1.2.3"), QStringLiteral("0x10"),
    QStringLiteral("--1"), QStringLiteral("1e"), QStringLiteral("12a"),
};
constexpr int kRandomNotNumbers = 4;

bool notANumber(const QString &text)
{
    return kNotNumbers.contains(text);
}

QString content(int k)
{
    return progsdict_Dictionaries[std::size_t(k)].wdgContent.value_or(QString());
}

bool isText(int k)
{
    return content(k) == QLatin1String("Text");
}

bool isNumber(int k)
{
    return content(k) == QLatin1String("Int") || content(k) == QLatin1String("Float");
}

QString caption(int k)
{
    return progsdict_Dictionaries[std::size_t(k)].labelTxt.value_or(QString()).trimmed() + QString(" [%1]").arg(k);
}

QString visible(QString text)
{
    return text.replace(QChar(0), QStringLiteral("\\0"));
}

QString describe(const UtilityValue &v)
{
    return visible(shown(v));
}

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && QStringView(u" \t\r\n\0", 5).contains(text.at(end - 1)))
        --end;
    return text.left(end);
}

// The text a record value shows as in the given unit.
std::optional<QString> shownIn(int unit, int k, const UtilityValue &v)
{
    const int now = progs_TorqueLimitInd.exchange(unit);
    const auto text = progs_ShownText(k, v);
    progs_TorqueLimitInd = now;
    return text;
}

QString shownOrWhy(int unit, int k, const UtilityValue &v)
{
    const auto text = shownIn(unit, k, v);
    return text ? QLatin1Char('"') + visible(*text) + QLatin1Char('"') : QStringLiteral("nothing (it cannot be shown)");
}

// Whether a field showing `field` shows the record value v. A text field shows its text with
// the trailing blanks its record value may hold. The Run Time "On" rule writes the maximum
// time as the text "20", which a record holds as 20.0 (shown "20.0").
bool showsAs(int unit, int k, const UtilityValue &v, const QString &field)
{
    const auto text = shownIn(unit, k, v);
    if (!text)
        return false;
    if (k == MaxTime && field == QLatin1String("20") && *text == QLatin1String("20.0"))
        return true;
    return *text == (isText(k) ? trimmedEnd(field) : field);
}

double torqueOf(int k, const UtilityValue &v)
{
    return std::get<double>(progs_UncombineTorqueVal(v, k));
}

std::optional<double> torqueHeld(int k, const UtilityValue &v)
{
    try {
        return torqueOf(k, v);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool angleControl(const Record &r)
{
    return r[std::size_t(TaControl)] == UtilityValue(std::int64_t(1));
}

// The ends of torque k's range in cNm, the record holding its bounding torques: each end exact,
// never as a unit's rounding shows it.
std::vector<double> torqueEnds(int k, const Record &r)
{
    std::vector<double> ends;
    if (const auto range = progs_TorqueRangeOf(k, angleControl(r))) {
        for (const progs_TorqueBound &bound : {range->lower, range->upper}) {
            if (bound.linked < 0)
                ends.push_back(bound.cNm);
            else if (const auto linked = torqueHeld(bound.linked, r[std::size_t(bound.linked)]))
                ends.push_back(*linked + bound.cNm);
        }
    }
    return ends;
}

QString cNmText(double cNm)
{
    return QString::fromStdString(numtext::formatDouble(cNm));
}

std::vector<std::uint16_t> words(const transfer_Bytes &bytes)
{
    std::vector<std::uint16_t> w;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        w.push_back(std::uint16_t(bytes[i] << 8 | bytes[i + 1]));
    return w;
}

transfer_Bytes bytesOf(const std::vector<std::uint16_t> &registers)
{
    transfer_Bytes b;
    for (const std::uint16_t r : registers) {
        b.push_back(std::uint8_t(r >> 8));
        b.push_back(std::uint8_t(r & 0xFF));
    }
    return b;
}

QString latin1Text(QRandomGenerator &rng, int maxLength)
{
    static const QString chars = QStringLiteral("AbZz09 -._/") + QChar(0xE9) + QChar(0xFC) + QChar(0xFF);
    QString t;
    const int length = rng.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        t += chars.at(rng.bounded(int(chars.size())));
    return t;
}

// A program as a controller may hold it: random values (support_randomrecords), its texts in
// the controller's character set and a barcode no other program holds.
Record controllerRecord(QRandomGenerator &rng, int number)
{
    Record r = recordstest::randomRecord(rng);
    QString description = std::get<QString>(r[Description]);
    for (QChar &c : description)
        if (c.unicode() > 0xFF)
            c = QLatin1Char('x');
    r[Description] = description;
    r[Barcode] = rng.bounded(3) ? QString("BC-%1").arg(number) + QString(rng.bounded(4), QChar(0)) : QString();
    return r;
}

void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void activateMainWindow()
{
    if (!tessel_Root)
        return;
    if (QApplication::activeWindow() != tessel_Root) {
        tessel_Root->activateWindow();
        QApplication::setActiveWindow(tessel_Root);
        (void)QTest::qWaitForWindowActive(tessel_Root, 2000);
    }
    processEvents();
}

void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    processEvents();
}

// ---------------------------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------------------------

enum class Do {
    Type,              // `text` typed into field `slot`, then Return
    TypeLeftInField,   // `text` typed into field `slot`, which keeps the focus; a store follows
    Step,              // an arrow of number field `slot`
    Switch,            // an arrow of option field `slot`
    SaveCurrent,       // the store UPLOAD TO UNIT makes first
    EnterNumberField,  // a click into the program number field
    Arrow,             // an arrow of the program number field
    NumberReturn,      // a click into the number field, `number` typed, Return
    NumberThenArrow,   // a click into the number field, `number` typed, an arrow
    PadEsc,            // the number pad opened, the digits of `number` pressed, Esc
    PadOk,             // the number pad opened, `number` typed, Ok
    Settings,          // GENERAL SETTINGS opened, its unit arrow `number` (-1, +1, 0 none), Save when `up`, Close
    SaveFile,          // SAVE TO FILE into file `number`
    OpenFile,          // OPEN FILE of file `number`
    Download,          // DOWNLOAD FROM UNIT
    UploadNo,          // UPLOAD TO UNIT answered No
    UploadYes,         // UPLOAD TO UNIT answered Yes
    UploadFails,       // UPLOAD TO UNIT answered Yes, the controller refusing program `number`; Scan Now again
};

struct Action {
    Do what = Do::SaveCurrent;
    int slot = -1;
    QString text;
    std::optional<double> cNm;   // typed as the text this torque shows as in the unit shown then
    int number = 0;
    bool up = false;

    QString describe() const
    {
        const QString typed = cNm ? QString("the text of %1 cNm").arg(*cNm) : QString("\"%1\"").arg(visible(text));
        switch (what) {
        case Do::Type:
            return QString("type %1 into %2, Return").arg(typed, caption(slot));
        case Do::TypeLeftInField:
            return QString("type %1 into %2, focus left there").arg(typed, caption(slot));
        case Do::Step:
            return QString("%1 arrow of %2").arg(up ? "increment" : "decrement", caption(slot));
        case Do::Switch:
            return QString("%1 arrow of switch %2").arg(up ? "increment" : "decrement", caption(slot));
        case Do::SaveCurrent:
            return "SaveCurrent";
        case Do::EnterNumberField:
            return "click into the program number field";
        case Do::Arrow:
            return QString("%1 arrow of the program number field").arg(up ? "increment" : "decrement");
        case Do::NumberReturn:
            return QString("program number %1, Return").arg(number);
        case Do::NumberThenArrow:
            return QString("program number %1, %2 arrow").arg(number).arg(up ? "increment" : "decrement");
        case Do::PadEsc:
            return QString("number pad, keys %1, Esc").arg(number);
        case Do::PadOk:
            return QString("number pad, %1, Ok").arg(number);
        case Do::Settings:
            return QString("GENERAL SETTINGS%1%2, Close")
                .arg(number < 0 ? ", unit arrow left" : number > 0 ? ", unit arrow right" : "", up ? ", Save" : "");
        case Do::SaveFile:
            return QString("SAVE TO FILE file%1.qtu").arg(number);
        case Do::OpenFile:
            return QString("OPEN FILE file%1.qtu").arg(number);
        case Do::Download:
            return "DOWNLOAD FROM UNIT";
        case Do::UploadNo:
            return "UPLOAD TO UNIT, No";
        case Do::UploadYes:
            return "UPLOAD TO UNIT, Yes";
        case Do::UploadFails:
            return QString("UPLOAD TO UNIT, Yes, program %1 refused by the controller; Scan Now").arg(number);
        }
        return {};
    }
};

Action typing(int slot, const QString &text, bool returnPressed = true)
{
    Action a;
    a.what = returnPressed ? Do::Type : Do::TypeLeftInField;
    a.slot = slot;
    a.text = text;
    return a;
}

Action typingTorque(int slot, double cNm)
{
    Action a;
    a.what = Do::Type;
    a.slot = slot;
    a.cNm = cNm;
    return a;
}

// The text the record value v shows as, typed into field `slot`: a torque as the text of its cNm
// in the unit shown when it is typed.
Action typingValue(int slot, const UtilityValue &v)
{
    return progsdict_IsValATorque(slot) ? typingTorque(slot, torqueOf(slot, v)) : typing(slot, *progs_ShownText(slot, v));
}

Action simple(Do what, int number = 0, bool up = false)
{
    Action a;
    a.what = what;
    a.number = number;
    a.up = up;
    return a;
}

// What an action does to the records and the fields, as the test knows it.
struct Effect {
    std::optional<int> stored;            // the program (1-64) whose record the fields were stored into
    std::optional<int> storeTimeSlot;     // a field still being typed into: stored as the store evaluates it
    std::set<int> fieldsWritten;          // fields of the shown program written by typing, an arrow or a switch
    bool checkedAll = false;              // the stored-program checks ran on every program ...
    std::set<int> checked;                // ... or on these programs (1-64)
    bool shown = false;                   // a record was shown in the fields
    bool rulesAfterShowing = false;       // the switch rules were applied to what was shown
    bool checkedAfterShowing = false;     // a check ran after the fields last took their texts
    bool evaluatedAll = false;            // every field was evaluated (clamped) after the showing
    std::optional<Records> replaced;      // the configuration the action brings in
    int expectedShown = 0;                // the program shown afterwards
    int expectedUnit = 0;                 // the torque unit afterwards
    QStringList boxes;                    // "title|text" of the boxes expected
    bool controllerHoldsRecords = false;  // the controller holds every record afterwards
};

struct Snapshot {
    Records records;
    QStringList fields;
    int unit = 0;
    int shown = 1;
};

// ---------------------------------------------------------------------------------------------
// The session: the main window against the simulated controller, and the model
// ---------------------------------------------------------------------------------------------

// New program `number` with its torque minimum at `min` cNm and its maximum at the
// screwdriver's limit, so that the target has room on both sides.
Record withTorqueRoom(int number, std::int64_t min)
{
    Record r = progs_ProgData(number).valuesArray;
    r[TorqueMin] = min;
    r[TorqueMax] = std::int64_t(7200);
    return r;
}

class Session {
public:
    Session(AppFixture &app, QTemporaryDir &dir, QString name) : app_(app), dir_(dir), name_(std::move(name)) {}

    progs_ProgGui &gui() const { return dynamic_cast<tessel_ProgramEditorView &>(*tessel_ProgGui).editor(); }
    vgui_GuiElement &field(int k) const { return *gui().progsParamsWdg.at(std::size_t(k)); }
    QString fieldText(int k) const { return progsdict_Dictionaries[std::size_t(k)].updateVar->get(); }
    const Records &model() const { return model_; }

    // Programs written into the controller (number, record), the controller's torque unit, a
    // scan and a download.
    QString setUp(const std::vector<std::pair<int, Record>> &programs, int unit)
    {
        for (const auto &[number, record] : programs) {
            const auto encoded = transfer_encodeProgram(record, number);
            if (const auto *error = std::get_if<transfer_EncodeError>(&encoded))
                return "the controller cannot hold the program: " + error->text();
            app_.sim().setHoldingRegisters(std::uint16_t(transfer_programStart(number - 1)),
                                           words(std::get<transfer_Bytes>(encoded)));
        }
        app_.sim().setTorqueUnit(std::uint16_t(unit));
        app_.connect();
        activateMainWindow();
        model_ = capture().records;
        return run(simple(Do::Download));
    }

    // Performs the action and checks the rule; the fault found, or empty.
    QString run(const Action &action)
    {
        log_ << action.describe();
        const Snapshot before = capture();
        Effect effect;
        effect.expectedShown = before.shown;
        effect.expectedUnit = before.unit;
        if (pendingFocus_) {
            effect.storeTimeSlot = pendingFocus_;
            pendingFocus_.reset();
        }
        app_.dialogs().clearBoxes();
        QStringList seen;
        if (const QString fault = perform(action, before, effect, seen); !fault.isEmpty())
            return fault;
        const Snapshot after = capture();
        const QString fault = verify(before, after, effect, seen);
        model_ = after.records;
        if (effect.shown) {
            loaded_[std::size_t(after.shown - 1)] = after.fields;
            typedText_.clear();
            stepped_.clear();
        }
        return fault;
    }

    // The failure message: where, and the actions that led there. The whole list goes to
    // standard error as well, as a test message holds only so much.
    QString failure(const QString &fault) const
    {
        QStringList all;
        for (qsizetype i = 0; i < log_.size(); ++i)
            all << QString("  %1. %2").arg(i).arg(log_[i]);
        std::fputs(qPrintable(QString("%1: every action up to step %2 (0 is the set-up download):\n%3\n")
                                  .arg(name_)
                                  .arg(log_.size() - 1)
                                  .arg(all.join('\n'))),
                   stderr);
        QStringList lines;
        const qsizetype from = std::max<qsizetype>(0, log_.size() - 8);
        for (qsizetype i = from; i < log_.size(); ++i)
            lines << QString("  %1. %2").arg(i).arg(log_[i]);
        return QString("%1, step %2 (%3): %4\nactions (0 is the set-up download)%5:\n%6")
            .arg(name_)
            .arg(log_.size() - 1)
            .arg(log_.isEmpty() ? QString() : log_.back(), fault, from > 0 ? ", the last 8" : "", lines.join('\n'));
    }

    QString runAll(const std::vector<Action> &actions)
    {
        for (const Action &a : actions)
            if (QString fault = run(a); !fault.isEmpty())
                return fault;
        return {};
    }

    bool pendingFocus() const { return pendingFocus_.has_value(); }
    QString loadedText(int program, int k) const { return loaded_[std::size_t(program - 1)].value(k); }

    // ---- random actions ----

    Action randomAction(QRandomGenerator &rng)
    {
        // A field left with a text typed into it: one of the stores that leave the fields as
        // they are stores it.
        if (pendingFocus_) {
            const Do stores[] = {Do::SaveCurrent, Do::SaveFile, Do::UploadNo, Do::Settings};
            Action a = simple(stores[rng.bounded(4)]);
            if (a.what == Do::SaveFile)
                a.number = filesSaved_++;
            return a;
        }
        const int shown = gui().programSelected;
        struct Choice {
            int weight;
            std::function<std::optional<Action>()> make;
        };
        const std::vector<Choice> choices = {
            {24, [&] { return typeNew(rng); }},
            {6, [&] { return typeBack(rng, false); }},
            {9, [&] { return typeBack(rng, true); }},
            {9, [&] { return typeNextToLink(rng); }},
            {3, [&] { return typeInvalid(rng); }},
            {4, [&] { return typeLeftInField(rng); }},
            {5, [&] { return stepArrow(rng); }},
            {7, [&] { return switchArrow(rng); }},
            {4, [&] { return simple(Do::SaveCurrent); }},
            {4, [&] { return simple(Do::EnterNumberField); }},
            {8, [&] { return simple(Do::Arrow, 0, shown == 64 || (shown != 1 && rng.bounded(2))); }},
            {5, [&] { return simple(Do::NumberReturn, someProgram(rng)); }},
            {2, [&] { return simple(Do::NumberThenArrow, someProgram(rng), rng.bounded(2) == 1); }},
            {3, [&] { return simple(Do::PadEsc, 1 + rng.bounded(99)); }},
            {3, [&] { return simple(Do::PadOk, someProgram(rng)); }},
            {3, [&] { return simple(Do::Settings); }},
            {4, [&] { return simple(Do::Settings, rng.bounded(2) ? 1 : -1, rng.bounded(4) == 0); }},
            {1, [&] { return simple(Do::Settings, 0, true); }},
            {3, [&] { return simple(Do::SaveFile, filesSaved_++); }},
            {2, [&]() -> std::optional<Action> {
                 if (files_.empty())
                     return std::nullopt;
                 auto it = files_.begin();
                 std::advance(it, rng.bounded(int(files_.size())));
                 return simple(Do::OpenFile, it->first);
             }},
            {2, [&] { return simple(Do::UploadNo); }},
            {2, [&] { return transfer(simple(Do::UploadYes)); }},
            {1, [&] { return transfer(simple(Do::UploadFails, 1 + rng.bounded(64))); }},
            {2, [&] { return transfer(simple(Do::Download)); }},
        };
        int total = 0;
        for (const Choice &c : choices)
            total += c.weight;
        for (;;) {
            int pick = rng.bounded(total);
            for (const Choice &c : choices) {
                if (pick < c.weight) {
                    if (auto a = c.make())
                        return *a;
                    break;
                }
                pick -= c.weight;
            }
        }
    }

private:
    Snapshot capture() const
    {
        Snapshot s;
        s.records = recordstest::snapshot();
        for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k)
            s.fields << fieldText(k);
        s.unit = progs_TorqueLimitInd.load();
        s.shown = gui().programSelected;
        return s;
    }

    bool enabled(int k) const
    {
        const vgui_GuiElement &f = field(k);
        return k != PreRevDelayOnOff && f.widget && tk::state(f.widget) == tk::kNormal;
    }

    std::vector<int> typeable() const
    {
        std::vector<int> out;
        for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k)
            if ((isNumber(k) || isText(k)) && enabled(k))
                out.push_back(k);
        return out;
    }

    int someProgram(QRandomGenerator &rng) const
    {
        switch (rng.bounded(4)) {
        case 0:
            return 1;
        case 1:
            return 64;
        case 2:
            return std::clamp(gui().programSelected + (rng.bounded(2) ? 1 : -1), 1, 64);
        default:
            return 1 + rng.bounded(64);
        }
    }

    std::optional<Action> transfer(Action a)
    {
        // Transfers take a second each over TCP: a few per sequence.
        if (transfersLeft_ <= 0)
            return std::nullopt;
        --transfersLeft_;
        return a;
    }

    QString newText(QRandomGenerator &rng, int k)
    {
        if (k == Barcode)
            return QString("T%1").arg(++barcodesTyped_);   // no other program holds it
        if (isText(k)) {
            QString t = latin1Text(rng, 24);
            if (rng.bounded(4) == 0)
                t.prepend(QStringLiteral("  "));
            if (rng.bounded(4) == 0)
                t.append(QLatin1Char(' '));
            return t;
        }
        if (progsdict_IsValATorque(k)) {
            const double cNm = rng.bounded(7400);
            if (rng.bounded(2))
                return progs_TorqueText(cNm);
            return QString::number(progs_TorqueShownValue(cNm, progs_TorqueUnitPos()), 'f', 2);
        }
        const auto now = numtext::parseReal(fieldText(k).toStdString());
        if (content(k) == QLatin1String("Int")) {
            const long long base = now ? (long long)*now : 0;
            const long long v = rng.bounded(2) ? std::max(0LL, base + rng.bounded(61) - 30) : rng.bounded(31001);
            return QString::number(v);
        }
        const double v = rng.bounded(2) ? std::max(0.0, now.value_or(0) + (rng.bounded(41) - 20) / 10.0)
                                        : rng.generateDouble() * 22;
        return QString::number(v, 'f', rng.bounded(4));
    }

    std::optional<Action> typeNew(QRandomGenerator &rng)
    {
        const auto fields = typeable();
        if (fields.empty())
            return std::nullopt;
        const int k = fields[std::size_t(rng.bounded(int(fields.size())))];
        return typing(k, newText(rng, k));
    }

    // The text the field shows now, or the text it showed when its program was last shown.
    std::optional<Action> typeBack(QRandomGenerator &rng, bool asLoaded)
    {
        const auto fields = typeable();
        if (fields.empty())
            return std::nullopt;
        const int k = fields[std::size_t(rng.bounded(int(fields.size())))];
        const QString text = asLoaded ? loadedText(gui().programSelected, k) : fieldText(k);
        if (k == Barcode && asLoaded && text != fieldText(k))
            return std::nullopt;   // another program may hold it by now
        return typing(k, text);
    }

    // A torque typed at, or one cNm beyond, the end of its range that another torque sets.
    std::optional<Action> typeNextToLink(QRandomGenerator &rng)
    {
        std::vector<std::pair<int, progs_TorqueBound>> ends;
        for (int k : typeable()) {
            if (!progsdict_IsValATorque(k))
                continue;
            if (const auto range = progs_TorqueRangeOf(k, progs_AngleControlShown())) {
                if (range->lower.linked >= 0)
                    ends.push_back({k, range->lower});
                if (range->upper.linked >= 0)
                    ends.push_back({k, range->upper});
            }
        }
        if (ends.empty())
            return std::nullopt;
        const auto &[k, end] = ends[std::size_t(rng.bounded(int(ends.size())))];
        const int linked = end.linked;
        const UtilityValue &record = progs_Programs[std::size_t(gui().programSelected - 1)].valuesArray[std::size_t(linked)];
        std::optional<double> linkedCNm;
        if (showsAs(progs_TorqueLimitInd, linked, record, fieldText(linked)))
            linkedCNm = torqueOf(linked, record);
        else if (const auto typed = numtext::parseReal(fieldText(linked).toStdString()))
            linkedCNm = progs_TorqueStoredValue(*typed, progs_TorqueUnitPos());
        if (!linkedCNm)
            return std::nullopt;
        const double beyond = rng.bounded(3) - 1;   // inside, on, or beyond the end
        const double cNm = *linkedCNm + end.cNm + (end.cNm < 0 ? beyond : -beyond);
        return typing(k, progs_TorqueText(std::max(0.0, cNm)));
    }

    std::optional<Action> typeInvalid(QRandomGenerator &rng)
    {
        std::vector<int> numbers;
        for (int k : typeable())
            if (isNumber(k))
                numbers.push_back(k);
        if (numbers.empty())
            return std::nullopt;
        const int k = numbers[std::size_t(rng.bounded(int(numbers.size())))];
        return typing(k, kNotNumbers[rng.bounded(kRandomNotNumbers)]);
    }

    std::optional<Action> typeLeftInField(QRandomGenerator &rng)
    {
        auto a = typeNew(rng);
        if (a)
            a->what = Do::TypeLeftInField;
        return a;
    }

    std::optional<Action> stepArrow(QRandomGenerator &rng)
    {
        std::vector<int> fields;
        for (int k : typeable())
            if (isNumber(k) && field(k).btnInc && field(k).btnDec)
                fields.push_back(k);
        if (fields.empty())
            return std::nullopt;
        Action a;
        a.what = Do::Step;
        a.slot = fields[std::size_t(rng.bounded(int(fields.size())))];
        a.up = rng.bounded(2) == 1;
        return a;
    }

    std::optional<Action> switchArrow(QRandomGenerator &rng)
    {
        std::vector<int> fields;
        for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k)
            if (content(k) == QLatin1String("Values") && enabled(k) && field(k).btnInc && field(k).btnDec)
                fields.push_back(k);
        // The switches with rules come up more often.
        for (int k : {TaControl, RampOnOff, RunTimeOnOff, MinTimeOnOff, MaxTimeOnOff})
            if (enabled(k))
                fields.insert(fields.end(), 3, k);
        if (fields.empty())
            return std::nullopt;
        Action a;
        a.what = Do::Switch;
        a.slot = fields[std::size_t(rng.bounded(int(fields.size())))];
        a.up = rng.bounded(2) == 1;
        return a;
    }

    // ---- performing ----

    QString enterNumberField()
    {
        QWidget *entry = gui().progSelNum->widget;
        activateMainWindow();
        if (QApplication::focusWidget() == entry) {
            // Already in it: the user clicks elsewhere first.
            gui().progSelLbl->Label->setFocus(Qt::MouseFocusReason);
            processEvents();
            if (QApplication::focusWidget() == entry)
                return "the program number field keeps the focus";
        }
        entry->setFocus(Qt::MouseFocusReason);
        processEvents();
        if (QApplication::focusWidget() != entry)
            return "the program number field does not take the focus";
        return {};
    }

    // Before a window of its own opens: the number field, when it has the focus, gets it back
    // when the main window is active again, and entering it stores (that store is checked by
    // the click into it).
    void leaveNumberField()
    {
        if (QApplication::focusWidget() == gui().progSelNum->widget) {
            gui().progSelLbl->Label->setFocus(Qt::MouseFocusReason);
            processEvents();
        }
    }

    void showing(Effect &e, int program, bool rules)
    {
        e.shown = true;
        e.expectedShown = program;
        e.rulesAfterShowing = rules;
        e.checkedAfterShowing = true;
        e.checked.insert(program);
    }

    QString closeSettings()
    {
        opts_OptsGui *editor = tessel_OptsEditor();
        if (!editor)
            return "the settings window is not open";
        editor->btnClose->invoke();
        if (!QTest::qWaitFor([] { return !popup || popup->destroyed(); }, 30000))
            return "the settings window does not close";
        activateMainWindow();
        return {};
    }

    QString perform(const Action &a, const Snapshot &b, Effect &e, QStringList &seen)
    {
        progs_ProgGui &g = gui();
        QString fault;
        switch (a.what) {
        case Do::Type:
        case Do::TypeLeftInField: {
            vgui_GuiElement &f = field(a.slot);
            const QString text = a.cNm ? progs_TorqueText(*a.cNm) : a.text;
            activateMainWindow();
            f.widget->setFocus(Qt::MouseFocusReason);
            processEvents();
            if (QApplication::focusWidget() != f.widget)
                return caption(a.slot) + " does not take the focus";
            const QString defaultText = f.default_.text();
            f.updateVar->set(text);
            typedText_[a.slot] = text;
            stepped_.erase(a.slot);
            if (a.what == Do::Type) {
                QTest::keyClick(f.widget, Qt::Key_Return);
                processEvents();
                if (isNumber(a.slot) && notANumber(text))
                    e.boxes << "Error|Invalid value!\nResetting to default value: " + defaultText;
            } else {
                pendingFocus_ = a.slot;
            }
            e.fieldsWritten = {a.slot};
            break;
        }
        case Do::Step:
        case Do::Switch: {
            vgui_GuiElement &f = field(a.slot);
            click(a.up ? f.btnInc : f.btnDec);
            e.fieldsWritten = {a.slot};
            if (a.what == Do::Step) {
                stepped_.insert(a.slot);
                typedText_.erase(a.slot);
            }
            if (a.what == Do::Switch) {
                const auto writes = switchWrites(a.slot);
                e.fieldsWritten.insert(writes.begin(), writes.end());
                if (a.slot == TaControl) {
                    e.checked.insert(b.shown);
                    e.checkedAfterShowing = true;
                }
            }
            break;
        }
        case Do::SaveCurrent:
            if (!g.SaveCurrent())
                return "SaveCurrent refused";
            e.stored = b.shown;
            break;
        case Do::EnterNumberField:
            if (fault = enterNumberField(); !fault.isEmpty())
                return fault;
            e.stored = b.shown;
            break;
        case Do::Arrow:
        case Do::NumberThenArrow: {
            int from = b.shown;
            if (a.what == Do::NumberThenArrow) {
                if (fault = enterNumberField(); !fault.isEmpty())
                    return fault;
                progs_CurrentProgramUpdVar->set(QString::number(a.number));
                from = a.number;
            }
            click(a.up ? g.progSelNum->btnInc : g.progSelNum->btnDec);
            e.stored = b.shown;
            const int target = std::clamp(from + (a.up ? 1 : -1), 1, 64);
            if (target != b.shown)
                showing(e, target, true);
            break;
        }
        case Do::NumberReturn:
            if (fault = enterNumberField(); !fault.isEmpty())
                return fault;
            progs_CurrentProgramUpdVar->set(QString::number(a.number));
            QTest::keyClick(g.progSelNum->widget, Qt::Key_Return);
            processEvents();
            e.stored = b.shown;
            showing(e, a.number, true);
            break;
        case Do::PadEsc:
        case Do::PadOk: {
            leaveNumberField();
            g.btnKeyboard->invoke();
            processEvents();
            if (!g.prgSelPopup || !g.prgSelKeyboard)
                return "the number pad does not open";
            e.stored = b.shown;
            auto &special = g.prgSelKeyboard->specialNumpadKeys;
            if (a.what == Do::PadEsc) {
                for (const QChar digit : QString::number(a.number))
                    for (const auto &row : g.prgSelKeyboard->numpadKeys)
                        for (const auto &key : row)
                            if (key && key->char_ == QString(digit))
                                click(key->key);
                click(special[keyboard_ESC_NUMPAD_IND]->key);
            } else {
                progs_CurrentProgramUpdVar->set(QString::number(a.number));
                click(special[keyboard_OK_NUMPAD_IND]->key);
                showing(e, a.number, true);
            }
            processEvents();
            if (g.prgSelPopup)
                return "the number pad stays open";
            activateMainWindow();
            break;
        }
        case Do::Settings: {
            leaveNumberField();
            tessel_BtnOpts->invoke();
            processEvents();
            opts_OptsGui *editor = tessel_OptsEditor();
            if (!editor)
                return "the settings window does not open";
            e.stored = b.shown;
            if (a.number != 0) {
                const auto unitRow = editor->optsWdgs.at(std::size_t(optsdict_UnnitSelDict.index.value_or(0))).get();
                const auto code = transfer_settingCode(opts_Options.arrayValue[opts_slotOf(optsdict_UnnitSelDict)]);
                click(a.number > 0 ? unitRow->btnInc : unitRow->btnDec);
                e.expectedUnit = std::clamp(int(code.value_or(0)) + a.number, 0, 3);
                showing(e, b.shown, true);
                e.checkedAll = true;
            }
            if (a.up) {
                // Save shows the program again, without the rules.
                editor->btnSave->invoke();
                processEvents();
                e.shown = true;
                e.rulesAfterShowing = false;
                e.checkedAfterShowing = false;
            }
            if (fault = closeSettings(); !fault.isEmpty())
                return fault;
            break;
        }
        case Do::SaveFile: {
            const QString path = dir_.filePath(QString("file%1.qtu").arg(a.number));
            app_.dialogs().queueAnswer(path);
            tessel_BtnSave->invoke();
            processEvents();
            e.stored = b.shown;
            e.boxes << "OK|Setup file saved correctly.";
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files_[a.number] = file.readAll();
            break;
        }
        case Do::OpenFile: {
            const QByteArray &bytes = files_.at(a.number);
            files_Records into = files_snapshot();
            const auto data = std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
            if (const auto failure = files_decodeQtu(data, files_Layout::Current, into))
                return "the saved file does not read back: " + failure->text();
            Records expected;
            for (const auto &p : into.programs)
                expected.emplace_back(p.begin(), p.end());
            e.replaced = expected;
            e.expectedUnit = into.torqueUnit;
            app_.dialogs().queueAnswer(dir_.filePath(QString("file%1.qtu").arg(a.number)));
            tessel_BtnOpenQtuFile->invoke();
            processEvents();
            showing(e, b.shown, true);
            e.checkedAll = true;
            e.boxes << "OK|Setup file loaded correctly.";
            break;
        }
        case Do::Download: {
            Records expected;
            for (int p = 0; p < progs_ProgramsNum; ++p)
                expected.push_back(transfer_decodeProgram(
                    bytesOf(app_.sim().holdingRegisters(std::uint16_t(transfer_programStart(p)), transfer_PROG_LEN))));
            e.replaced = expected;
            e.expectedUnit = app_.sim().holdingRegister(7373);
            leaveNumberField();
            if (!app_.download())
                return "the download does not end";
            activateMainWindow();
            showing(e, b.shown, true);
            e.checkedAll = true;
            e.evaluatedAll = true;
            e.boxes << "OK|Configuration downloaded correctly from controller.";
            break;
        }
        case Do::UploadNo:
        case Do::UploadYes:
        case Do::UploadFails: {
            leaveNumberField();
            if (a.what == Do::UploadFails)
                app_.sim().addFaultRule({sim::Fault::exception(4), 16,
                                         std::uint16_t(transfer_programStart(a.number - 1)), sim::FaultRule::ALWAYS});
            app_.dialogs().queueAnswer(a.what != Do::UploadNo);
            if (!app_.upload())
                return "the upload does not end";
            app_.sim().clearFaults();
            e.stored = b.shown;
            if (a.what == Do::UploadYes) {
                // The records as the checks leave them, shown again without the rules.
                e.checkedAll = true;
                e.shown = true;
                e.controllerHoldsRecords = true;
                e.boxes << "OK|Configuration uploaded correctly to controller.";
            } else if (a.what == Do::UploadFails) {
                e.checkedAll = true;
                e.checkedAfterShowing = true;
                e.boxes << QString("Comunication Error|Failed To Write Program %1").arg(a.number);
            }
            activateMainWindow();
            break;
        }
        }
        if (e.storeTimeSlot) {
            // Done with the field typed into: the user clicks elsewhere, and the field leaves
            // its focus (and evaluates its text once more).
            g.progSelLbl->Label->setFocus(Qt::MouseFocusReason);
            processEvents();
        }
        for (const ShownBox &box : app_.dialogs().boxes())
            seen << box.title + "|" + box.text;
        if (a.what == Do::UploadFails) {
            // The failure closed the link: Scan Now again, which checks every program too.
            app_.connect();
            activateMainWindow();
        }
        return {};
    }

    // ---- the rule ----

    QString verify(const Snapshot &b, const Snapshot &n, const Effect &e, const QStringList &seen) const
    {
        QStringList faults;
        if (n.shown != e.expectedShown)
            faults << QString("program %1 shown, not %2").arg(n.shown).arg(e.expectedShown);
        if (n.unit != e.expectedUnit)
            faults << QString("torque unit %1, not %2").arg(n.unit).arg(e.expectedUnit);
        if (progs_CurrentProgramUpdVar->get().trimmed() != QString::number(n.shown))
            faults << QString("the program number field reads \"%1\" while program %2 is shown")
                          .arg(progs_CurrentProgramUpdVar->get())
                          .arg(n.shown);
        if (seen != e.boxes)
            faults << QString("boxes shown: [%1], expected: [%2]").arg(visible(seen.join("; ")), visible(e.boxes.join("; ")));

        const auto checkedProgram = [&](int p) { return e.checkedAll || e.checked.count(p) > 0; };
        QStringList storeTexts = b.fields;
        if (e.storeTimeSlot)
            storeTexts[*e.storeTimeSlot] = n.fields[*e.storeTimeSlot];   // as the store evaluated it
        const auto typedAtStore = [&](int k) {
            return !showsAs(b.unit, k, model_[std::size_t(*e.stored - 1)][std::size_t(k)], storeTexts[k]);
        };

        // 1. A record changes only where the action changes it.
        const Records &expected = e.replaced ? *e.replaced : model_;
        for (int q = 0; q < progs_ProgramsNum; ++q) {
            const int p = q + 1;
            for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k) {
                const UtilityValue &was = expected[std::size_t(q)][std::size_t(k)];
                const UtilityValue &is = n.records[std::size_t(q)][std::size_t(k)];
                if (same(was, is))
                    continue;
                if (kRuleSlots.count(k) && checkedProgram(p))
                    continue;
                if (!e.replaced && e.stored == p && typedAtStore(k))
                    continue;
                // The download takes the padding off the texts of the program it shows.
                if (e.replaced && e.evaluatedAll && p == n.shown && isText(k)
                    && shownIn(n.unit, k, was) == shownIn(n.unit, k, is))
                    continue;
                faults << QString("program %1, %2: %3 %4 became %5, and no field changed it")
                              .arg(p)
                              .arg(caption(k), e.replaced ? "brought in as" : "held", describe(was), describe(is));
            }
        }

        // 2. The stored record holds what its fields showed when it was stored.
        if (e.stored && !e.replaced) {
            const int p = *e.stored;
            for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k) {
                if (kRuleSlots.count(k) && checkedProgram(p))
                    continue;
                const UtilityValue &is = n.records[std::size_t(p - 1)][std::size_t(k)];
                if (!showsAs(b.unit, k, is, storeTexts[k]))
                    faults << QString("program %1 stored, %2 showed \"%3\"%4, its record holds %5, which shows as %6")
                                  .arg(p)
                                  .arg(caption(k), visible(storeTexts[k]),
                                       e.storeTimeSlot == k ? " (evaluated by the store, then left)" : "", describe(is),
                                       shownOrWhy(b.unit, k, is));
                else if (progsdict_IsValATorque(k) && typedAtStore(k))
                    if (const QString fault = torqueNotExact(k, storeTexts[k], b.unit, n.records[std::size_t(p - 1)]);
                        !fault.isEmpty())
                        faults << QString("program %1 stored, %2 showed \"%3\": %4").arg(p).arg(caption(k), storeTexts[k], fault);
            }
        }

        // 3. The fields show their record, but where the action wrote into them or a rule did.
        const Record &shown = n.records[std::size_t(n.shown - 1)];
        for (int k = 0; k < PROGSDICT_PARAMS_NUM; ++k) {
            if (showsAs(n.unit, k, shown[std::size_t(k)], n.fields[k]))
                continue;
            if (e.fieldsWritten.count(k))
                continue;
            // The download evaluates every field: a torque beyond its range shows the end it lies
            // beyond (and is stored as that end exactly, checked at the store); other values
            // are clamped by their fields' own limits.
            if (e.evaluatedAll && (!progsdict_IsValATorque(k) || movedToAnEnd(k, n.fields[k], n.unit, shown)))
                continue;
            if (kRuleSlots.count(k) && (e.rulesAfterShowing || (e.checkedAfterShowing && checkedProgram(n.shown))))
                continue;
            // Typed before and not stored yet.
            if (!e.shown && !e.stored && n.shown == b.shown && n.unit == b.unit && n.fields[k] == b.fields[k]
                && same(shown[std::size_t(k)], b.records[std::size_t(n.shown - 1)][std::size_t(k)]))
                continue;
            faults << QString("%1 shows \"%2\", program %3 holds %4, which shows as %5")
                          .arg(caption(k), visible(n.fields[k]))
                          .arg(n.shown)
                          .arg(describe(shown[std::size_t(k)]), shownOrWhy(n.unit, k, shown[std::size_t(k)]));
        }

        // 4. After an upload the controller holds every record.
        if (e.controllerHoldsRecords) {
            for (int q = 0; q < progs_ProgramsNum; ++q) {
                const auto encoded = transfer_encodeProgram(n.records[std::size_t(q)], q + 1);
                const auto *bytes = std::get_if<transfer_Bytes>(&encoded);
                if (!bytes || app_.sim().holdingRegisters(std::uint16_t(transfer_programStart(q)), transfer_PROG_LEN)
                                  != words(*bytes))
                    faults << QString("the controller does not hold program %1 as its record holds it").arg(q + 1);
            }
        }
        return faults.join("\n");
    }

    // What torque field j stands for in cNm, the fields as an evaluation leaves them: its record
    // where it shows it, else an end of its range that it shows, the bounding fields read the
    // same way `depth` links deep.
    static std::optional<double> fieldTorque(int j, int unit, const Record &r, int depth)
    {
        const QString text = progsdict_Dictionaries[std::size_t(j)].updateVar->get();
        if (showsAs(unit, j, r[std::size_t(j)], text))
            return torqueHeld(j, r[std::size_t(j)]);
        if (depth <= 0)
            return std::nullopt;
        for (const auto &end : rangeEnds(j, unit, r, depth - 1))
            if (end && progs_IsTorqueCombinable(*end) && showsAs(unit, j, progs_CombineTorqueVal(*end), text))
                return end;
        return std::nullopt;
    }

    // The lower and upper ends of torque k's range, its bounding fields read by fieldTorque.
    static std::array<std::optional<double>, 2> rangeEnds(int k, int unit, const Record &r, int depth)
    {
        std::array<std::optional<double>, 2> ends;
        if (const auto range = progs_TorqueRangeOf(k, angleControl(r))) {
            int i = 0;
            for (const progs_TorqueBound &bound : {range->lower, range->upper}) {
                if (bound.linked < 0)
                    ends[std::size_t(i)] = bound.cNm;
                else if (const auto linked = fieldTorque(bound.linked, unit, r, depth))
                    ends[std::size_t(i)] = *linked + bound.cNm;
                ++i;
            }
        }
        return ends;
    }

    // Whether torque field k, showing `text` in `unit` after an evaluation, shows the end of its
    // range that the record's torque lies beyond (with crossed ends, the lower one).
    static bool movedToAnEnd(int k, const QString &text, int unit, const Record &r)
    {
        const auto own = torqueHeld(k, r[std::size_t(k)]);
        if (!own)
            return false;
        const auto [lower, upper] = rangeEnds(k, unit, r, 2);
        const auto shows = [&](double cNm) { return progs_IsTorqueCombinable(cNm) && showsAs(unit, k, progs_CombineTorqueVal(cNm), text); };
        if (lower && upper && *lower > *upper)
            return shows(*lower);
        return (lower && *own < *lower && shows(*lower)) || (upper && *own > *upper && shows(*upper));
    }

    // Empty when torque k, stored from the field text `text` shown in `unit`, is what that text
    // stands for: the number typed (or stepped to), converted once into cNm; an end of its
    // range exactly, where the field was clamped to it and still shows that end; or its default
    // exactly, where the field found no number (only the default, where the text typed last was
    // no number and the field still shows the default put back in its place). Otherwise what it
    // holds and what it may hold.
    QString torqueNotExact(int k, const QString &text, int unit, const Record &r) const
    {
        const UtilityValue &held = r[std::size_t(k)];
        const double byDefault = progs_TorqueDefaultCNm(k);
        const auto typed = typedText_.find(k);
        const bool defaultPutBack = typed != typedText_.end() && notANumber(typed->second)
                                    && showsAs(unit, k, progs_CombineTorqueVal(byDefault), text);
        std::vector<double> allowed = defaultPutBack ? std::vector<double>{} : torqueEnds(k, r);
        const auto value = numtext::parseReal(text.toStdString());
        const auto typedValue = typed == typedText_.end() ? std::nullopt : numtext::parseReal(typed->second.toStdString());
        // A number the user typed, left as typed by its evaluation, or one an arrow stepped to.
        const bool asTyped = value && typedValue && std::isfinite(*typedValue)
                             && numtext::roundToDecimals(*typedValue, 2) == *value;
        // A field an evaluation moved to an end of its range (a download's, a switch rule's)
        // whose bounding field was changed before the store: its text shows no end of its range
        // as the records now hold them, and the store reads it as typed. The end it was moved
        // to lies in no record and no field any more; the record holds what the field shows
        // (checked by the caller), the number converted once.
        const bool showsAnEnd = std::any_of(allowed.begin(), allowed.end(), [&](double cNm) {
            return progs_IsTorqueCombinable(cNm) && showsAs(unit, k, progs_CombineTorqueVal(cNm), text);
        });
        if (value && !defaultPutBack && (asTyped || stepped_.count(k) || !showsAnEnd))
            if (const auto once = progs_TorqueStoredValue(*value, unit))
                allowed.push_back(*once);
        if (!asTyped)
            allowed.push_back(byDefault);
        QStringList texts;
        for (const double cNm : allowed) {
            if (progs_IsTorqueCombinable(cNm) && same(held, progs_CombineTorqueVal(cNm)))
                return {};
            texts << cNmText(cNm);
        }
        return QString("its record holds %1 cNm, not one of %2 cNm").arg(cNmText(torqueOf(k, held)), texts.join(", "));
    }

    AppFixture &app_;
    QTemporaryDir &dir_;
    QString name_;
    Records model_;
    std::vector<QStringList> loaded_ = std::vector<QStringList>(progs_ProgramsNum);
    QStringList log_;
    std::optional<int> pendingFocus_;
    std::map<int, QByteArray> files_;
    int filesSaved_ = 0;
    int transfersLeft_ = 4;
    int barcodesTyped_ = 0;
    // Since the program was last shown: the text last typed into each field, and the fields an
    // arrow stepped last.
    std::map<int, QString> typedText_;
    std::set<int> stepped_;
};

} // namespace

using Overrides = std::vector<std::pair<int, UtilityValue>>;
using Actions = std::vector<Action>;

class TestEditorModel : public QObject {
    Q_OBJECT

private slots:
    void randomSequences_data();
    void randomSequences();
    void valueTypedBackAfterAStore_data();
    void valueTypedBackAfterAStore();
    void untouchedValuesStay_data();
    void untouchedValuesStay();
    void notANumberPutsBackTheDefault_data();
    void notANumberPutsBackTheDefault();
};

void TestEditorModel::randomSequences_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    for (const quint32 seed : {3101u, 3102u, 3103u, 3104u, 3105u, 3106u, 3110u, 3112u})
        QTest::addRow("seed %u", seed) << seed << 80;
}

void TestEditorModel::randomSequences()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    AppFixture app;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session session(app, dir, QString("seed %1").arg(seed));
    QRandomGenerator rng(seed);
    const int unit = rng.bounded(4);
    std::vector<std::pair<int, Record>> programs;
    for (int n = 1; n <= progs_ProgramsNum; ++n)
        programs.push_back({n, controllerRecord(rng, n)});
    const QString setUp = session.setUp(programs, unit);
    if (!setUp.isEmpty())
        QFAIL(qPrintable(session.failure(setUp)));
    for (int step = 1; step <= steps || session.pendingFocus(); ++step) {
        const QString fault = session.run(session.randomAction(rng));
        if (!fault.isEmpty())
            QFAIL(qPrintable(session.failure(fault)));
    }
}

void TestEditorModel::valueTypedBackAfterAStore_data()
{
    // Program 1 shows a value; another is typed and stored; the first is typed again and
    // UPLOAD TO UNIT answered Yes: the record and the controller hold the first again.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("slot");
    QTest::addColumn<UtilityValue>("loaded");
    QTest::addColumn<UtilityValue>("other");
    QTest::addColumn<int>("store");   // Do
    const auto whole = [](std::int64_t v) { return UtilityValue(v); };
    const char *units[] = {"Nm", "kgf.cm", "lbf.in", "ozf.in"};
    QTest::newRow("Final Speed 248, 400, SAVE TO FILE") << 0 << int(SpeedTarg) << whole(248) << whole(400) << int(Do::SaveFile);
    QTest::newRow("Final Speed 248, 400, GENERAL SETTINGS closed")
        << 0 << int(SpeedTarg) << whole(248) << whole(400) << int(Do::Settings);
    QTest::newRow("Final Speed 248, 400, UPLOAD TO UNIT answered No")
        << 0 << int(SpeedTarg) << whole(248) << whole(400) << int(Do::UploadNo);
    QTest::newRow("Final Speed 248, 400, a click into the program number field")
        << 0 << int(SpeedTarg) << whole(248) << whole(400) << int(Do::EnterNumberField);
    for (int unit = 0; unit < 4; ++unit)
        QTest::addRow("Torque Target 433 cNm, 500 cNm, SAVE TO FILE, %s", units[unit])
            << unit << int(TorqueTarg) << whole(433) << whole(500) << int(Do::SaveFile);
    QTest::addRow("Torque Target 433 cNm, 500 cNm, GENERAL SETTINGS closed, kgf.cm")
        << 1 << int(TorqueTarg) << whole(433) << whole(500) << int(Do::Settings);
    QTest::newRow("Description, SAVE TO FILE")
        << 0 << int(Description) << UtilityValue(QString("Program 1")) << UtilityValue(QString("Changed"))
        << int(Do::SaveFile);
}

void TestEditorModel::valueTypedBackAfterAStore()
{
    QFETCH(int, unit);
    QFETCH(int, slot);
    QFETCH(UtilityValue, loaded);
    QFETCH(UtilityValue, other);
    QFETCH(int, store);
    AppFixture app;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session session(app, dir, QString::fromLatin1(QTest::currentDataTag()));

    Record first = withTorqueRoom(1, 100);
    first[std::size_t(slot)] = loaded;
    const QString setUp = session.setUp({{1, first}}, unit);
    if (!setUp.isEmpty())
        QFAIL(qPrintable(session.failure(setUp)));
    const QString shownAtLoad = session.fieldText(slot);
    QCOMPARE(shownAtLoad, *progs_ShownText(slot, loaded));

    const bool torque = progsdict_IsValATorque(slot);
    Action storeAction = simple(Do(store));
    for (const Action &a : {typingValue(slot, other), storeAction, typing(slot, shownAtLoad), simple(Do::UploadYes)}) {
        const QString fault = session.run(a);
        if (!fault.isEmpty())
            QFAIL(qPrintable(session.failure(fault)));
        if (a.what == Do(store) && same(session.model()[0][std::size_t(slot)], loaded))
            QFAIL(qPrintable(session.failure("the other value was not stored")));
    }

    const UtilityValue held = progs_Programs[0].valuesArray[std::size_t(slot)];
    QCOMPARE(*progs_ShownText(slot, held), shownAtLoad);
    if ((!torque || unit == 0) && !same(held, loaded))
        QFAIL(qPrintable(session.failure(QString("program 1 holds %1").arg(describe(held)))));
    // The controller holds what the record holds.
    const Record controller = transfer_decodeProgram(
        bytesOf(app.sim().holdingRegisters(std::uint16_t(transfer_programStart(0)), transfer_PROG_LEN)));
    QCOMPARE(*progs_ShownText(slot, controller[std::size_t(slot)]), shownAtLoad);
    if (!isText(slot) && !same(controller[std::size_t(slot)], held))
        QFAIL(qPrintable(session.failure(QString("the controller holds %1").arg(describe(controller[std::size_t(slot)])))));
}

void TestEditorModel::untouchedValuesStay_data()
{
    // Program 2 as the controller holds it, shown with the arrow after a download; the actions
    // type into no field of these values, and the model checks each step.
    QTest::addColumn<int>("unit");
    QTest::addColumn<Overrides>("program");
    QTest::addColumn<Actions>("actions");
    const char *units[] = {"Nm", "kgf.cm", "lbf.in", "ozf.in"};
    const auto whole = [](std::int64_t v) { return UtilityValue(v); };
    const Action next = simple(Do::Arrow, 0, true);
    Action step;
    step.what = Do::Step;
    step.slot = TorqueTarg;
    step.up = true;
    for (int unit = 0; unit < 4; ++unit) {
        // 0.001 cNm above the end of its range (the target less 1 cNm): it shows as that end.
        QTest::addRow("Downshift Torque a hair above Torque Target less 0.01 Nm, stored, %s", units[unit])
            << unit << Overrides{{TorqueTarg, whole(300)}, {DownshiftTorque, whole(recordstest::combined(299, 10))}}
            << Actions{next, simple(Do::SaveCurrent)};
    }
    QTest::newRow("Torque Min a hair above Torque Target less 0.01 Nm, stored, Nm")
        << 0 << Overrides{{TorqueTarg, whole(300)}, {TorqueMin, whole(recordstest::combined(299, 10))}}
        << Actions{next, simple(Do::SaveCurrent)};
    // Torque Min above Torque Max leaves the target no value within its range: the target typed
    // and stored, then left, must go on showing what was stored.
    QTest::newRow("Torque Min above Torque Max, the target typed, SaveCurrent, left, Nm")
        << 0 << Overrides{{TorqueTarg, whole(350)}, {TorqueMin, whole(400)}, {TorqueMax, whole(300)}}
        << Actions{next, typing(TorqueTarg, "5.0", false), simple(Do::SaveCurrent)};
    // The target's range ends below zero: its arrow must not show a torque no record holds.
    for (int unit : {0, 2})
        QTest::addRow("Torque Max 0, the target's increment arrow, stored, %s", units[unit])
            << unit << Overrides{{TorqueTarg, whole(50)}, {TorqueMax, whole(0)}}
            << Actions{next, step, simple(Do::SaveCurrent)};
}

void TestEditorModel::untouchedValuesStay()
{
    QFETCH(int, unit);
    QFETCH(Overrides, program);
    QFETCH(Actions, actions);
    AppFixture app;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session session(app, dir, QString::fromLatin1(QTest::currentDataTag()));
    Record second = withTorqueRoom(2, 0);
    for (const auto &[slot, value] : program)
        second[std::size_t(slot)] = value;
    QString fault = session.setUp({{2, second}}, unit);
    if (fault.isEmpty())
        fault = session.runAll(actions);
    if (!fault.isEmpty())
        QFAIL(qPrintable(session.failure(fault)));
}

void TestEditorModel::notANumberPutsBackTheDefault_data()
{
    // Program 1 holds another value; each text that is no number is typed into the field,
    // and the program stored: the field shows its default, the error box says so, and the
    // record holds the default itself, not the default's text in the shown unit read back
    // (4.43 lbf.in reads back as 50.05 cNm, not the 50 cNm of Torque Target's default).
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("slot");
    QTest::addColumn<UtilityValue>("other");
    QTest::addColumn<UtilityValue>("byDefault");
    const char *units[] = {"Nm", "kgf.cm", "lbf.in", "ozf.in"};
    const auto whole = [](std::int64_t v) { return UtilityValue(v); };
    for (int unit = 0; unit < 4; ++unit)
        QTest::addRow("Torque Target, %s", units[unit]) << unit << int(TorqueTarg) << whole(433) << whole(50);
    QTest::newRow("Torque Max, lbf.in") << 2 << int(TorqueMax) << whole(433) << whole(150);
    QTest::newRow("Final Speed") << 0 << int(SpeedTarg) << whole(400) << whole(300);
}

void TestEditorModel::notANumberPutsBackTheDefault()
{
    QFETCH(int, unit);
    QFETCH(int, slot);
    QFETCH(UtilityValue, other);
    QFETCH(UtilityValue, byDefault);
    AppFixture app;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session session(app, dir, QString::fromLatin1(QTest::currentDataTag()));
    if (const QString setUp = session.setUp({{1, withTorqueRoom(1, 0)}}, unit); !setUp.isEmpty())
        QFAIL(qPrintable(session.failure(setUp)));
    for (const QString &text : kNotNumbers) {
        const QString fault = session.runAll({typingValue(slot, other), simple(Do::SaveCurrent), typing(slot, text), simple(Do::SaveCurrent)});
        if (!fault.isEmpty())
            QFAIL(qPrintable(session.failure(fault)));
        const UtilityValue held = progs_Programs[0].valuesArray[std::size_t(slot)];
        if (!same(held, byDefault))
            QFAIL(qPrintable(session.failure(QString("program 1 holds %1, not its default %2").arg(describe(held), describe(byDefault)))));
    }
}

QTEST_MAIN(TestEditorModel)
#include "tst_editor_model.moc"
