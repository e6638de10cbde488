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

Host::Host() : window(new QWidget), frame(new QWidget(window))
{
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(frame);
}

Host::~Host()
{
    delete window;
}

void Host::activate()
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
}

} // namespace seqtest
