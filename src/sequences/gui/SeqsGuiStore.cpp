// The sequence editor: showing a record, storing it back, moving between sequences and
// switching steps in and out of use.

#include "sequences/gui/SeqsGui.h"

#include "core/CommonGui.h"
#include "core/DialogService.h"

#include <optional>

namespace {

const QString kState = QStringLiteral("state");
const QString kRelief = QStringLiteral("relief");
const QString kRaised = QStringLiteral("raised");
const QString kSolid = QStringLiteral("solid");

// A widget restyles itself on every option set; showing a sequence sets over a hundred states,
// most of them unchanged, so only changes are passed on.
void setState(QWidget *w, const QString &state)
{
    if (w && tk::state(w) != state)
        tk::configure(w, kState, state);
}

void setStateRelief(QWidget *w, const QString &state, const QString &relief)
{
    if (w && (tk::state(w) != state || tk::cget(w, kRelief).toString() != relief))
        tk::configure(w, {{kState, state}, {kRelief, relief}});
}

void setRelief(QWidget *w, const QString &relief)
{
    if (w)
        tk::configure(w, kRelief, relief);
}

int multiplierOf(const vgui_GuiElement &field)
{
    const auto m = field.multiplier.toInt();
    return m > 0 && m <= 1000 ? int(m) : 1;
}

} // namespace

int seqs_SeqsGui::chooserIndex() const
{
    // This editor's own chooser (seqs_CurrSeqsUpdVar points at it while it is the latest).
    if (!chooseSeqSel || !chooseSeqSel->updateVar)
        return -1;
    return seqs_seqIndexOf(chooseSeqSel->updateVar->get());
}

// ---- show ---------------------------------------------------------------------------------

void seqs_SeqsGui::showStep(int j, const seqs_SingleSequence &record)
{
    seqs_SeqsElementGui &e = *seqsGuiElements.at(j);
    const QString program = QString::number(record.prgSeqs[j]);
    const QString linkTime =
        seqs_linkTimeText(record.prgSeqsLinkTime[j], multiplierOf(*e.timeWdg));
    e.prgWdg->updateVar->set(program);
    e.trWdg->updateVar->set(seqs_linkText(record.prgSeqsLinks[j]));
    e.timeWdg->updateVar->set(linkTime);
    e.enable = record.enable[j];
    setStepStates(j);
}

void seqs_SeqsGui::setStepStates(int j)
{
    seqs_SeqsElementGui &e = *seqsGuiElements.at(j);
    const QString &state = e.enable ? tk::kNormal : tk::kDisabled;
    setState(e.prgWdg->widget, state);
    if (e.prgWdg->withKeyboard)
        setState(e.prgWdg->btnKeyboard, state);
    setState(e.trWdg->widget, state);
    setState(e.trWdg->btnDec, state);
    setState(e.trWdg->btnInc, state);
    if (e.enable) {
        e.check_Mode();
    } else {
        setState(e.timeWdg->widget, tk::kDisabled);
        if (e.timeWdg->withKeyboard)
            setState(e.timeWdg->btnKeyboard, tk::kDisabled);
    }
}

void seqs_SeqsGui::showSequence(int seqInd, bool withBarcode)
{
    const seqs_SingleSequence &record = seqs_Sequences.at(seqInd);
    if (withBarcode)
        barcodeEntry->updateVar->set(seqs_barcodeShown(record.seqBarCode));
    for (int j = 0; j < seqs_StepsNum; ++j)
        showStep(j, record);
}

// ---- store --------------------------------------------------------------------------------

bool seqs_SeqsGui::storeSequence(int seqInd, bool withBarcode)
{
    if (seqInd < 0 || seqInd >= seqs_SeqsNum)
        return false;
    const seqs_SingleSequence &current = seqs_Sequences[seqInd];

    // A text that shows the record's own value is the user's value unchanged: it goes back
    // exactly, also a value beyond the field's limits as a controller or a file may hold it.
    // Every other text is checked by its field first: a program beyond 0 to 64 or a link time
    // beyond 0.3 s to 10.0 s is brought to the limit, and a text that is not a number goes back
    // to the field's default with the field's error box. The controller and the file hold each
    // value in one byte.
    for (int j = 0; j < seqs_StepsNum; ++j) {
        seqs_SeqsElementGui &e = *seqsGuiElements[j];
        if (e.prgWdg->updateVar->get().isEmpty())
            e.prgWdg->updateVar->set(QStringLiteral("0"));   // a cleared program is an empty step
        if (e.prgWdg->updateVar->get() != QString::number(current.prgSeqs[j]))
            e.prgWdg->entryEval();
        if (e.timeWdg->updateVar->get() != seqs_linkTimeText(current.prgSeqsLinkTime[j],
                                                              multiplierOf(*e.timeWdg)))
            e.timeWdg->entryEval();
    }

    seqs_SingleSequence next = current;
    if (withBarcode) {
        // A changed barcode is checked by its entry as any text field checks its text: more
        // characters than a barcode holds give the field's box and are cut back, so no record
        // takes a barcode the controller or a file cannot hold (the keyboard pop-up lets any
        // length be typed).
        if (barcodeEntry->updateVar->get() != seqs_barcodeShown(current.seqBarCode))
            barcodeEntry->entryEval();
        const QString text = barcodeEntry->updateVar->get();
        // The entry shows a read barcode without its padding; unchanged, the record keeps it.
        if (text != seqs_barcodeShown(current.seqBarCode))
            next.seqBarCode = text;
    }
    // Read every step before anything is written: a step that cannot be read (a link text that
    // is no link kind) stops the whole store.
    for (int j = 0; j < seqs_StepsNum; ++j) {
        const seqs_SeqsElementGui &e = *seqsGuiElements[j];
        const int multiplier = multiplierOf(*e.timeWdg);
        const QString programText = e.prgWdg->updateVar->get();
        const QString timeText = e.timeWdg->updateVar->get();

        std::optional<int> program;
        if (programText == QString::number(current.prgSeqs[j]))
            program = current.prgSeqs[j];
        else if (const auto typed = seqs_programOf(programText);
                 typed && *typed >= 0 && *typed <= seqs_ProgramMax)
            program = typed;
        std::optional<int> tenths;
        if (timeText == seqs_linkTimeText(current.prgSeqsLinkTime[j], multiplier))
            tenths = current.prgSeqsLinkTime[j];
        else
            tenths = seqs_linkTimeTenths(timeText, multiplier);
        const auto link = seqs_linkCodeOf(e.trWdg->updateVar->get());

        const char *fault = !program ? "the program must be a whole number from 0 to 64."
                            : !link  ? "the link must be Time, Ok or Auto."
                            : !tenths
                                ? "the link time must be a number of seconds from 0.3 to 10.0."
                                : nullptr;
        if (fault) {
            dialogs().showError(QStringLiteral("Error"),
                                QStringLiteral("Sequence %1, step %2: %3\nNothing was saved.")
                                    .arg(seqs_seqLetter(seqInd), QString::number(j + 1),
                                         QLatin1String(fault)));
            return false;
        }
        next.enable[j] = e.enable;
        next.prgSeqs[j] = *program;
        next.prgSeqsLinkTime[j] = *tenths;
        next.prgSeqsLinks[j] = *link;
    }

    seqs_Sequences[seqInd] = next;
    return true;
}

void seqs_SeqsGui::saveLast()
{
    if (!storeSequence(chooserIndex(), true))
        return;
    tk::configure(btnSave, QStringLiteral("bg"), QString::fromLatin1(mervantGrey));
    btnSave->setFocus(Qt::OtherFocusReason);
}

void seqs_SeqsGui::toggleBtnSaveColor(const tk::Event *)
{
    if (btnSave)
        tk::configure(btnSave, QStringLiteral("bg"), QString::fromLatin1(mervantBlue));
}

void seqs_SeqsGui::getCurrentSeq(const tk::Event *)
{
    const int seqInd = chooserIndex();
    if (seqInd >= 0)
        seqs_CurrSeqInd = seqInd;
}

void seqs_SeqsGui::loadNewSeq(const tk::Event *)
{
    // The letter names the sequence shown, so the steps go back into that sequence (whatever
    // seqs_CurrSeqInd an earlier editor left behind) and are shown again from it.
    const int seqInd = chooserIndex();
    if (!storeSequence(seqInd, false))
        return;
    showSequence(seqInd, true);
}

// ---- navigation ---------------------------------------------------------------------------

void seqs_SeqsGui::saveCurrLoadPrev(const tk::Event *)
{
    navigate(-1);
}

void seqs_SeqsGui::saveCurrLoadNext(const tk::Event *)
{
    navigate(+1);
}

void seqs_SeqsGui::navigate(int direction)
{
    TkButton *arrow = direction < 0 ? chooseSeqSel->btnDec.data() : chooseSeqSel->btnInc.data();
    const int seqInd = chooserIndex();
    const int neighbour = seqInd + direction;
    if (seqInd >= 0 && neighbour >= 0 && neighbour < seqs_SeqsNum) {
        if (!storeSequence(seqInd, true))
            return;
        // The arrow takes the focus before the neighbour is shown: the field that had it then
        // checks the text just stored, not the neighbour's value.
        if (arrow)
            arrow->setFocus(Qt::OtherFocusReason);
        showSequence(neighbour, true);
    }
    // Steps the letter (not past A or H) and gives the arrow the focus.
    if (direction < 0)
        chooseSeqSel->btnDecCb();
    else
        chooseSeqSel->btnIncCb();
}

// ---- step enabling ------------------------------------------------------------------------

void seqs_SeqsGui::enableStep(seqs_SeqsElementGui &e)
{
    e.enable = true;
    e.prgWdg->updateVar->set(QStringLiteral("1"));
    setRelief(e.prgWdg->Label, kRaised);
    setStateRelief(e.prgWdg->widget, tk::kNormal, kRaised);
    if (e.prgWdg->withKeyboard)
        setState(e.prgWdg->btnKeyboard, tk::kNormal);
    setStateRelief(e.trWdg->widget, tk::kNormal, kRaised);
    setRelief(e.trWdg->Label, kRaised);
    setStateRelief(e.timeWdg->widget, tk::kNormal, kRaised);
    e.timeWdg->updateVar->set(QStringLiteral("0.3"));
    setStateRelief(e.trWdg->btnDec, tk::kNormal, kRaised);
    setStateRelief(e.trWdg->btnInc, tk::kNormal, kRaised);
    e.check_Mode();
}

void seqs_SeqsGui::disableStep(seqs_SeqsElementGui &e)
{
    e.enable = false;
    e.prgWdg->updateVar->set(QStringLiteral("0"));
    setRelief(e.prgWdg->Label, kSolid);
    setStateRelief(e.prgWdg->widget, tk::kDisabled, kSolid);
    if (e.prgWdg->withKeyboard)
        setState(e.prgWdg->btnKeyboard, tk::kDisabled);
    setStateRelief(e.trWdg->widget, tk::kDisabled, kSolid);
    setRelief(e.trWdg->Label, kSolid);
    setStateRelief(e.trWdg->btnDec, tk::kDisabled, kSolid);
    setStateRelief(e.trWdg->btnInc, tk::kDisabled, kSolid);
    setStateRelief(e.timeWdg->widget, tk::kDisabled, kSolid);
    e.timeWdg->updateVar->set(QStringLiteral("0.3"));
    if (e.timeWdg->withKeyboard)
        setState(e.timeWdg->btnKeyboard, tk::kDisabled);
}

void seqs_SeqsGui::manageFollowing(const tk::Event &event)
{
    // Step 1 is never switched.
    for (int i = 1; i < int(seqsGuiElements.size()); ++i) {
        seqs_SeqsElementGui &e = *seqsGuiElements[i];
        if (e.prgWdg->widget.data() != event.widget)
            continue;
        if (!e.enable) {
            if (seqsGuiElements[i - 1]->enable)
                enableStep(e);
            return;
        }
        for (int j = i; j < int(seqsGuiElements.size()); ++j)
            disableStep(*seqsGuiElements[j]);
        return;
    }
}
