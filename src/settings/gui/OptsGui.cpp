/*
 * Turns settings descriptors into two columns of fields, copies a record into them and back, and
 * steps the rows that depend on one another. The working state is the text in each field's
 * `updateVar`: the rule handlers read it through `shown`, work out the next text and write it with
 * `show`. `build` must finish first, because it finds the row positions that the handlers use.
 * `LoadAll` sets texts only, so `UpdateWidgetsEnableState` has to follow it to lock the rows that
 * the loaded modes exclude. `SaveAll` evaluates the typed rows before it stores anything.
 */
#include "settings/gui/OptsGui.h"

#include "settings/OptsDict.h"

#include "core/CommonGui.h"
#include "core/NumberText.h"
#include "widgets/Keyboard.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>

#include <cmath>

// The descriptors name keyboard kinds without the field layer; they must be the field layer's.

namespace {

// The content kinds are compared with the descriptors' `wdgContent` and the fields'
// `widgetContent`, so the spelling must match theirs exactly.
const QString kInt = QStringLiteral("Int");
const QString kValues = QStringLiteral("Values");
const QString kText = QStringLiteral("Text");
const QString kBtnDec = QStringLiteral("btnDec");   // WDGTYPE_BTN_DEC
const QString kBtnInc = QStringLiteral("btnInc");   // WDGTYPE_BTN_INC
// The two texts of the passcode-enable row. `Check_GuestPwEn_OnClick` recognises no others.
const QString kOff = QStringLiteral("Off");
const QString kOn = QStringLiteral("On");

// `Unknown` makes a stepping handler return before it changes any row.
enum class Arrow { Dec, Inc, Unknown };

// Which arrow sent the event: the second piece of its widget name split at "_".
Arrow arrowOf(const tk::Event &event)
{
    // An event without a widget gives an empty name. That has no second piece, so `value(1)`
    // returns an empty string and the result is `Unknown`. A row name must not contain "_" itself:
    // "row_btnDec" yields "btnDec", but "my_row_btnDec" would yield "row".
    const QString wdgData = event.widget ? event.widget->objectName() : QString();
    const QString wdgType = wdgData.split(QLatin1Char('_')).value(1);
    if (wdgType == kBtnDec)
        return Arrow::Dec;
    if (wdgType == kBtnInc)
        return Arrow::Inc;
    return Arrow::Unknown;
}

// True for the barcode modes that take over the program selection. `OPTSDICT_BARCODEMODE_ONSN`
// belongs neither here nor to `isSeqKind`, so it leaves both selections to the user.
bool isPrKind(const QString &t)
{
    return t == OPTSDICT_BARCODEMODE_ONPR || t == OPTSDICT_BARCODEMODE_ON_SNPR;
}

bool isSeqKind(const QString &t)
{
    return t == OPTSDICT_BARCODEMODE_ONSEQ || t == OPTSDICT_BARCODEMODE_ON_SNSEQ;
}

// The whole number a number row shows for a slot, as int() would read it; none when the slot
// holds no whole number.
std::optional<QString> wholeNumberText(const ParamValue &slot)
{
    if (const auto *i = slot.intValue())
        return QString::fromStdString(numtext::formatInt(*i));
    if (const auto *r = slot.realValue()) {
        // Infinity and NaN have no whole part; the caller then shows the slot's own value.
        if (!std::isfinite(*r))
            return std::nullopt;
        // Truncates toward zero: 12.9 shows as 12 and -3.7 as -3. For -0.4 the result is negative
        // zero, which is replaced by plain zero so that no "-0" can appear.
        const double t = std::trunc(*r);
        return QString::fromStdString(numtext::formatFixed(t == 0.0 ? 0.0 : t, 0));
    }
    // The slot must hold text once integer and real are ruled out, since the pointer is used
    // without a test.
    if (const auto w = numtext::parseWhole(slot.textValue()->toStdString()))
        return QString::fromStdString(w->text());
    return std::nullopt;
}

// A station name as it arrives from the controller or a file: padded to its width.
QString withoutTrailingPadding(const QString &text)
{
    // `end` is the length to keep. It shrinks until the last kept character is no padding, so
    // "AB", two blanks and a NUL give "AB", while blanks at the start or inside stay. A text of
    // padding alone becomes empty.
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n') && c != QChar(0))
            break;
        --end;
    }
    return text.left(end);
}

// The width is nine characters measured in the button's own font plus 8 pixels, so the font must
// be set before the size is requested.
TkButton *makeFormButton(QWidget *parent, const QString &text)
{
    auto *b = new TkButton(parent);
    b->setText(text);
    b->setFont(tk::font(QStringLiteral("Calibri 12")));
    b->setRequestedSize(tk::charsWidth(b->font(), 9) + 8, 0);
    tk::configure(b, {{QStringLiteral("bg"), QString::fromLatin1(mervantBlue)},
                      {QStringLiteral("fg"), QString::fromLatin1(mervantWhite)}});
    return b;
}

QFrame *makeColumn(QWidget *parent)
{
    auto *f = new QFrame(parent);
    tk::configure(f, QStringLiteral("bg"), QString::fromLatin1(mervantCommonBg));
    return f;
}

} // namespace

opts_OptsGui::opts_OptsGui(QWidget *parentFrame, QWidget *toplevelWdg)
{
    topLevel = toplevelWdg;
    // Must precede `build`: fields are constructed from the descriptors and keep the variable they
    // are given, so a later call would leave them on the old ones.
    optsdict_InitModule();
    try {
        build(parentFrame);
    } catch (...) {
        // A field that cannot be built (a missing image) leaves no half-built form behind.
        optsWdgs.clear();
        // The destructor does not run when a constructor throws, so the frame is deleted here. If
        // the failure came before the frame existed, the pointer is null and the delete does
        // nothing.
        delete optsFrame.data();
        throw;
    }
}

void opts_OptsGui::build(QWidget *parentFrame)
{

    optsFrame = new QGroupBox(QStringLiteral("GENERAL SETTINGS"), parentFrame);
    tk::configure(optsFrame, {{QStringLiteral("borderwidth"), 2},
                              {QStringLiteral("relief"), QStringLiteral("solid")}});
    QGridLayout *frameGrid = tk::gridOf(optsFrame);
    frameGrid->setContentsMargins(10, 10, 10, 10);   // the frame's padding
    tk::grid(tk::gridOf(parentFrame), optsFrame, 0, 0, 1, 1, QString(), 10, 5);

    leftSubFrame = makeColumn(optsFrame);
    tk::grid(frameGrid, leftSubFrame, 0, 0, 1, 1, QString(), 5, 10);
    rightSubFrame = makeColumn(optsFrame);
    tk::grid(frameGrid, rightSubFrame, 0, 1, 1, 1, QString(), 5, 10);

    // The socket selector is the last row on the left; everything after it goes right. If its
    // index were 9, descriptors 0 to 9 would fill the left column and descriptor 10 would start
    // the right one at row 0. Fields are appended in descriptor order across both loops, which
    // keeps vector position, descriptor index and record slot minus one in step.
    const int lastLeft = *optsdict_VelxMervantDict.index;
    const int last = *optsdict_TTMDict.index;
    int row = 0;
    for (int i = 0; i <= lastLeft; ++i, ++row)
        optsWdgs.push_back(std::make_unique<vgui_GuiElement>(leftSubFrame, row, 0,
                                                             *optsdict_Dictionaries[i], topLevel));
    row = 0;
    for (int i = lastLeft + 1; i <= last; ++i, ++row)
        optsWdgs.push_back(std::make_unique<vgui_GuiElement>(rightSubFrame, row, 2,
                                                             *optsdict_Dictionaries[i], topLevel));

    btnsFrame = makeColumn(optsFrame);
    tk::grid(frameGrid, btnsFrame, 1, 1, 1, 1, QStringLiteral("se"));
    QGridLayout *btnsGrid = tk::gridOf(btnsFrame);
    btnSave = makeFormButton(btnsFrame, QStringLiteral("Save"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // `row` now equals the number of fields on the right. The buttons have a grid of their own, so
    // what matters is that both use the same row.
    tk::grid(btnsGrid, btnSave, row, 0, 1, 1, QStringLiteral("sw"), 5, 10);
    btnClose = makeFormButton(btnsFrame, QStringLiteral("Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    tk::grid(btnsGrid, btnClose, row, 1, 1, 1, QStringLiteral("se"), 5, 10);

    remPrgName = optsdict_RemotePrgDict.wdgName.value_or(QString());
    remSeqName = optsdict_RemoteSeqDict.wdgName.value_or(QString());
    barCodeName = optsdict_BarCodeModeDict.wdgName.value_or(QString());
    velxMervantName = optsdict_VelxMervantDict.wdgName.value_or(QString());
    screwModeName = optsdict_ScrewModeDict.wdgName.value_or(QString());
    guestPwEnName = optsdict_GuestPwEnDict.wdgName.value_or(QString());
    guestPwSetName = optsdict_GuestPwSetDict.wdgName.value_or(QString());

    // The controller has a single time mode: the row only shows it.
    optsWdgs.at(*optsdict_TimerModeDict.index)->disableElementWidgets();

    using Handler = void (opts_OptsGui::*)(const tk::Event &);
    // `name` and `ind` are references to members, so assigning `r.ind` in the loop below sets
    // `remPrgInd` and the others directly, even though the table is const. The passcode row has no
    // handler; only its position is needed.
    const struct {
        const QString &name;
        int &ind;
        Handler handler;
    } ruleRows[] = {
        {remPrgName, remPrgInd, &opts_OptsGui::Check_RemotePrg_OnClcik},
        {remSeqName, remSeqInd, &opts_OptsGui::Check_RemoteSeq_OnClick},
        {barCodeName, barCodeInd, &opts_OptsGui::Check_BarcodeOnClick},
        {velxMervantName, velxMervantInd, &opts_OptsGui::Check_VelxMervantOnClick},
        {screwModeName, screwModeInd, &opts_OptsGui::Check_ScrewMode_OnClick},
        {guestPwEnName, guestPwEnInd, &opts_OptsGui::Check_GuestPwEn_OnClick},
        {guestPwSetName, guestPwSetInd, nullptr},
    };
    // Positions are found by widget name. One that is never found stays -1, which `at` converts to
    // a huge index and answers with `std::out_of_range`.
    for (int pos = 0; pos < int(optsWdgs.size()); ++pos) {
        vgui_GuiElement &field = *optsWdgs[pos];
        for (const auto &r : ruleRows) {
            if (field.wdgName != r.name)
                continue;
            r.ind = pos;
            if (r.handler) {
                // The handler pointer is copied into the lambda because the table ends with this
                // function. `this` is captured as well, so the binding must not fire after the
                // editor is gone; the destructor removes the fields with their arrows.
                const auto call = [this, h = r.handler](const tk::Event &e) { (this->*h)(e); };
                // A field built without arrows has null pointers here and gets no binding.
                for (TkButton *arrow : {field.btnDec.data(), field.btnInc.data()})
                    if (arrow)
                        tk::bind(arrow, QStringLiteral("<ButtonRelease-1>"), call);
            }
            break;
        }
    }

    // A passcode is a secret the user must remember: one beyond what the controller's register
    // holds is refused with its range, never changed into another.
    vgui_GuiElement &passcode = *optsWdgs.at(std::size_t(guestPwSetInd));
    passcode.refusalText = QStringLiteral("Invalid Passcode.\nPlease insert a passcode in range from %1 to %2.")
                               .arg(passcode.minVal.value_or(ParamValue(0)).text(),
                                    passcode.maxVal.value_or(ParamValue(0)).text());
    // Until `LoadAll` replaces it, the default passcode is the one that a refused entry returns
    // to.
    passcode.heldText = passcode.updateVar->get();
}

opts_OptsGui::~opts_OptsGui()
{
    // The fields delete their own widgets; the frame takes the rest with it.
    optsWdgs.clear();
    // If the parent has already destroyed the frame, the `QPointer` is null and nothing is deleted
    // twice.
    delete optsFrame.data();
}

// ---- showing and storing --------------------------------------------------------------------

void opts_OptsGui::LoadAll(const opts_ArrayValue &valuesArray)
{
    for (int i = 0; i < int(optsWdgs.size()); ++i) {
        // Slot 0 is skipped: position 0 shows slot 1, position 19 shows slot 20.
        const int j = i + 1;
        const ParamDesc &desc = *optsdict_Dictionaries[i];
        const ParamValue &slot = valuesArray.at(j);
        const QString content = desc.wdgContent.value_or(QString());
        std::optional<QString> text;
        if (content == kInt) {
            text = wholeNumberText(slot);
        } else if (content == kValues) {
            // Only a position inside the list: a code the controller counts differently
            // (a sequence 0 read as -1) must not show the last option or run off the list.
            const auto *code = slot.intValue();
            if (code && *code >= 0 && *code < desc.opts->size())
                text = desc.opts->at(*code);
        } else if (content == kText) {
            if (const auto *t = slot.textValue())
                text = withoutTrailingPadding(*t);
        }
        // `text` is still empty when the slot did not fit the row's kind.
        optsWdgs[i]->updateVar->set(text.value_or(slot.text()));
        // The loaded text becomes the held one, so a later refusal returns to the record's value
        // and not to the default.
        optsWdgs[i]->heldText = optsWdgs[i]->updateVar->get();
    }
}

void opts_OptsGui::SaveAll(opts_ArrayValue &valuesArray)
{
    // A click on Save leaves the focus in the field being typed into, unconfirmed: evaluate
    // every typed row first, so a number outside its limits or an over-long name never reaches
    // the record. Option rows are not evaluated: one that shows a code outside its list keeps
    // the code.
    for (const auto &field : optsWdgs) {
        // This is a separate pass, so every typed row has been evaluated before the first slot is
        // written.
        const QString content = field->widgetContent.value_or(QString());
        if (content == kInt || content == kText)
            field->entryEval();
    }

    for (int i = 0; i < int(optsWdgs.size()); ++i) {
        const int j = i + 1;
        const ParamDesc &desc = *optsdict_Dictionaries[i];
        const QString text = optsWdgs[i]->updateVar->get();
        const QString content = desc.wdgContent.value_or(QString());
        // A text that is no whole number, or one too large for 64 bits, fails one of the two tests
        // and the slot is left alone.
        if (content == kInt) {
            // The evaluation leaves digits; whatever else stays keeps the slot's number.
            if (const auto w = numtext::parseWhole(text.toStdString()))
                if (const auto v = w->toInt64())
                    valuesArray.at(j) = ParamValue(static_cast<long long>(*v));
        } else if (content == kValues) {
            // The reverse of the lookup in `LoadAll`: the option's position is its code, so the
            // third option is stored as 2. A text outside the list gives -1 and is not stored.
            const qsizetype pos = desc.opts->indexOf(text);
            if (pos >= 0)
                valuesArray.at(j) = ParamValue(static_cast<long long>(pos));
        } else if (content == kText) {
            // Stored as shown, even when empty. The padding that `LoadAll` removed is not put back
            // here.
            valuesArray.at(j) = ParamValue(text);
        }
    }
}

// Works from the texts on show, so it belongs after `LoadAll`. The exclusions add up: in program
// mode with a barcode that picks the program, the first test locks the sequence row and the second
// the program row. A screw mode that is neither text locks neither selection.
void opts_OptsGui::UpdateWidgetsEnableState()
{
    const QString screwMode = shown(screwModeInd);
    if (screwMode == OPTSDICT_SCREWMODE_PRG)
        disableRow(remSeqInd);
    else if (screwMode == OPTSDICT_SCREWMODE_SEQ)
        disableRow(remPrgInd);

    const QString barcode = shown(barCodeInd);
    if (isPrKind(barcode))
        disableRow(remPrgInd);
    else if (isSeqKind(barcode))
        disableRow(remSeqInd);

    // Such a selection dictates the socket selector's value, so the user must not step that row.
    if (shown(remPrgInd) == OPTSDICT_REMOTEPRG_VELX || shown(remSeqInd) == OPTSDICT_REMOTESEQ_VELX)
        disableRow(velxMervantInd);

    if (shown(guestPwEnInd) == kOff)
        disableRow(guestPwSetInd);
}

// ---- rule handlers --------------------------------------------------------------------------

QString opts_OptsGui::shown(int ind) const
{
    return optsWdgs.at(ind)->updateVar->get();
}

void opts_OptsGui::show(int ind, const QString &text)
{
    optsWdgs.at(ind)->updateVar->set(text);
}

void opts_OptsGui::enableRow(int ind)
{
    optsWdgs.at(ind)->enableElementWidgets();
}

void opts_OptsGui::disableRow(int ind)
{
    optsWdgs.at(ind)->disableElementWidgets();
}

// Shared step of the program and sequence rows. By the code constants the options are off 0, CN3
// 1, CN5 2, VELX 3 and barcode 4. An increment from CN5 moves from 2 to 3, reaches VELX, and so
// sets and locks the socket selector. A decrement from there returns to CN5 and unlocks it,
// leaving its text as it was.
void opts_OptsGui::stepSelection(const tk::Event &event, const SelectionRule &rule)
{
    const QString currVal = shown(rule.ownInd);
    const QString screwModeCurrVal = shown(screwModeInd);
    const Arrow arrow = arrowOf(event);
    if (arrow == Arrow::Unknown)
        return;

    // The program row's constants are used for the sequence row too, so both lists must spell
    // these options alike.
    const QString &manual = OPTSDICT_REMOTEPRG_OFF;   // DEFAULT_OFF
    QString desiredState = manual;
    // Neither arrow moves the row into "Barcode" or out of it; only the barcode mode does.
    const bool stays = currVal == OPTSDICT_REMOTEPRG_BC ||
                       currVal == (arrow == Arrow::Dec ? manual : OPTSDICT_REMOTEPRG_VELX);
    if (stays) {
        desiredState = currVal;
    } else {
        const qsizetype pos = rule.opts.indexOf(currVal);
        // Leaves before any text or lock has been touched.
        if (pos < 0)
            return;   // a code outside the list: the row stays as loaded
        // Stays inside the list because `stays` has already caught the ends: no decrement from
        // position 0 and no increment from 3 or 4 gets here.
        desiredState = rule.opts.at(arrow == Arrow::Dec ? pos - 1 : pos + 1);
    }

    // A selection counts only in its own screw mode. In the other one, any press puts the row to
    // off, whatever the step gave.
    if (screwModeCurrVal != rule.neededScrewMode)
        desiredState = manual;

    if (desiredState == OPTSDICT_REMOTEPRG_VELX) {
        show(velxMervantInd, rule.forcedSocket);
        disableRow(velxMervantInd);
    } else {
        // Runs on every press that does not end on VELX, even when the selection stays the same.
        enableRow(velxMervantInd);
    }
    show(rule.ownInd, desiredState);
}

void opts_OptsGui::Check_RemotePrg_OnClcik(const tk::Event &event)
{
    // The rule holds references, but they refer to the descriptor's list and to constants, which
    // outlive the call.
    stepSelection(event, {remPrgInd, *optsdict_RemotePrgDict.opts, OPTSDICT_SCREWMODE_PRG,
                          OPTSDICT_VELXMERVANT_ONPR});
}

void opts_OptsGui::Check_RemoteSeq_OnClick(const tk::Event &event)
{
    stepSelection(event, {remSeqInd, *optsdict_RemoteSeqDict.opts, OPTSDICT_SCREWMODE_SEQ,
                          OPTSDICT_VELXMERVANT_ONSEQ});
}

// Steps off, `ONPR`, `ONSEQ` and stops at both ends. The result then passes two corrections: a
// VELX selection overrides the step, and the screw mode may veto it.
void opts_OptsGui::Check_VelxMervantOnClick(const tk::Event &event)
{
    const QString remPrgCurrVal = shown(remPrgInd);
    const QString remSeqCurrVal = shown(remSeqInd);
    const QString velxMervantCurrVal = shown(velxMervantInd);
    const QString screwModeCurrVal = shown(screwModeInd);
    const Arrow arrow = arrowOf(event);
    if (arrow == Arrow::Unknown)
        return;
    const bool dec = arrow == Arrow::Dec;

    QString desiredState = OPTSDICT_VELXMERVANT_OFF;   // also for a text outside the list
    if (velxMervantCurrVal == OPTSDICT_VELXMERVANT_OFF)
        desiredState = dec ? OPTSDICT_VELXMERVANT_OFF : OPTSDICT_VELXMERVANT_ONPR;
    else if (velxMervantCurrVal == OPTSDICT_VELXMERVANT_ONPR)
        desiredState = dec ? OPTSDICT_VELXMERVANT_OFF : OPTSDICT_VELXMERVANT_ONSEQ;
    else if (velxMervantCurrVal == OPTSDICT_VELXMERVANT_ONSEQ)
        desiredState = dec ? OPTSDICT_VELXMERVANT_ONPR : OPTSDICT_VELXMERVANT_ONSEQ;

    // A selection through the socket selector decides which one it picks.
    if (remPrgCurrVal == OPTSDICT_REMOTEPRG_VELX)
        desiredState = OPTSDICT_VELXMERVANT_ONPR;
    else if (remSeqCurrVal == OPTSDICT_REMOTESEQ_VELX)
        desiredState = OPTSDICT_VELXMERVANT_ONSEQ;
    // In program mode an increment from `ONPR` would give `ONSEQ`; the row keeps `ONPR` instead.
    if (desiredState == OPTSDICT_VELXMERVANT_ONSEQ && screwModeCurrVal != OPTSDICT_SCREWMODE_SEQ)
        desiredState = velxMervantCurrVal;

    show(velxMervantInd, desiredState);
}

// The path is off, `ONSN`, then one of two branches: `ONPR` and `ON_SNPR` in program mode, `ONSEQ`
// and `ON_SNSEQ` in sequence mode. The selections are read before anything is written, so the
// release at the end can tell whether the barcode held them before this press.
void opts_OptsGui::Check_BarcodeOnClick(const tk::Event &event)
{
    const QString remPrgCurrVal = shown(remPrgInd);
    const QString remSeqCurrVal = shown(remSeqInd);
    const QString barCodeCurrVal = shown(barCodeInd);
    const QString screwModeCurrVal = shown(screwModeInd);
    const Arrow arrow = arrowOf(event);
    if (arrow == Arrow::Unknown)
        return;
    const bool dec = arrow == Arrow::Dec;
    const bool programMode = screwModeCurrVal == OPTSDICT_SCREWMODE_PRG;
    const bool sequenceMode = screwModeCurrVal == OPTSDICT_SCREWMODE_SEQ;

    QString desiredState = OPTSDICT_BARCODEMODE_OFF;   // also for a text outside the list
    if (barCodeCurrVal == OPTSDICT_BARCODEMODE_OFF) {
        desiredState = dec ? OPTSDICT_BARCODEMODE_OFF : OPTSDICT_BARCODEMODE_ONSN;
    } else if (barCodeCurrVal == OPTSDICT_BARCODEMODE_ONSN) {
        desiredState = dec ? OPTSDICT_BARCODEMODE_OFF
                           : (programMode ? OPTSDICT_BARCODEMODE_ONPR : OPTSDICT_BARCODEMODE_ONSEQ);
    } else if (barCodeCurrVal == OPTSDICT_BARCODEMODE_ONPR) {
        // A branch that does not belong to the current screw mode is left by either arrow, back to
        // `ONSN`, where both branches meet.
        desiredState = sequenceMode || dec ? OPTSDICT_BARCODEMODE_ONSN : OPTSDICT_BARCODEMODE_ON_SNPR;
    } else if (barCodeCurrVal == OPTSDICT_BARCODEMODE_ON_SNPR) {
        desiredState = sequenceMode ? OPTSDICT_BARCODEMODE_ONSN
                                    : (dec ? OPTSDICT_BARCODEMODE_ONPR : OPTSDICT_BARCODEMODE_ON_SNPR);
    } else if (barCodeCurrVal == OPTSDICT_BARCODEMODE_ONSEQ) {
        desiredState = programMode || dec ? OPTSDICT_BARCODEMODE_ONSN : OPTSDICT_BARCODEMODE_ON_SNSEQ;
    } else if (barCodeCurrVal == OPTSDICT_BARCODEMODE_ON_SNSEQ) {
        desiredState = programMode ? OPTSDICT_BARCODEMODE_ONSN
                                   : (dec ? OPTSDICT_BARCODEMODE_ONSEQ : OPTSDICT_BARCODEMODE_ON_SNSEQ);
    }

    // Catches a screw mode that is neither text: an increment from `ONSN` picks `ONSEQ` above,
    // fails here, and the row stays at `ONSN`.
    if ((isSeqKind(desiredState) && !sequenceMode) || (isPrKind(desiredState) && !programMode))
        desiredState = barCodeCurrVal;

    show(barCodeInd, desiredState);
    // A barcode that picks the program or the sequence takes that selection over.
    if (isSeqKind(desiredState)) {
        show(remSeqInd, OPTSDICT_REMOTESEQ_BC);
        disableRow(remSeqInd);
    } else if (isPrKind(desiredState)) {
        show(remPrgInd, OPTSDICT_REMOTEPRG_BC);
        disableRow(remPrgInd);
    }
    // Gives back what the barcode held. In program mode a decrement from `ONPR` gives `ONSN`, so
    // the program row goes from barcode to off and can be stepped again. A selection the user made
    // himself is not barcode and stays untouched.
    if (desiredState == OPTSDICT_BARCODEMODE_OFF || desiredState == OPTSDICT_BARCODEMODE_ONSN) {
        if (remPrgCurrVal == OPTSDICT_REMOTEPRG_BC) {
            show(remPrgInd, OPTSDICT_REMOTEPRG_OFF);
            enableRow(remPrgInd);
        }
        if (remSeqCurrVal == OPTSDICT_REMOTESEQ_BC) {
            show(remSeqInd, OPTSDICT_REMOTESEQ_OFF);
            enableRow(remSeqInd);
        }
    }
}

// Each mode enables its own selection, turns the other one off and locks it, then clears the
// barcode mode and socket choice that belong to the other mode.
void opts_OptsGui::Check_ScrewMode_OnClick(const tk::Event &event)
{
    const QString barCodeCurrVal = shown(barCodeInd);
    const QString velxMervantCurrVal = shown(velxMervantInd);
    const Arrow arrow = arrowOf(event);
    if (arrow == Arrow::Unknown)
        return;

    // Whatever the row shows, the increment gives "Sequence" and the decrement "Program".
    const QString desiredState = arrow == Arrow::Inc ? OPTSDICT_SCREWMODE_SEQ : OPTSDICT_SCREWMODE_PRG;

    // The effects run on every press, also when the mode stays.
    if (desiredState == OPTSDICT_SCREWMODE_PRG) {
        show(screwModeInd, OPTSDICT_SCREWMODE_PRG);
        enableRow(remPrgInd);
        show(remSeqInd, OPTSDICT_REMOTESEQ_OFF);
        disableRow(remSeqInd);
        // For example, `ON_SNSEQ` cannot stay in program mode and becomes off, while `ONSN` fits
        // both modes and is kept.
        if (isSeqKind(barCodeCurrVal))
            show(barCodeInd, OPTSDICT_BARCODEMODE_OFF);
        // The socket row may have been locked by a sequence selection through VELX. That selection
        // has just been turned off, so the row is cleared and unlocked with it.
        if (velxMervantCurrVal == OPTSDICT_VELXMERVANT_ONSEQ) {
            show(velxMervantInd, OPTSDICT_VELXMERVANT_OFF);
            enableRow(velxMervantInd);
        }
    } else {
        show(screwModeInd, OPTSDICT_SCREWMODE_SEQ);
        enableRow(remSeqInd);
        show(remPrgInd, OPTSDICT_REMOTEPRG_OFF);
        disableRow(remPrgInd);
        if (isPrKind(barCodeCurrVal))
            show(barCodeInd, OPTSDICT_BARCODEMODE_OFF);
        // The mirror case: a socket choice made for programs is dropped, and the lock a program
        // selection through VELX may have put on it is lifted.
        if (velxMervantCurrVal == OPTSDICT_VELXMERVANT_ONPR) {
            show(velxMervantInd, OPTSDICT_VELXMERVANT_OFF);
            enableRow(velxMervantInd);
        }
    }
}

void opts_OptsGui::Check_GuestPwEn_OnClick(const tk::Event &)
{
    // Both arrows toggle.
    const QString CurrVal = shown(guestPwEnInd);
    // A text that is neither of the two changes nothing. Switching off locks the passcode row but
    // keeps its text, so `SaveAll` still stores that passcode.
    if (CurrVal == kOff) {
        show(guestPwEnInd, kOn);
        enableRow(guestPwSetInd);
    } else if (CurrVal == kOn) {
        show(guestPwEnInd, kOff);
        disableRow(guestPwSetInd);
    }
}
