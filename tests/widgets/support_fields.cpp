/*
 * Gives field tests their surroundings: a dialog service that keeps error boxes and runs a
 * callback during one, a real window for focus, and limits and descriptors made from short texts.
 * A test installs the service before the code it checks can show a box.
 */
#include "support_fields.h"

#include "core/NumberText.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace fieldtest {

void RecordingDialogs::showError(const QString &title, const QString &text)
{
    ScriptedDialogService::showError(title, text);
    if (whileErrorShown) {
        // The call is on record by now, so the callback finds it in errors(). The copy keeps the
        // function alive if the callback replaces whileErrorShown.
        const auto fn = whileErrorShown;
        fn();
    }
}

std::vector<ScriptedDialogService::Call> RecordingDialogs::errors() const
{
    std::vector<Call> out;
    for (const Call &c : calls())
        if (c.kind == Kind::Error)
            out.push_back(c);
    return out;
}

std::shared_ptr<RecordingDialogs> installRecordingDialogs()
{
    auto service = std::make_shared<RecordingDialogs>();
    setDialogService(service);
    return service;
}

std::optional<ParamValue> numberOrNone(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::string t = text.toStdString();
    if (auto whole = numtext::parseWhole(t))
        return ParamValue(static_cast<long long>(*whole->toInt64()));
    return ParamValue(*numtext::parseReal(t));
}

Host::Host() : window(new QWidget), frame(new QWidget(window))
{
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(frame);
    window->resize(600, 200);
}

Host::~Host()
{
    // Takes the frame and the layout with it, as both are the window's children.
    delete window;
}

void Host::activate()
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
}

ParamDesc valueDesc(const QString &type, const QString &content)
{
    ParamDesc d;
    d.wdgType = type;
    d.wdgContent = content;
    d.updateVar = TkVar::newString();
    return d;
}

} // namespace fieldtest
