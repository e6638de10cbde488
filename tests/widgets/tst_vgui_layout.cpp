// Where a field puts its widgets, what it builds for each kind, and how its widgets follow
// the shared variable.

#include "support_fields.h"
#include "widgets/Keyboard.h"
#include "widgets/VGui.h"

#include "core/GuiBridge.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace fieldtest;

namespace {

// Builds single fields from a ParamDesc inside a host frame and checks where their widgets land in
// the grid, which widgets exist, and how they track the shared variable. Most tests follow one
// path: fill the descriptor, construct a vgui_GuiElement at a row and column, then read its public
// widget pointers, looking up positions through cellOf(). The descriptor's updateVar is the same
// variable the field uses, so a test can write through the descriptor and watch the widget, or
// type into the widget and read the descriptor. Construction overwrites that variable with a given
// default, so values meant to survive are set afterwards.
struct Cell {
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
};

// Gives row and column -1 with zero spans when the frame has no grid layout, the widget is null,
// or the widget is not in this grid. A widget that was never placed therefore fails the comparison
// against a real column instead of crashing the test. The frame itself is dereferenced and must
// not be null.
Cell cellOf(QWidget *frame, QWidget *w)
{
    Cell c;
    auto *grid = qobject_cast<QGridLayout *>(frame->layout());
    if (!grid || !w)
        return c;
    // indexOf() only knows widgets placed directly in this layout. The arrows and value of a
    // SelectH field sit in the container's own grid, so they must be looked up with the container
    // as the frame.
    const int index = grid->indexOf(w);
    if (index < 0)
        return c;
    grid->getItemPosition(index, &c.row, &c.col, &c.rowSpan, &c.colSpan);
    return c;
}

} // namespace

// Qt Test runs the private slots in order as test functions, and feeds a slot named like another
// plus "_data" to it as its table of rows.
class TstVguiLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    // Runs before every test function, and again before every data row of a table-driven one.
    void init() { dialogs_ = installRecordingDialogs(); }

    void columnsOfEachKind_data();
    void columnsOfEachKind();
    void selectHContainerHoldsArrowsAndValue();
    void arrowNamesFollowWdgName_data();
    void arrowNamesFollowWdgName();
    void disabledKeyboardKindIsGreyFromTheStart();
    void valuesFieldShowsALabelWithTheFourBindings();
    void fixedLabelShowsVariableLeftAligned();
    void kindsWithoutButtonsKeepCurrValZero_data();
    void kindsWithoutButtonsKeepCurrValZero();
    void buildingResetsSharedVariableToDefault();
    void borderWidthReachesEveryWidget_data();
    void borderWidthReachesEveryWidget();
    void missingImageStopsConstruction();
    void entryKeepsCursorWhenVariableChanges();
    void typingWritesTheVariable();
    void noDefaultCallbackLeavesArrowsInert();

private:
    std::shared_ptr<RecordingDialogs> dialogs_;
};

// Each row is a placement sum that starts at column 2. A caption takes one column, so the value
// goes to 3; the keyboard button follows at 3 + colSpanWdg, and colPos ends one past it.
void TstVguiLayout::columnsOfEachKind_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("colSpanWdg");
    QTest::addColumn<int>("valueCol");     // column of the entry / container / widget
    QTest::addColumn<int>("keyboardCol");  // -1: no keyboard button
    QTest::addColumn<int>("enterCol");     // -1: no enter button
    QTest::addColumn<int>("endCol");       // colPos after construction

    // A field placed at column 2, so the arithmetic cannot hide behind zeros.
    QTest::newRow("Entry") << "Entry" << true << true << false << 1 << 3 << 4 << -1 << 5;
    // The cursor still ends at 5 without the button, so whatever is placed next lines up with
    // fields that do have a keyboard.
    QTest::newRow("Entry without keyboard reserves its column")
        << "Entry" << true << false << false << 1 << 3 << -1 << -1 << 5;
    // An Entry's enter button sits one column beyond the final cursor, at 6 while colPos is 5, and
    // does not move the cursor.
    QTest::newRow("Entry with enter") << "Entry" << true << true << true << 1 << 3 << 4 << 6 << 5;
    // With a value two columns wide the keyboard moves to 3 + 2 = 5 and the cursor ends at 6.
    QTest::newRow("Entry spanning two") << "Entry" << true << true << false << 2 << 3 << 5 << -1 << 6;
    QTest::newRow("Entry without caption") << "Entry" << false << true << false << 1 << 2 << 3 << -1 << 4;
    QTest::newRow("SelectH") << "SelectH" << true << true << false << 1 << 3 << 4 << -1 << 5;
    QTest::newRow("SelectH without keyboard")
        << "SelectH" << true << false << false << 1 << 3 << -1 << -1 << 5;
    // Unlike Entry, SelectH puts the enter button exactly at the final cursor, column 5.
    QTest::newRow("SelectH with enter") << "SelectH" << true << true << true << 1 << 3 << 4 << 5 << 5;
    // A keyboard is asked for here and must still not appear. This kind also leaves the cursor on
    // the value's own column, 3, as do the three kinds below.
    QTest::newRow("Fixed") << "Fixed" << true << true << false << 1 << 3 << -1 << -1 << 3;
    QTest::newRow("DropDown") << "DropDown" << true << false << false << 1 << 3 << -1 << -1 << 3;
    QTest::newRow("Text") << "Text" << true << false << false << 1 << 3 << -1 << -1 << 3;
    QTest::newRow("Button") << "Button" << true << false << false << 1 << 3 << -1 << -1 << 3;
}

void TstVguiLayout::columnsOfEachKind()
{
    QFETCH(QString, type);
    QFETCH(bool, caption);
    QFETCH(bool, keyboard);
    QFETCH(bool, enter);
    QFETCH(int, colSpanWdg);
    QFETCH(int, valueCol);
    QFETCH(int, keyboardCol);
    QFETCH(int, enterCol);
    QFETCH(int, endCol);

    Host host;
    ParamDesc d = valueDesc(type, QStringLiteral("Int"));
    d.withLabel = caption;
    // A caption span wider than one proves the two are separate: the caption covers columns 2 to 4
    // while the value still starts at 3.
    d.colSpanLabel = 3;   // the caption always moves the cursor by one
    d.colSpanWdg = colSpanWdg;
    // A row span of two separates the kinds that pass it on to their widget from SelectH, whose
    // container stays at one row.
    d.rowSpanWdg = 2;
    if (keyboard)
        d.withKeyboard = keyboard_NUMPAD;
    d.withEnter = enter;
    vgui_GuiElement f(host.frame, 4, 2, d);

    if (caption) {
        const Cell c = cellOf(host.frame, f.Label);
        QCOMPARE(c.row, 4);
        QCOMPARE(c.col, 2);
        QCOMPARE(c.colSpan, 3);
    }
    // For SelectH the form's grid holds the container, not the value widget; looking up f.widget
    // there would give column -1.
    QWidget *value = type == QLatin1String("SelectH") ? f.container.data() : f.widget.data();
    const Cell v = cellOf(host.frame, value);
    QCOMPARE(v.row, 4);
    QCOMPARE(v.col, valueCol);
    if (type == QLatin1String("SelectH")) {
        QCOMPARE(v.colSpan, 1);   // the container has no span of its own
        QCOMPARE(v.rowSpan, 1);
    } else {
        QCOMPARE(v.colSpan, colSpanWdg);
        QCOMPARE(v.rowSpan, 2);
    }
    if (keyboardCol < 0) {
        QVERIFY(!f.btnKeyboard);
    } else {
        const Cell k = cellOf(host.frame, f.btnKeyboard);
        QCOMPARE(k.col, keyboardCol);
        // The button keeps a span of one even in the row where the value spans two.
        QCOMPARE(k.colSpan, 1);
    }
    if (enterCol < 0) {
        QVERIFY(!f.btnEnter);
    } else {
        const Cell e = cellOf(host.frame, f.btnEnter);
        QCOMPARE(e.row, 4);
        QCOMPARE(e.col, enterCol);
        // The enter button is two columns wide although the value spans just one in both rows that
        // ask for it.
        QCOMPARE(e.colSpan, 2);
        QCOMPARE(e.rowSpan, 2);
    }
    QCOMPARE(f.colPos, endCol);
}

// Checks the inner grid of a SelectH field: decrement arrow, value, increment arrow.
void TstVguiLayout::selectHContainerHoldsArrowsAndValue()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Float"));
    // The span goes to the value inside the container, which then covers columns 1 and 2. The
    // increment arrow does not shift for it and stays at column 2.
    d.colSpanWdg = 2;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QCOMPARE(f.btnDec->parentWidget(), f.container.data());
    QCOMPARE(cellOf(f.container, f.btnDec).col, 0);
    const Cell v = cellOf(f.container, f.widget);
    QCOMPARE(v.col, 1);
    QCOMPARE(v.colSpan, 2);
    QCOMPARE(cellOf(f.container, f.btnInc).col, 2);
    QVERIFY(qobject_cast<QLineEdit *>(f.widget.data()));
    // Tk-like buttons: a click does not take the focus.
    QCOMPARE(f.btnDec->focusPolicy(), Qt::TabFocus);
    QCOMPARE(f.btnInc->focusPolicy(), Qt::TabFocus);
}

void TstVguiLayout::arrowNamesFollowWdgName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("named") << "remoteSeq";
    QTest::newRow("unnamed") << "";
}

// Two fields share one name, so object names alone cannot tell their arrows apart. Each field must
// still have its own container, with the second field's arrow parented to the second container and
// not to the first one found under that name.
void TstVguiLayout::arrowNamesFollowWdgName()
{
    QFETCH(QString, name);
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.wdgName = name;
    vgui_GuiElement first(host.frame, 0, 0, d);
    ParamDesc d2 = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d2.wdgName = name;
    vgui_GuiElement second(host.frame, 1, 0, d2);
    QCOMPARE(first.btnDec->objectName(), name + "_btnDec");
    QCOMPARE(first.btnInc->objectName(), name + "_btnInc");
    QCOMPARE(first.widget->objectName(), name);
    QVERIFY(first.container != second.container);
    QCOMPARE(second.btnDec->parentWidget(), second.container.data());
}

// With keyboard_DISABLED the button is built, grey and disabled, rather than left out. Clicking it
// must leave popup null.
void TstVguiLayout::disabledKeyboardKindIsGreyFromTheStart()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withKeyboard = keyboard_DISABLED;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QVERIFY(f.btnKeyboard);
    QCOMPARE(tk::state(f.btnKeyboard), QStringLiteral("disabled"));
    QCOMPARE(tk::cget(f.btnKeyboard, "bg").toString(), QStringLiteral("grey"));
    f.btnKeyboard->click();
    QVERIFY(!f.popup);
}

void TstVguiLayout::valuesFieldShowsALabelWithTheFourBindings()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Values"));
    d.default_ = QStringLiteral("Option-2");
    vgui_GuiElement f(host.frame, 0, 0, d);
    auto *label = qobject_cast<QLabel *>(f.widget.data());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Option-2"));
    // In Tk, "<Enter>" means the mouse pointer moving onto the widget, while the keys are
    // "<Return>" and "<KP_Enter>". The sequence is also passed as the failure message, so a
    // missing binding is named.
    for (const char *seq : {"<Return>", "<KP_Enter>", "<FocusOut>", "<Enter>"})
        QVERIFY2(tk::isBound(label, QString::fromLatin1(seq)), seq);
    QCOMPARE(f.currVal.text(), QStringLiteral("Option-2"));
}

void TstVguiLayout::fixedLabelShowsVariableLeftAligned()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Fixed"), QString());
    // Leaves the descriptor with no content kind at all; a Fixed field must build without one.
    d.wdgContent.reset();
    d.default_ = QStringLiteral("QTU-1A");
    vgui_GuiElement f(host.frame, 0, 0, d);
    auto *label = qobject_cast<QLabel *>(f.widget.data());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("QTU-1A"));
    // The alignment value also carries a vertical flag, so the left bit is tested with a mask
    // instead of comparing for equality.
    QVERIFY(label->alignment() & Qt::AlignLeft);
    d.updateVar->set(QStringLiteral("SN 1234"));
    QCOMPARE(label->text(), QStringLiteral("SN 1234"));
}

void TstVguiLayout::kindsWithoutButtonsKeepCurrValZero_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("DropDown") << "DropDown";
    QTest::newRow("Text") << "Text";
    QTest::newRow("Fixed") << "Fixed";
    QTest::newRow("Button") << "Button";
}

// These kinds show the default text as it is, even with content "Int" and a text that is no
// number. The content kind and the keyboard request are both given on purpose: the field must keep
// neither, and currVal must stay 0 instead of taking the default.
void TstVguiLayout::kindsWithoutButtonsKeepCurrValZero()
{
    QFETCH(QString, type);
    Host host;
    ParamDesc d = valueDesc(type, QStringLiteral("Int"));
    d.default_ = QStringLiteral("Option-1");
    d.withKeyboard = keyboard_NUMPAD;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QCOMPARE(f.currVal, ParamValue(0));
    QVERIFY(!f.widgetContent);
    QVERIFY(!f.btnKeyboard);
    QVERIFY(f.widget);
    if (type == QLatin1String("DropDown")) {
        auto *combo = qobject_cast<QComboBox *>(f.widget.data());
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("Option-1"));
    } else if (type == QLatin1String("Text")) {
        QCOMPARE(qobject_cast<QPlainTextEdit *>(f.widget.data())->toPlainText(),
                 QStringLiteral("Option-1"));
    }
}

// Construction writes the default 7 over the 42 already in the shared variable, and currVal starts
// at 7 too. The write must not count as an edit, so valChanged stays false.
void TstVguiLayout::buildingResetsSharedVariableToDefault()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.updateVar->set(QStringLiteral("42"));
    d.default_ = 7;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QCOMPARE(d.updateVar->get(), QStringLiteral("7"));
    QCOMPARE(f.currVal.text(), QStringLiteral("7"));
    QVERIFY(!f.valChanged);
}

void TstVguiLayout::borderWidthReachesEveryWidget_data()
{
    QTest::addColumn<int>("given");   // 0: key missing
    QTest::addColumn<int>("expected");
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("missing") << 0 << 1;
}

void TstVguiLayout::borderWidthReachesEveryWidget()
{
    QFETCH(int, given);
    QFETCH(int, expected);
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    // Zero leaves the descriptor's border width unassigned, and the field is then expected to use
    // 1.
    if (given)
        d.borderWidthWdg = given;
    d.withKeyboard = keyboard_NUMPAD;
    d.withEnter = true;
    vgui_GuiElement f(host.frame, 0, 0, d);
    // The list needs one element type, so the button pointers are cast to QWidget; otherwise the
    // loop's type could not be deduced.
    for (QWidget *w : {f.widget.data(), static_cast<QWidget *>(f.btnDec.data()),
                       static_cast<QWidget *>(f.btnInc.data()),
                       static_cast<QWidget *>(f.btnKeyboard.data()),
                       static_cast<QWidget *>(f.btnEnter.data())})
        QCOMPARE(tk::cget(w, "borderwidth").toInt(), expected);
}

// Image paths are relative to the working directory, so moving into an empty directory makes the
// first load fail. The constructor must report this as a std::runtime_error that names the file.
void TstVguiLayout::missingImageStopsConstruction()
{
    QTemporaryDir empty;
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(empty.path()));
    Host host;
    ParamDesc d;
    d.onlyLabel = true;   // every kind reads the images
    bool threw = false;
    try {
        vgui_GuiElement f(host.frame, 0, 0, d);
    } catch (const std::runtime_error &e) {
        threw = QString::fromUtf8(e.what()).contains(QStringLiteral("imgs/arrow_left_white_25x25.gif"));
    }
    // The directory is restored before the check because a failing QVERIFY returns at once, which
    // would leave later tests running in the empty directory.
    QDir::setCurrent(here);
    QVERIFY(threw);
}

// QLineEdit::setText() moves the cursor to the end, so the field has to put it back after each
// change. Position 2 is kept in "abcde", and is cut to 1 when the text shrinks to "a".
void TstVguiLayout::entryKeepsCursorWhenVariableChanges()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    d.default_ = QStringLiteral("abcdef");
    vgui_GuiElement f(host.frame, 0, 0, d);
    auto *entry = qobject_cast<QLineEdit *>(f.widget.data());
    entry->setCursorPosition(2);
    d.updateVar->set(QStringLiteral("abcde"));   // on-screen DEL
    QCOMPARE(entry->text(), QStringLiteral("abcde"));
    QCOMPARE(entry->cursorPosition(), 2);
    d.updateVar->set(QStringLiteral("a"));
    QCOMPARE(entry->cursorPosition(), 1);
}

void TstVguiLayout::typingWritesTheVariable()
{
    Host host;
    // Keyboard focus only takes effect in an active window, so the host is activated before
    // setFocus().
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.widget->setFocus();
    QTest::keyClicks(f.widget, QStringLiteral("M8"));
    QCOMPARE(d.updateVar->get(), QStringLiteral("M8"));
}

// With NoDefaultCB set the arrows exist but carry no command. Real clicks on both must leave the
// variable at 5.
void TstVguiLayout::noDefaultCallbackLeavesArrowsInert()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.default_ = 5;
    d.NoDefaultCB = 1;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QVERIFY(!f.btnDec->command && !f.btnInc->command);
    QTest::mouseClick(f.btnInc, Qt::LeftButton);
    QTest::mouseClick(f.btnDec, Qt::LeftButton);
    QCOMPARE(d.updateVar->get(), QStringLiteral("5"));
}

// Creates the application object that widgets need before running the slots. The .moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstVguiLayout)
#include "tst_vgui_layout.moc"
