// The keyboard pop-up of a field: title, position, Esc / Ok / close box, SHIFT.

#include "support_fields.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include "core/GuiBridge.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace fieldtest;

namespace {

// A failed QVERIFY returns from this helper only: the test is recorded as failed, but its
// remaining lines still run.
void press(keyboard_Key *key)
{
    QVERIFY(key && key->key);
    key->key->click();
}

// Finds a key by its current label and returns null if the pad has none, which press() then
// reports as a failure.
keyboard_Key *numpadKey(vgui_GuiElement &f, const QString &text)
{
    for (auto &row : f.keyboard->numpadKeys)
        for (auto &k : row)
            if (k->char_ == text)
                return k.get();
    return nullptr;
}

// The QWERTY layout keeps Esc inside its rows, whereas both number pads hold it in a separate
// list. withKeyboard must be set, since it is dereferenced.
keyboard_Key *escKey(vgui_GuiElement &f)
{
    if (*f.withKeyboard == keyboard_QWERTY)
        return f.keyboard->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_ESC_QWERTY_IND].get();
    return f.keyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND].get();
}

keyboard_Key *okKey(vgui_GuiElement &f)
{
    if (*f.withKeyboard == keyboard_QWERTY)
        return f.keyboard->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_OK_QWERTY_IND].get();
    return f.keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND].get();
}

// A closed pop-up may still exist, hidden, until its deferred deletion runs, so both states count
// as closed.
bool popupClosed(vgui_GuiElement &f)
{
    return !f.popup || !f.popup->isVisible();
}

} // namespace

// Opens the keyboard pop-up of a field, presses its keys through the helpers above, and checks
// what ends up in updateVar. Opening saves the text in keyboardInitValStr, and keys edit updateVar
// directly. Esc and the close box put the saved text back, while Ok keeps what was typed unless it
// is empty; the field is then evaluated, so the final text may still be rounded, clamped or reset.
// The pop-up has to close whatever the evaluation does.
class TstVguiKeyboardPopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    void init() { dialogs_ = installRecordingDialogs(); }
    // Deferred deletions normally wait for the event loop. Running them here keeps a closed pop-up
    // from lasting into the next test.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void titleAndPosition_data();
    void titleAndPosition();
    void withoutTopLevelTheWindowManagerPlaces();
    void escRestoresOpeningValueThenEvaluates();
    void closeBoxActsAsEsc();
    void openingValueLosesTrailingBlanks();
    void okKeepsTypedValue();
    void okOnEmptyRestoresOnBlanksResets();
    void errorBoxOpensBeforePopupCloses();
    void failedEvaluationStillClosesPopup();
    void shiftTogglesCase();
    void keyboardButtonOpensPopup();

private:
    std::shared_ptr<RecordingDialogs> dialogs_;
};

void TstVguiKeyboardPopup::titleAndPosition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRect>("window");   // position and size of the form's window
    QTest::addColumn<QString>("title");
    QTest::addColumn<QPoint>("expected");
    // The pad goes a third of the window in, plus 60 to the right: x = 100 + 900/3 + 60 = 460 and
    // y = 50 + 600/3 = 250.
    QTest::newRow("number pad") << keyboard_NUMPAD << QRect(100, 50, 900, 600) << "Set Value" << QPoint(460, 250);
    QTest::newRow("multi-point pad") << keyboard_NUMPAD_MULTIPOINT << QRect(100, 50, 900, 600) << "Set Value" << QPoint(460, 250);
    // The wide keyboard sits just 20 right of and 20 below the window's corner.
    QTest::newRow("qwerty") << keyboard_QWERTY << QRect(100, 50, 900, 600) << "Insert Text" << QPoint(120, 70);
    // A third of 100 is cut to 33, giving x = 10 + 33 + 60 = 103 and y = 10 + 33 = 43.
    QTest::newRow("thirds truncated") << keyboard_NUMPAD << QRect(10, 10, 100, 100) << "Set Value" << QPoint(103, 43);
}

void TstVguiKeyboardPopup::titleAndPosition()
{
    QFETCH(int, kind);
    QFETCH(QRect, window);
    QFETCH(QString, title);
    QFETCH(QPoint, expected);
    Host host;
    host.window->move(window.topLeft());
    host.window->resize(window.size());
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Float"));
    d.withKeyboard = kind;
    vgui_GuiElement f(host.frame, 0, 0, d, host.window);
    f.openWidgetKeyboard();
    QVERIFY(f.popup && f.popup->isVisible());
    QCOMPARE(f.popup->windowTitle(), title);
    QCOMPARE(f.popup->pos(), expected);
    QCOMPARE(f.popup->windowModality(), Qt::ApplicationModal);
    QVERIFY(!f.popup->windowIcon().isNull());
    // The keyboard edits the field's own variable, not a copy, so each key shows in the field at
    // once. This is why Esc needs a saved value.
    QCOMPARE(f.keyboard->updVar, d.updateVar);
    f.closeWidgetKeyboard();
}

// No window is passed to the element, so there is nothing to measure from. The test checks opening
// and closing and leaves the position open.
void TstVguiKeyboardPopup::withoutTopLevelTheWindowManagerPlaces()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_NUMPAD;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    QVERIFY(f.popup && f.popup->isVisible());
    f.closeWidgetKeyboard();
    QVERIFY(popupClosed(f));
}

void TstVguiKeyboardPopup::escRestoresOpeningValueThenEvaluates()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_NUMPAD;
    d.default_ = 5;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    QCOMPARE(f.keyboardInitValStr, QStringLiteral("5"));
    press(numpadKey(f, "9"));
    QCOMPARE(d.updateVar->get(), QStringLiteral("59"));
    // The form tightens the limit while the pad is open: the restored value is clamped.
    f.maxVal = ParamValue(3);
    // The limits are changed on the element, which is already built. Esc first puts back 5, and
    // the evaluation then brings it down to 3 without an error box.
    f.minVal = ParamValue(0);
    press(escKey(f));
    QCOMPARE(d.updateVar->get(), QStringLiteral("3"));
    QVERIFY(popupClosed(f));
    QVERIFY(dialogs_->calls().empty());
}

void TstVguiKeyboardPopup::closeBoxActsAsEsc()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Float"));
    d.withKeyboard = keyboard_NUMPAD;
    d.default_ = 2.5;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    // Del removes the last character, turning "2.5" into "2.", so the restored text differs from
    // the edited one.
    press(numpadKey(f, "Del"));
    QCOMPARE(d.updateVar->get(), QStringLiteral("2."));
    f.popup->close();   // the window's close box
    QCOMPARE(d.updateVar->get(), QStringLiteral("2.5"));
    QVERIFY(popupClosed(f));
}

void TstVguiKeyboardPopup::openingValueLosesTrailingBlanks()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    d.withKeyboard = keyboard_QWERTY;
    d.default_ = QStringLiteral("Line 1 \t");
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    QCOMPARE(f.keyboardInitValStr, QStringLiteral("Line 1"));
    press(escKey(f));
    QCOMPARE(d.updateVar->get(), QStringLiteral("Line 1"));
}

void TstVguiKeyboardPopup::okKeepsTypedValue()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Float"));
    d.withKeyboard = keyboard_NUMPAD;
    d.default_ = 1.0;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    // Keys append to the text, so the opening value must be cleared before 7.26 is typed.
    f.keyboard->delEntryValOnclik();
    press(numpadKey(f, "7"));
    press(numpadKey(f, "."));
    press(numpadKey(f, "2"));
    press(numpadKey(f, "6"));
    press(okKey(f));
    QCOMPARE(d.updateVar->get(), QStringLiteral("7.3"));   // evaluated: one decimal
    QVERIFY(popupClosed(f));
}

// Ok treats an empty text as a cancel and brings back the opening value, 42, silently. Two blanks
// are not empty: they go to the evaluation, which fails, reports an error and resets to the
// default.
void TstVguiKeyboardPopup::okOnEmptyRestoresOnBlanksResets()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_NUMPAD;
    d.default_ = 1;
    vgui_GuiElement f(host.frame, 0, 0, d);
    d.updateVar->set(QStringLiteral("42"));

    f.openWidgetKeyboard();
    f.keyboard->delEntryValOnclik();
    QCOMPARE(d.updateVar->get(), QString());
    press(okKey(f));
    QCOMPARE(d.updateVar->get(), QStringLiteral("42"));
    QVERIFY(dialogs_->calls().empty());
    // Lets the first pop-up be deleted before the field opens its second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    f.openWidgetKeyboard();
    d.updateVar->set(QStringLiteral("  "));
    press(okKey(f));
    // The opening value was 42 this time too, so 1 shows that the default was used and nothing was
    // restored.
    QCOMPARE(d.updateVar->get(), QStringLiteral("1"));
    QCOMPARE(dialogs_->errors().size(), std::size_t(1));
}

void TstVguiKeyboardPopup::errorBoxOpensBeforePopupCloses()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_QWERTY;
    d.default_ = 3;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    bool openDuringBox = false;
    // Called while the error box is up, which is the only moment when the order of box and closing
    // can be seen. Checking after Ok would find the pop-up closed either way.
    dialogs_->whileErrorShown = [&] { openDuringBox = f.popup && f.popup->isVisible(); };
    // Typed after the opening "3", this makes a text that is no whole number and so forces the
    // error box.
    press(f.keyboard->rows[1][0].get());   // "q"
    press(okKey(f));
    QVERIFY(openDuringBox);
    QVERIFY(popupClosed(f));
    QCOMPARE(d.updateVar->get(), QStringLiteral("3"));
}

// An unreadable linked limit makes the evaluation fail. The pop-up is application-modal, so if it
// stayed open, it would block input to the form.
void TstVguiKeyboardPopup::failedEvaluationStillClosesPopup()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_NUMPAD;
    d.maxUpdateVar = TkVar::newString(QStringLiteral("n/a"));
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    press(okKey(f));   // the linked limit cannot be read
    QVERIFY(popupClosed(f));
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() != f.popup);
}

void TstVguiKeyboardPopup::shiftTogglesCase()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    d.withKeyboard = keyboard_QWERTY;
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.openWidgetKeyboard();
    // Refers to the keys of this opening. After the pop-up is opened again, they are read through
    // f.keyboard anew.
    auto &rows = f.keyboard->rows;
    // The label runs opposite to the state: "SHIFT" while letters are lower case, "shift" while
    // they are upper case.
    keyboard_Key *shift = rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND].get();
    QCOMPARE(shift->char_, QStringLiteral("SHIFT"));

    press(shift);
    QCOMPARE(shift->char_, QStringLiteral("shift"));
    QCOMPARE(rows[1][0]->char_, QStringLiteral("Q"));
    QCOMPARE(rows[1][0]->key->text(), QStringLiteral("Q"));
    QCOMPARE(rows[0][0]->char_, QStringLiteral("1"));   // digits and signs stay
    press(rows[1][0].get());
    QCOMPARE(d.updateVar->get(), QStringLiteral("Q"));

    press(shift);
    QCOMPARE(shift->char_, QStringLiteral("SHIFT"));
    QCOMPARE(rows[1][0]->char_, QStringLiteral("q"));
    // Switching back to lower case changes the letters but leaves the labels of special keys such
    // as DEL alone.
    QCOMPARE(rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_DEL_QWERTY_IND]->char_, QStringLiteral("DEL"));

    // A new opening starts in lower case.
    press(okKey(f));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.openWidgetKeyboard();
    QCOMPARE(f.keyboard->rows[1][0]->char_, QStringLiteral("q"));
    f.closeWidgetKeyboard();
}

// Opens the pad by a real click on the field's keyboard button, where the other tests call
// openWidgetKeyboard directly.
void TstVguiKeyboardPopup::keyboardButtonOpensPopup()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_NUMPAD;
    vgui_GuiElement f(host.frame, 0, 0, d, host.window);
    QTest::mouseClick(f.btnKeyboard, Qt::LeftButton);
    QVERIFY(f.popup && f.popup->isVisible());
    // "." is disabled for whole numbers.
    QCOMPARE(numpadKey(f, ".")->key->isEnabled(), false);
    f.closeWidgetKeyboard();
}

QTEST_MAIN(TstVguiKeyboardPopup)
#include "tst_vgui_keyboardpopup.moc"
