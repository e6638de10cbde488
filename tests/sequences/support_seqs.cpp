/*
 * Puts a sequence test into a known state and drives the editor as a user would: a recording
 * dialog service, default records and a real window on one side, clicks and text readers on the
 * other. Dialog service and records are shared program-wide, so a test sets them before it builds
 * an editor, which reads the records while it is being built.
 */
#include "support_seqs.h"

#include "sequences/Seqs.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace seqtest {

std::shared_ptr<ScriptedDialogService> installDialogs()
{
    auto service = std::make_shared<ScriptedDialogService>();
    setDialogService(service);
    return service;
}

std::vector<ScriptedDialogService::Call> errors(const ScriptedDialogService &dialogs)
{
    std::vector<ScriptedDialogService::Call> out;
    for (const auto &c : dialogs.calls())
        if (c.kind == ScriptedDialogService::Kind::Error)
            out.push_back(c);
    return out;
}

void resetRecords()
{
    for (auto &s : seqs_Sequences)
        s = seqs_SingleSequence();
    seqs_CurrSeqInd = 0;
}

// The window has no parent, so this struct owns it; the frame is its child and dies with it.
Host::Host() : window(new QWidget), frame(new QWidget(window))
{
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(frame);
}

Host::~Host()
{
    delete window;
}

// Shown first, because a hidden window cannot become active, and without an active window its
// widgets do not get the keyboard focus.
void Host::activate()
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
}

} // namespace seqtest

#include "sequences/gui/SeqsGui.h"

namespace seqtest {

seqs_SeqsElementGui &step(seqs_SeqsGui &gui, int j)
{
    // j counts from 0: the step labelled 10 is step(gui, 9).
    return *gui.seqsGuiElements.at(j);
}

QString programText(seqs_SeqsGui &gui, int j)
{
    return step(gui, j).prgWdg->updateVar->get();
}

QString linkText(seqs_SeqsGui &gui, int j)
{
    return step(gui, j).trWdg->updateVar->get();
}

QString timeText(seqs_SeqsGui &gui, int j)
{
    return step(gui, j).timeWdg->updateVar->get();
}

QString letter(seqs_SeqsGui &gui)
{
    return gui.chooseSeqSel->updateVar->get();
}

QString barcodeText(seqs_SeqsGui &gui)
{
    return gui.barcodeEntry->updateVar->get();
}

QString stateOf(QWidget *w)
{
    return tk::state(w);
}

QString reliefOf(QWidget *w)
{
    return tk::cget(w, QStringLiteral("relief")).toString();
}

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

void doubleClick(QWidget *w)
{
    QTest::mouseDClick(w, Qt::LeftButton);
}

} // namespace seqtest
