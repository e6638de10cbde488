#include "sequences/gui/SeqsElementGui.h"

#include "core/CommonGui.h"

#include <QGridLayout>

namespace {

const QString kState = QStringLiteral("state");
const QString kRelief = QStringLiteral("relief");

// Places w again in the grid cell it holds, with another sticky side.
void regrid(QWidget *w, const QString &sticky)
{
    auto *grid = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    const int index = grid ? grid->indexOf(w) : -1;
    if (index < 0)
        return;
    int row = 0, col = 0, rowSpan = 1, colSpan = 1;
    grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
    grid->removeWidget(w);
    tk::grid(grid, w, row, col, rowSpan, colSpan, sticky, w->property("padx").toInt(),
             w->property("pady").toInt());
}

} // namespace

seqs_SeqsElementGui::seqs_SeqsElementGui(QWidget *parentFrame, int rowPos, int colPos,
                                         const ParamDesc &prgDict, const ParamDesc &trDict,
                                         const ParamDesc &timeDict, QWidget *toplevelWdg)
{
    topLevel = toplevelWdg;
    enable = true;

    frame = new QFrame(parentFrame);
    tk::configure(frame, QStringLiteral("bg"), QString::fromLatin1(mervantCommonBg));

    prgWdg = std::make_unique<vgui_GuiElement>(frame, 0, 0, prgDict, topLevel);
    if (prgWdg->withKeyboard && prgWdg->btnKeyboard)
        regrid(prgWdg->btnKeyboard, QStringLiteral("w"));

    trWdg = std::make_unique<vgui_GuiElement>(frame, 1, 0, trDict, topLevel);
    timeWdg = std::make_unique<vgui_GuiElement>(frame, 1, 2, timeDict, topLevel);

    // The time field follows the link kind on every step of the option, and only then: the
    // rule runs with the arrow's own command (a release of button 1 over the arrow, or the
    // space bar), so a release off the arrow or of another button leaves both as they are.
    if (trWdg->btnDec && trWdg->btnInc) {
        trWdg->btnDec->command = [this] {
            btnDec_mangeTimeWdg();
            trWdg->btnDecCb();
        };
        trWdg->btnInc->command = [this] {
            btnInc_mangeTimeWdg();
            trWdg->btnIncCb();
        };
    }

    tk::grid(tk::gridOf(parentFrame), frame, rowPos, colPos);
}

seqs_SeqsElementGui::~seqs_SeqsElementGui()
{
    timeWdg.reset();
    trWdg.reset();
    prgWdg.reset();
    delete frame.data();
}

void seqs_SeqsElementGui::setTimeState(const QString &state, bool withRelief)
{
    // Only changes are passed on: a widget restyles itself on every option set.
    if (timeWdg->widget && tk::state(timeWdg->widget) != state)
        tk::configure(timeWdg->widget, kState, state);
    QWidget *keyboard = timeWdg->btnKeyboard;
    if (!timeWdg->withKeyboard || !keyboard)
        return;
    const QString relief =
        state == tk::kNormal ? QStringLiteral("raised") : QStringLiteral("solid");
    const bool reliefDiffers = tk::cget(keyboard, kRelief).toString() != relief;
    if (withRelief && (tk::state(keyboard) != state || reliefDiffers))
        tk::configure(keyboard, {{kState, state}, {kRelief, relief}});
    else if (!withRelief && tk::state(keyboard) != state)
        tk::configure(keyboard, kState, state);
}

void seqs_SeqsElementGui::check_Mode()
{
    const QString link = trWdg->updateVar->get();
    const bool noTime = link == QLatin1String("Ok") || link == QLatin1String("Auto");
    setTimeState(noTime ? tk::kDisabled : tk::kNormal, true);
}

void seqs_SeqsElementGui::btnDec_mangeTimeWdg(const tk::Event *)
{
    // "Ok" steps back to "Time".
    if (enable && trWdg->updateVar->get() == QLatin1String("Ok"))
        setTimeState(tk::kNormal, false);
}

void seqs_SeqsElementGui::btnInc_mangeTimeWdg(const tk::Event *)
{
    // "Time" steps on to "Ok".
    if (enable && trWdg->updateVar->get() == QLatin1String("Time"))
        setTimeState(tk::kDisabled, false);
}
