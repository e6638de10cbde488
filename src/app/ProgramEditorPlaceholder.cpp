/*
 * Builds a group box of captions and value labels, each label following one text variable. The
 * constructor sets up the program records, makes sure that each identity descriptor has a
 * variable, resets it to its default and only then adds its row. Later writes to those variables
 * reach the labels through their changed signal.
 */
#include "app/ProgramEditorPlaceholder.h"

#include "programs/Progs.h"
#include "programs/ProgsDict.h"
#include "widgets/TkWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace {

void addRow(QGroupBox *frame, int row, const QString &caption, const TkVarPtr &var)
{
    // The current text is set by hand because the signal reports later changes only. With the
    // label as the connection's context, the link ends when the label is destroyed.
    auto *grid = tk::gridOf(frame);
    auto *value = new TkLabel(frame);
    value->setWidthChars(20);
    value->setText(var->get());
    QObject::connect(var.get(), &TkVar::changed, value, &QLabel::setText);
    grid->addWidget(new QLabel(caption, frame), row, 0);
    grid->addWidget(value, row, 1);
}

} // namespace

tessel_ProgramEditorPlaceholder::tessel_ProgramEditorPlaceholder(QWidget *parentFrame, QWidget *)
{
    progs_InitPrograms();
    frame_ = new QGroupBox(QStringLiteral("PROGRAM PARAMETERS"), parentFrame);
    auto *grid = tk::gridOf(frame_);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    const std::pair<ParamDesc *, const char *> identity[] = {
        {&progsdict_ScrewdriverModelDict, "Screwdriver"},
        {&progsdict_ScrewdriverSerialDict, "Screwdriver SN"},
        {&progsdict_SFatCDict, "FatC"},
        {&progsdict_ControllerMacAddrDict, "MAC Address"},
        {&progsdict_ControllerVersionDict, "Firmware Version"},
        {&progsdict_StationNameDict, "Station Name"},
    };
    int row = 0;
    for (const auto &[desc, caption] : identity) {
        // An existing variable is kept, so whatever already follows it stays connected; its old
        // text is still replaced by the default.
        if (!desc->updateVar)
            desc->updateVar = TkVar::newString();
        desc->updateVar->set(progsdict_DefaultText(*desc));
        addRow(frame_, row++, QString::fromLatin1(caption), desc->updateVar);
    }
    // The identity rows took 0 to 5, so row is 6 here. addRow dereferences the variable, which
    // must exist by now.
    addRow(frame_, row, QStringLiteral("Program"), progs_CurrentProgramUpdVar);
    tk::grid(tk::gridOf(parentFrame), frame_, 0, 0, 1, 1, tk::kNsew);
}

QWidget *tessel_ProgramEditorPlaceholder::frame() const
{
    return frame_.data();
}

std::vector<int> tessel_ProgramEditorPlaceholder::PrgSocket_Check() const
{
    return progs_PrgSocket_Check();
}

std::vector<int> tessel_ProgramEditorPlaceholder::PrgBarcode_Check() const
{
    return progs_PrgBarcode_Check();
}
