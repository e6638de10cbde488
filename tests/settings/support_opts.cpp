/*
 * Gives the settings tests a window to build the editor in, a dialog service to inspect, and ways
 * to read and drive the editor's rows. Rules rows are addressed by one-letter keys, which rowOf
 * turns into the row positions the editor itself holds, so the editor must be built before a key
 * is used. The states of a row's widgets are folded into one word, and the lists of disabled rows
 * and keys are built from it.
 */
#include "support_opts.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace optstest {

Host::Host() : window(new QWidget), frame(new QWidget(window))
{
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(frame);
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
}

Host::~Host()
{
    // The frame is a child of the window, so Qt deletes it and the widgets inside it here.
    delete window;
}

std::shared_ptr<ScriptedDialogService> installDialogs()
{
    auto service = std::make_shared<ScriptedDialogService>();
    setDialogService(service);
    return service;
}

QString rowState(const vgui_GuiElement &field)
{
    QStringList states;
    for (QWidget *w : {static_cast<QWidget *>(field.widget.data()), static_cast<QWidget *>(field.btnDec.data()),
                       static_cast<QWidget *>(field.btnInc.data())})
        if (w)
            states << tk::state(w);
    // A keyboard button that never works stays disabled with its row enabled.
    if (field.btnKeyboard && field.withKeyboard != keyboard_DISABLED)
        states << tk::state(field.btnKeyboard);
    // One remaining state means that the parts agree. Several states, or none when the row has no
    // such widgets, give "mixed".
    states.removeDuplicates();
    return states.size() == 1 ? states.first() : QStringLiteral("mixed");
}

QStringList disabledRows(const opts_OptsGui &gui)
{
    QStringList out;
    for (const auto &f : gui.optsWdgs) {
        const QString state = rowState(*f);
        if (state != QStringLiteral("normal"))
            out << (state == QStringLiteral("mixed") ? f->labelTxt + " (mixed)" : f->labelTxt);
    }
    return out;
}

int rowOf(const opts_OptsGui &gui, QChar key)
{
    switch (key.toLatin1()) {
    case 'P': return gui.remPrgInd;
    case 'S': return gui.remSeqInd;
    case 'B': return gui.barCodeInd;
    case 'V': return gui.velxMervantInd;
    case 'M': return gui.screwModeInd;
    case 'E': return gui.guestPwEnInd;
    case 'W': return gui.guestPwSetInd;
    // No row has this position, so callers must keep to the seven keys above.
    default: return -1;
    }
}

void press(opts_OptsGui &gui, const QString &arrow)
{
    const vgui_GuiElement &field = *gui.optsWdgs.at(rowOf(gui, arrow.at(0)));
    // Any second character other than '+' presses the decrement arrow.
    QTest::mouseClick(arrow.at(1) == QLatin1Char('+') ? field.btnInc : field.btnDec, Qt::LeftButton);
}

QStringList modeTexts(const opts_OptsGui &gui)
{
    QStringList out;
    for (QChar k : QStringLiteral("PSBVM"))
        out << gui.optsWdgs.at(rowOf(gui, k))->updateVar->get();
    return out;
}

void showModes(opts_OptsGui &gui, const QStringList &texts)
{
    // The order must match modeTexts, so that texts read there can be written back here.
    const QString keys = QStringLiteral("PSBVM");
    for (int i = 0; i < keys.size(); ++i)
        gui.optsWdgs.at(rowOf(gui, keys.at(i)))->updateVar->set(texts.at(i));
}

QString disabledKeys(const opts_OptsGui &gui)
{
    QString out;
    for (QChar k : QStringLiteral("PSBVMEW"))
        if (rowState(*gui.optsWdgs.at(rowOf(gui, k))) != QStringLiteral("normal"))
            out += k;
    return out;
}

void disableKeys(opts_OptsGui &gui, const QString &keys)
{
    for (QChar k : keys)
        gui.optsWdgs.at(rowOf(gui, k))->disableElementWidgets();
}

} // namespace optstest
