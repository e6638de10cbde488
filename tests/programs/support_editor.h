#pragma once
// The program editor in a shown, active window, with a dialog service that records every box.

#include "core/DialogService.h"
#include "programs/gui/ProgGui.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace editortest {

struct Editor {
    Editor();
    ~Editor();

    QWidget *window;
    QWidget *frame;
    std::shared_ptr<ScriptedDialogService> dialogs;
    std::unique_ptr<progs_ProgGui> gui;

    vgui_GuiElement &field(const ParamDesc &d) const;
    QString text(const ParamDesc &d) const;
    void set(const ParamDesc &d, const QString &text) const;
    bool enabled(const ParamDesc &d) const;   // the value widget's Tk state
    // Boxes shown so far, as "kind|title|text", and forgotten.
    QStringList takeBoxes() const;
    QString selector() const;
};

// A click on an arrow as a user makes it: press and release over the button.
void click(QWidget *button);
// Press on the button, release with the pointer moved off it.
void releaseOff(QWidget *button);
// Gives the keyboard focus to w in its active window and lets the events run.
void focus(QWidget *w);
// A key pressed in w.
void key(QWidget *w, Qt::Key k);

// An event from the widget of that name, as a rule handler receives it.
struct NamedEvent {
    explicit NamedEvent(const QString &name);
    ~NamedEvent();
    QWidget *widget;
    tk::Event event;
};

} // namespace editortest
