// The field's on-screen keyboard pop-up: opened by the keyboard button, closed by Esc, Ok or the
// window's close box.

#include "widgets/VGui.h"
#include "widgets/KeyboardWindow.h"
#include "core/Guarded.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>

namespace {

// Python's str.islower(): at least one cased letter and no upper-case one.
bool isLowerText(const QString &text)
{
    bool cased = false;
    for (const QChar c : text) {
        if (c.isUpper() || c.isTitleCase())
            return false;
        if (c.isLower())
            cased = true;
    }
    return cased;
}

QString rstripped(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Wraps a command for a button that does not catch: an error is printed, as the event loop
// would report it, and goes no further.
std::function<void()> guarded(std::function<void()> fn)
{
    return [fn = std::move(fn)] { runGuarded("keyboard key", fn); };
}

} // namespace

// ---- keyboard pop-up ------------------------------------------------------------------------

void vgui_GuiElement::destroyPopup()
{
    if (auto *p = dynamic_cast<KeyboardWindow *>(popup.data())) {
        p->closing = true;
        p->hide();   // ends its modality at once
        p->deleteLater();
    }
}

void vgui_GuiElement::closeWidgetKeyboard()
{
    updateVar->set(keyboardInitValStr);
    try {
        entryEval();
    } catch (...) {
        destroyPopup();   // never leave the pop-up holding the application
        throw;
    }
    destroyPopup();
}

void vgui_GuiElement::closeWidgetKeyboardWithEval()
{
    if (updateVar->get().isEmpty())
        updateVar->set(keyboardInitValStr);
    try {
        entryEval();
    } catch (...) {
        destroyPopup();
        throw;
    }
    destroyPopup();
}

void vgui_GuiElement::toggleWidgetKeyboardUpperCase()
{
    if (withKeyboard != keyboard_QWERTY || !keyboard || keyboard->rows.empty())
        return;
    // Every row but the last (DEL, SPACE, OK, ESC); SHIFT itself changes case with the letters.
    for (std::size_t r = 0; r + 1 < keyboard->rows.size(); ++r) {
        for (const auto &key : keyboard->rows[r]) {
            const QString &c = key->char_;
            key->setChar(isLowerText(c) ? c.toUpper() : c.toLower());
        }
    }
}

void vgui_GuiElement::openWidgetKeyboard()
{
    if (!updateVar)
        return;
    keyboardInitValStr = rstripped(updateVar->get());

    destroyPopup();   // at most one pop-up per field
    auto *p = new KeyboardWindow("closing the keyboard");
    popup = p;
    p->onCloseRequest = [this] { closeWidgetKeyboard(); };
    p->setWindowModality(Qt::ApplicationModal);
    QGridLayout *g = tk::gridOf(p);
    g->setSizeConstraint(QLayout::SetFixedSize);   // not resizable; as big as the keys need

    const int kind = withKeyboard.value_or(keyboard_DISABLED);
    keyboard = std::make_unique<keyboard_KeyBoard>(p, kind, widgetContent.value_or(QString()),
                                                   updateVar);
    if (kind == keyboard_NUMPAD || kind == keyboard_NUMPAD_MULTIPOINT) {
        p->setWindowTitle(QStringLiteral("Set Value"));
        auto &special = keyboard->specialNumpadKeys;
        if (special.size() > std::size_t(keyboard_OK_NUMPAD_IND)) {
            special[keyboard_ESC_NUMPAD_IND]->command = guarded([this] { closeWidgetKeyboard(); });
            special[keyboard_OK_NUMPAD_IND]->command = guarded([this] { closeWidgetKeyboardWithEval(); });
        }
    } else if (kind == keyboard_QWERTY) {
        p->setWindowTitle(QStringLiteral("Insert Text"));
        auto &rows = keyboard->rows;
        if (rows.size() > std::size_t(keyboard_QWERTY_SPECIAL_CHARS_ROW_IND)) {
            auto &special = rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
            special[keyboard_ESC_QWERTY_IND]->command = guarded([this] { closeWidgetKeyboard(); });
            special[keyboard_OK_QWERTY_IND]->command = guarded([this] { closeWidgetKeyboardWithEval(); });
            rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND]->command =
                guarded([this] { toggleWidgetKeyboardUpperCase(); });
        }
    }

    if (topLevel) {
        const QPoint corner = tk::framePosition(topLevel);
        const int w = topLevel->width(), h = topLevel->height();
        if (kind == keyboard_QWERTY)
            tk::placeWindow(p, corner + QPoint(20, 20), topLevel);
        else
            tk::placeWindow(p, corner + QPoint(w / 3 + 60, h / 3), topLevel);
    }
    p->setWindowIcon(QIcon(QStringLiteral("imgs/favicon.ico")));
    p->show();
    p->activateWindow();
}

