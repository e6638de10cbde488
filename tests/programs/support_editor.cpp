/*
 * Shows the program editor in an active window and works it through real mouse, key and focus
 * events, while fields are read and written through the variables of their ParamDesc. The bridge
 * and the recording dialog service are set up before the editor is built. The torque limit index
 * is a global, so it is reset at both ends of an Editor's life.
 */
#include "support_editor.h"

#include "core/GuiBridge.h"
#include "programs/ProgsDict.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace editortest {

Editor::Editor() : window(new QWidget), frame(new QWidget(window))
{
    if (!guibridge::isInstalled())
        guibridge::install();
    dialogs = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs);
    progs_TorqueLimitInd = 0;
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(frame);
    gui = std::make_unique<progs_ProgGui>(frame, window);
    gui->setPrgLimits(nullptr);
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
}

Editor::~Editor()
{
    // The editor was built on these widgets, so it goes first; deleting the window then deletes
    // frame, its child.
    gui.reset();
    delete window;
    progs_TorqueLimitInd = 0;
}

vgui_GuiElement &Editor::field(const ParamDesc &d) const
{
    // d.index must be set; at() throws if it is out of range.
    return *gui->progsParamsWdg.at(std::size_t(*d.index));
}

QString Editor::text(const ParamDesc &d) const
{
    return d.updateVar->get();
}

void Editor::set(const ParamDesc &d, const QString &text) const
{
    d.updateVar->set(text);
}

bool Editor::enabled(const ParamDesc &d) const
{
    return tk::state(field(d).widget) == tk::kNormal;
}

QStringList Editor::takeBoxes() const
{
    // Indexed by the call's kind, so the order must follow that enum.
    static const char *const kinds[] = {"error", "warning", "info", "yesno", "integer",
                                        "save", "open", "document"};
    QStringList out;
    for (const auto &c : dialogs->calls())
        out << QString::fromLatin1(kinds[int(c.kind)]) + "|" + c.title + "|" + c.text;
    dialogs->clear();
    return out;
}

QString Editor::selector() const
{
    return progs_CurrentProgramUpdVar->get();
}

void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void releaseOff(QWidget *button)
{
    // The release point is relative to the button and lies outside it.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-40, -40));
}

void focus(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

void key(QWidget *w, Qt::Key k)
{
    QTest::keyClick(w, k);
}

NamedEvent::NamedEvent(const QString &name) : widget(new QWidget)
{
    widget->setObjectName(name);
    event.widget = widget;
    event.sequence = QStringLiteral("<ButtonRelease-1>");
}

NamedEvent::~NamedEvent()
{
    delete widget;
}

} // namespace editortest
