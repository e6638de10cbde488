/*
 * Checks the on-screen keyboard by building it on a text variable, clicking its keys with
 * simulated mouse events and comparing the variable with the entry line and, in places, a second
 * field bound to it. The layout tests read grid positions and key attributes. The others drive the
 * keys, replace their commands through the index constants, or destroy the keyboard and its
 * widgets in different orders. Each test builds its own keyboards and variables, so no state
 * passes from one test to the next.
 */
#include "widgets/Keyboard.h"

#include "core/CommonGui.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The default value matches no real cell, since a placed widget has a row and column of at least 0
// and spans of at least 1. A widget missing from its grid therefore fails the comparison.
struct GridPos {
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    bool operator==(const GridPos &) const = default;
};

GridPos gridPos(QWidget *w)
{
    // The widget must have a parent. A parent without a layout, or with one of another kind, gives
    // a null grid here and so the default position.
    auto *grid = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
    if (!grid)
        return {};
    const int i = grid->indexOf(w);
    // A widget can be a child of the parent without having been added to its layout; indexOf then
    // gives -1.
    if (i < 0)
        return {};
    GridPos p;
    grid->getItemPosition(i, &p.row, &p.col, &p.rowSpan, &p.colSpan);
    return p;
}

// Spans default to a single cell; at(0, 4, 2, 1) means column 4, rows 0 and 1.
GridPos at(int r, int c, int rs = 1, int cs = 1) { return {r, c, rs, cs}; }

// A keyboard in its own parent window, as an owner builds it.
struct Pad {
    // The order of the members matters: var is ready before kb is built on it, and at the end kb
    // goes first and the parent with the widgets last.
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    TkVarPtr var;
    std::unique_ptr<keyboard_KeyBoard> kb;

    Pad(int kind, const QString &valueType = QStringLiteral("Float"), const QString &text = {})
        : var(TkVar::newString(text)),
          kb(std::make_unique<keyboard_KeyBoard>(parent.get(), kind, valueType, var))
    {
    }

    // Compares the whole text with case, so "Del" is the number pad's key and "DEL" the QWERTY
    // one, and after a case toggle "q" is no longer found. The first match wins: "/" stands twice
    // in the QWERTY rows and gives the one in row 1. The keyboard keeps ownership of the key
    // returned.
    keyboard_Key *find(const QString &chr) const
    {
        for (const auto *lists : {&kb->numpadKeys, &kb->rows}) {
            for (const auto &row : *lists)
                for (const auto &k : row)
                    if (k->char_ == chr)
                        return k.get();
        }
        for (const auto &k : kb->specialNumpadKeys)
            if (k->char_ == chr)
                return k.get();
        return nullptr;
    }

    void click(const QString &chr) const
    {
        keyboard_Key *k = find(chr);
        // A failure here marks the test as failed but returns from click() only; the calling test
        // runs on.
        QVERIFY2(k, qPrintable(QStringLiteral("no key ") + chr));
        // The click goes through the real button and not through keyAction(), so a disabled key
        // stays silent as it would for a user.
        QTest::mouseClick(k->key.data(), Qt::LeftButton);
    }
};

// Indexed like the grid: the text at [r][c] belongs in row r, column c. The fifth row is left out
// because its keys span several columns; qwertyLayout() checks it separately.
const char *const kQwertyRows[4][17] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "!", "|", "\\", "\"", "$", "%", "&"},
    {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "/", "(", ")", "?", "'", "[", "]"},
    {"SHIFT", "a", "s", "d", "f", "g", "h", "j", "k", "l", "@", ";", ",", ":", ".", "_", "*"},
    {"<", ">", "z", "x", "c", "v", "b", "n", "m", "#", "+", "-", "/", "^", "=", "{", "}"},
};

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the _data slot of the same name and runs it once per row, so the
    // two names must stay in step.
    void numpadLayout_data();
    void numpadLayout();
    void qwertyLayout();
    void noKeyboardForOtherKinds_data();
    void noKeyboardForOtherKinds();
    void keyTyping_data();
    void keyTyping();
    void dotDisabledForInt_data();
    void dotDisabledForInt();
    void insertionCursor();
    void entryClickEmptiesValue();
    void physicalTypingReachesVariable();
    void keysDoNotTakeFocus();
    void ownerCommands();
    void caseToggleChangesWhatKeysType();
    void commandMayDestroyKeyboard();
    void keyboardAndWidgetsMayDieInEitherOrder();
};

// Both kinds must pass the same checks; they differ in how they take a point, not in layout.
void TestKeyboard::numpadLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("single point") << keyboard_NUMPAD;
    QTest::newRow("multi point") << keyboard_NUMPAD_MULTIPOINT;
}

void TestKeyboard::numpadLayout()
{
    QFETCH(int, kind);
    Pad pad(kind);
    keyboard_KeyBoard &kb = *pad.kb;

    QVERIFY(kb.entry);
    // The mask drops the vertical flags, which may be set as well.
    QCOMPARE(kb.entry->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(gridPos(kb.updVarFrame), at(0, 0));
    QCOMPARE(gridPos(kb.numpadFrame), at(1, 0));
    // Either no rows at all or an empty first row counts as having no QWERTY keys.
    QVERIFY(kb.rows.empty() || kb.rows[0].empty());

    const char *const texts[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", ".", "Del"}};
    // Sizes are compared before any indexing, as a failed QCOMPARE leaves the test before an
    // element that does not exist is read.
    QCOMPARE(kb.numpadKeys.size(), std::size_t(4));
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(kb.numpadKeys[r].size(), std::size_t(3));
        for (int c = 0; c < 3; ++c) {
            keyboard_Key &k = *kb.numpadKeys[r][c];
            QCOMPARE(k.char_, QString::fromLatin1(texts[r][c]));
            QCOMPARE(k.key->text(), k.char_);
            QCOMPARE(gridPos(k.key), at(r, c));
            // The link to the entry line is what makes a key move the cursor to the end. Digits,
            // point and Del have it; Esc and Ok below do not.
            QCOMPARE(k.keyboardEntry.data(), kb.entry.data());
            QCOMPARE(k.height, 2);
        }
    }
    const keyboard_Key &del = *kb.numpadKeys[3][2];
    QCOMPARE(del.fg, QStringLiteral("darkorange"));
    QCOMPARE(del.activeFg, QStringLiteral("black"));

    QCOMPARE(kb.specialNumpadKeys.size(), std::size_t(2));
    const keyboard_Key &esc = *kb.specialNumpadKeys[keyboard_ESC_NUMPAD_IND];
    const keyboard_Key &ok = *kb.specialNumpadKeys[keyboard_OK_NUMPAD_IND];
    QCOMPARE(esc.char_, QStringLiteral("Esc"));
    QCOMPARE(ok.char_, QStringLiteral("Ok"));
    // Esc covers rows 0 and 1 and Ok rows 2 and 3, so together they are as tall as the four rows
    // of digits.
    QCOMPARE(gridPos(esc.key), at(0, 4, 2, 1));
    QCOMPARE(gridPos(ok.key), at(2, 4, 2, 1));
    QCOMPARE(esc.height, 3);
    QCOMPARE(esc.fg, QStringLiteral("red"));
    QCOMPARE(ok.fg, QStringLiteral("darkgreen"));
    QCOMPARE(esc.activeFg, QStringLiteral("black"));
    QCOMPARE(ok.activeFg, QStringLiteral("black"));
    QVERIFY(!esc.keyboardEntry);
    QVERIFY(!ok.keyboardEntry);

    // Column 3 is left empty between the digits and Esc/Ok.
    auto *grid = qobject_cast<QGridLayout *>(kb.numpadFrame->layout());
    for (int r = 0; r < 4; ++r)
        QVERIFY(!grid->itemAtPosition(r, 3));
}

void TestKeyboard::qwertyLayout()
{
    Pad pad(keyboard_QWERTY, QStringLiteral("Text"));
    keyboard_KeyBoard &kb = *pad.kb;

    QVERIFY(kb.entry);
    QCOMPARE(gridPos(kb.updVarFrame), at(0, 0));
    QCOMPARE(gridPos(kb.keyboardFrame), at(1, 0));
    QVERIFY(kb.specialNumpadKeys.empty());
    QVERIFY(kb.numpadKeys.empty() || kb.numpadKeys[0].empty());
    // The QWERTY line is wider than a number pad's.
    Pad numpad(keyboard_NUMPAD);
    // The factor compares the two minimum widths with each other, so the check does not depend on
    // a pixel count.
    QVERIFY(kb.entry->minimumWidth() > 3 * numpad.kb->entry->minimumWidth());

    QCOMPARE(kb.rows.size(), std::size_t(5));
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(kb.rows[r].size(), std::size_t(17));
        for (int c = 0; c < 17; ++c) {
            keyboard_Key &k = *kb.rows[r][c];
            QCOMPARE(k.char_, QString::fromLatin1(kQwertyRows[r][c]));
            QCOMPARE(gridPos(k.key), at(r, c));
            QCOMPARE(k.keyboardEntry.data(), kb.entry.data());
        }
    }
    // "&" must show as itself, not as a mnemonic marker.
    QCOMPARE(kb.rows[0][16]->key->text(), QStringLiteral("&&"));

    const keyboard_Key &shift = *kb.rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND];
    QCOMPARE(shift.char_, QStringLiteral("SHIFT"));
    QCOMPARE(shift.fg, QStringLiteral("darkorange"));
    QCOMPARE(shift.activeFg, QStringLiteral("black"));

    const auto &special = kb.rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
    QCOMPARE(special.size(), std::size_t(4));
    // The index finds the key in its row, the position its cells. The spans 2 + 11 + 2 + 2 make
    // 17, so the row is exactly as wide as the character rows above it.
    struct Expected {
        int index;
        const char *text;
        GridPos pos;
        const char *fg;
    } expected[] = {
        {keyboard_DEL_QWERTY_IND, "DEL", at(4, 0, 1, 2), "darkorange"},
        {keyboard_SPACE_QWERTY_IND, "SPACE", at(4, 2, 1, 11), "black"},
        {keyboard_OK_QWERTY_IND, "OK", at(4, 13, 1, 2), "green"},
        {keyboard_ESC_QWERTY_IND, "ESC", at(4, 15, 1, 2), "red"},
    };
    for (const Expected &e : expected) {
        const keyboard_Key &k = *special[e.index];
        QCOMPARE(k.char_, QString::fromLatin1(e.text));
        QCOMPARE(gridPos(k.key), e.pos);
        QCOMPARE(k.fg, QString::fromLatin1(e.fg));
        // These keys keep their colour while active, unlike SHIFT and the number pad's special
        // keys, which turn black.
        QCOMPARE(k.activeFg, QString::fromLatin1(e.fg));
        QVERIFY(!k.keyboardEntry);
    }
    // Colour names the keys use must be known to the colour table.
    for (const char *name : {"whitesmoke", "darkorange", "green", "red", "darkgreen", "black"})
        QVERIFY2(tkColor(name).isValid(), name);
}

void TestKeyboard::noKeyboardForOtherKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("disabled") << keyboard_DISABLED;
    QTest::newRow("negative") << -1;
    QTest::newRow("four") << 4;
}

// Such a kind must give an empty but usable object: the constructor returns, and the containers
// can be walked without meeting a key.
void TestKeyboard::noKeyboardForOtherKinds()
{
    QFETCH(int, kind);
    Pad pad(kind);
    QVERIFY(!pad.kb->entry);
    // findChildren searches the whole tree below the parent, so even an empty frame left behind
    // would fail here.
    QVERIFY(pad.parent->findChildren<QWidget *>().isEmpty());
    QVERIFY(pad.kb->specialNumpadKeys.empty());
    for (const auto &row : pad.kb->rows)
        QVERIFY(row.empty());
    for (const auto &row : pad.kb->numpadKeys)
        QVERIFY(row.empty());
}

// "before" is the variable's value when the keyboard is built, "key" the text of the key clicked
// once, and "after" the value expected in the variable, the entry line and the owner's field
// alike.
void TestKeyboard::keyTyping_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("after");

    const int np = keyboard_NUMPAD, mp = keyboard_NUMPAD_MULTIPOINT, qw = keyboard_QWERTY;
    QTest::newRow("digit appended") << np << "1" << "7" << "17";
    QTest::newRow("first point") << np << "12" << "." << "12.";
    // The single-point pad looks for a point in the value: "12" takes one, "12.5" does not. The
    // multi-point pad in the next row has no such limit, which lets an address such as 192.168.1
    // be typed.
    QTest::newRow("second point refused") << np << "12.5" << "." << "12.5";
    QTest::newRow("multi point takes another") << mp << "192.168" << "." << "192.168.";
    QTest::newRow("multi point digit") << mp << "192.168." << "1" << "192.168.1";
    QTest::newRow("Del removes last") << np << "12" << "Del" << "1";
    QTest::newRow("Del on empty") << np << "" << "Del" << "";
    QTest::newRow("multi Del") << mp << "1.2" << "Del" << "1.";
    // Esc and Ok do nothing until an owner gives them a command, and above all must not type their
    // own label. The same holds for ESC, OK and SHIFT further down.
    QTest::newRow("numpad Esc inert") << np << "5" << "Esc" << "5";
    QTest::newRow("numpad Ok inert") << np << "5" << "Ok" << "5";
    QTest::newRow("letter") << qw << "ab" << "q" << "abq";
    QTest::newRow("qwerty point once") << qw << "a." << "." << "a.";
    QTest::newRow("qwerty first point") << qw << "a" << "." << "a.";
    // The label is a word, yet one blank is added.
    QTest::newRow("SPACE") << qw << "ab" << "SPACE" << "ab ";
    QTest::newRow("DEL") << qw << "abc" << "DEL" << "ab";
    QTest::newRow("DEL on empty") << qw << "" << "DEL" << "";
    QTest::newRow("ESC inert") << qw << "ab" << "ESC" << "ab";
    QTest::newRow("OK inert") << qw << "ab" << "OK" << "ab";
    QTest::newRow("SHIFT inert") << qw << "ab" << "SHIFT" << "ab";
    QTest::newRow("ampersand") << qw << "a" << "&" << "a&";
    QTest::newRow("backslash") << qw << "a" << "\\" << "a\\";
    QTest::newRow("quote") << qw << "a" << "\"" << "a\"";
}

void TestKeyboard::keyTyping()
{
    QFETCH(int, kind);
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(QString, after);

    Pad pad(kind, QStringLiteral("Text"), before);
    // The owner's field follows the same variable.
    QLineEdit field;
    QObject::connect(pad.var.get(), &TkVar::changed, &field, &QLineEdit::setText);
    // The signal reports only later changes, so the field needs the starting value by hand.
    field.setText(before);

    pad.click(key);
    // The variable is the source and both lines follow it; comparing all three catches a key that
    // writes to the entry line alone.
    QCOMPARE(pad.var->get(), after);
    QCOMPARE(pad.kb->entry->text(), after);
    QCOMPARE(field.text(), after);
}

void TestKeyboard::dotDisabledForInt_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("valueType");
    QTest::addColumn<bool>("dotEnabled");
    QTest::newRow("numpad Int") << keyboard_NUMPAD << "Int" << false;
    QTest::newRow("multi Int") << keyboard_NUMPAD_MULTIPOINT << "Int" << false;
    QTest::newRow("numpad Float") << keyboard_NUMPAD << "Float" << true;
    QTest::newRow("numpad Text") << keyboard_NUMPAD << "Text" << true;
    QTest::newRow("multi Values") << keyboard_NUMPAD_MULTIPOINT << "Values" << true;
    // The type is matched with its case: "int" is not "Int" and leaves the point usable.
    QTest::newRow("lower-case int") << keyboard_NUMPAD << "int" << true;
}

void TestKeyboard::dotDisabledForInt()
{
    QFETCH(int, kind);
    QFETCH(QString, valueType);
    QFETCH(bool, dotEnabled);

    Pad pad(kind, valueType, QStringLiteral("1"));
    keyboard_Key *dot = pad.find(QStringLiteral("."));
    QVERIFY(dot);
    QCOMPARE(dot->key->isEnabled(), dotEnabled);
    // From "1", an enabled point gives "1." and the 2 then "1.2"; a disabled one changes nothing,
    // so the 2 gives "12".
    pad.click(QStringLiteral("."));
    QCOMPARE(pad.var->get(), dotEnabled ? QStringLiteral("1.") : QStringLiteral("1"));
    // Only the point is affected.
    pad.click(QStringLiteral("2"));
    QCOMPARE(pad.var->get(), dotEnabled ? QStringLiteral("1.2") : QStringLiteral("12"));
}

void TestKeyboard::insertionCursor()
{
    // QWERTY DEL and SPACE have no entry link: the cursor stays where the user put it.
    Pad qw(keyboard_QWERTY, QStringLiteral("Text"), QStringLiteral("hello"));
    QLineEdit *entry = qw.kb->entry;
    // Keys work on the end of the value wherever the cursor stands. With the cursor at 2 in
    // "hello", SPACE gives "hello " and not "he llo".
    entry->setCursorPosition(2);
    qw.click(QStringLiteral("SPACE"));
    QCOMPARE(entry->text(), QStringLiteral("hello "));
    QCOMPARE(entry->cursorPosition(), 2);
    qw.click(QStringLiteral("DEL"));
    QCOMPARE(entry->text(), QStringLiteral("hello"));
    QCOMPARE(entry->cursorPosition(), 2);
    // Character keys move it to the end.
    qw.click(QStringLiteral("x"));
    QCOMPARE(entry->text(), QStringLiteral("hellox"));
    QCOMPARE(entry->cursorPosition(), 6);
    // A cursor past the new end is pulled back to it.
    entry->setCursorPosition(6);
    qw.click(QStringLiteral("DEL"));
    QCOMPARE(entry->cursorPosition(), 5);

    // The number pad's Del has the link and moves the cursor to the end.
    Pad np(keyboard_NUMPAD, QStringLiteral("Float"), QStringLiteral("123"));
    // Position 1 would still be valid in "12", so finding the cursor at 2 shows that Del moved it.
    np.kb->entry->setCursorPosition(1);
    np.click(QStringLiteral("Del"));
    QCOMPARE(np.kb->entry->text(), QStringLiteral("12"));
    QCOMPARE(np.kb->entry->cursorPosition(), 2);
}

void TestKeyboard::entryClickEmptiesValue()
{
    Pad pad(keyboard_NUMPAD, QStringLiteral("Float"), QStringLiteral("42.5"));
    QLineEdit field;
    QObject::connect(pad.var.get(), &TkVar::changed, &field, &QLineEdit::setText);
    field.setText(pad.var->get());

    // A left click on the line empties the variable itself, and both lines follow. The next key so
    // starts a new value: "42.5" becomes "" and then "3", not "42.53".
    QTest::mouseClick(pad.kb->entry.data(), Qt::LeftButton);
    QCOMPARE(pad.var->get(), QString());
    QCOMPARE(pad.kb->entry->text(), QString());
    QCOMPARE(field.text(), QString());

    pad.click(QStringLiteral("3"));
    QCOMPARE(pad.var->get(), QStringLiteral("3"));

    // Another mouse button leaves the value alone.
    QTest::mouseClick(pad.kb->entry.data(), Qt::RightButton);
    QCOMPARE(pad.var->get(), QStringLiteral("3"));

    // Calling it directly with nothing attached also empties.
    pad.kb->delEntryValOnclik();
    QCOMPARE(pad.var->get(), QString());
}

void TestKeyboard::physicalTypingReachesVariable()
{
    Pad pad(keyboard_QWERTY, QStringLiteral("Text"), QStringLiteral("a.b"));
    // Moves the cursor to the end without selecting, so that the typed "c" is appended and
    // replaces nothing.
    pad.kb->entry->end(false);
    QTest::keyClicks(pad.kb->entry.data(), QStringLiteral("c"));
    QCOMPARE(pad.var->get(), QStringLiteral("a.bc"));
    // A point that came from anywhere blocks the on-screen point.
    pad.click(QStringLiteral("."));
    QCOMPARE(pad.var->get(), QStringLiteral("a.bc"));
}

// With TabFocus a key can be reached by the Tab key but a mouse click does not focus it. The entry
// line so keeps its focus and cursor while the user clicks keys.
void TestKeyboard::keysDoNotTakeFocus()
{
    Pad pad(keyboard_NUMPAD, QStringLiteral("Float"), QStringLiteral("1"));
    for (const auto &row : pad.kb->numpadKeys)
        for (const auto &k : row)
            QCOMPARE(k->key->focusPolicy(), Qt::TabFocus);
    for (const auto &k : pad.kb->specialNumpadKeys)
        QCOMPARE(k->key->focusPolicy(), Qt::TabFocus);

    pad.parent->show();
    // focusWidget() reports a widget of the active window only, so the window must be activated
    // before the focus can be checked.
    QApplication::setActiveWindow(pad.parent.get());
    pad.kb->entry->setFocus();
    // Activation may arrive through the event loop, hence the retrying compare. The cast gives
    // both sides the same type, which the macro needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pad.kb->entry.data()));
    pad.click(QStringLiteral("5"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pad.kb->entry.data()));
}

void TestKeyboard::ownerCommands()
{
    // Number pad: the owner replaces Esc and Ok through the index constants.
    Pad np(keyboard_NUMPAD, QStringLiteral("Float"), QStringLiteral("7"));
    int esc = 0, ok = 0;
    np.kb->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->command = [&] { ++esc; };
    np.kb->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->command = [&] { ++ok; };
    np.click(QStringLiteral("Esc"));
    np.click(QStringLiteral("Ok"));
    np.click(QStringLiteral("Ok"));
    QCOMPARE(esc, 1);
    QCOMPARE(ok, 2);
    // A replaced command runs in place of typing, so the value is untouched.
    QCOMPARE(np.var->get(), QStringLiteral("7"));

    // QWERTY: Esc, Ok and SHIFT found through rows and the index constants.
    Pad qw(keyboard_QWERTY, QStringLiteral("Text"));
    auto &special = qw.kb->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
    // A list rather than counters, as it also shows that each key ran its own command.
    QStringList calls;
    special[keyboard_ESC_QWERTY_IND]->command = [&] { calls << "esc"; };
    special[keyboard_OK_QWERTY_IND]->command = [&] { calls << "ok"; };
    qw.kb->rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND]->command =
        [&] { calls << "shift"; };
    qw.click(QStringLiteral("OK"));
    qw.click(QStringLiteral("SHIFT"));
    qw.click(QStringLiteral("ESC"));
    // The extra brackets keep the commas of the braced list from being read as macro arguments.
    QCOMPARE(calls, (QStringList{"ok", "shift", "esc"}));

    // A disabled key runs no command at all.
    Pad intPad(keyboard_NUMPAD, QStringLiteral("Int"));
    bool ran = false;
    intPad.find(QStringLiteral("."))->command = [&] { ran = true; };
    intPad.click(QStringLiteral("."));
    QVERIFY(!ran);

    // The owner may also watch the button's own events and leave the command in place.
    Pad watched(keyboard_NUMPAD, QStringLiteral("Int"), QStringLiteral("3"));
    QPushButton *okButton = watched.kb->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key;
    // The spy has to be attached before the click, as it records only what is emitted from then
    // on.
    QSignalSpy released(okButton, &QPushButton::released);
    QTest::mouseClick(okButton, Qt::LeftButton);
    QCOMPARE(released.size(), 1);
    QCOMPARE(watched.var->get(), QStringLiteral("3"));
}

void TestKeyboard::caseToggleChangesWhatKeysType()
{
    Pad pad(keyboard_QWERTY, QStringLiteral("Text"));
    // What an owner's case toggle does: new texts for the keys of rows 0 to 3.
    auto toggle = [&] {
        // Stopping at the special row leaves DEL, SPACE, OK and ESC with their labels.
        for (int r = 0; r < keyboard_QWERTY_SPECIAL_CHARS_ROW_IND; ++r)
            for (auto &k : pad.kb->rows[r]) {
                const QString &t = k->char_;
                // True only for a text with letters, all of them lower-case. "q" becomes "Q"; "1"
                // is the same in both cases, so it counts as not lower and toLower() leaves it
                // alone; "SHIFT" becomes "shift". Since t refers to the key's own text, it must
                // not be read again after setChar().
                const bool lower = t.toLower() == t && t.toUpper() != t;
                k->setChar(lower ? t.toUpper() : t.toLower());
            }
    };
    pad.kb->rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND]->command = toggle;

    pad.click(QStringLiteral("SHIFT"));
    // Taken by position, since find() would no longer match "q". The pointer stays good through
    // both toggles, which change texts and do not replace keys.
    keyboard_Key *q = pad.kb->rows[1][0].get();
    QCOMPARE(q->char_, QStringLiteral("Q"));
    QCOMPARE(q->key->text(), QStringLiteral("Q"));
    QCOMPARE(pad.kb->rows[2][0]->char_, QStringLiteral("shift"));
    QTest::mouseClick(q->key.data(), Qt::LeftButton);
    QCOMPARE(pad.var->get(), QStringLiteral("Q"));
    // The lower-case label types nothing either: it is still the SHIFT key's command.
    QTest::mouseClick(pad.kb->rows[2][0]->key.data(), Qt::LeftButton);
    QCOMPARE(q->char_, QStringLiteral("q"));
    QCOMPARE(pad.kb->rows[2][0]->char_, QStringLiteral("SHIFT"));
    QTest::mouseClick(q->key.data(), Qt::LeftButton);
    // The first toggle typed "Q" and the second, back to lower case, added "q": a key types its
    // present text, not the one it was built with.
    QCOMPARE(pad.var->get(), QStringLiteral("Qq"));

    // "&" keeps showing as itself after a new text is set.
    pad.kb->rows[0][16]->setChar(QStringLiteral("&"));
    QCOMPARE(pad.kb->rows[0][16]->key->text(), QStringLiteral("&&"));
}

void TestKeyboard::commandMayDestroyKeyboard()
{
    // An owner's Ok closes the pop-up and lets go of the keyboard from inside the key's click.
    auto parent = std::make_unique<QWidget>();
    auto var = TkVar::newString(QStringLiteral("1"));
    auto kb = std::make_unique<keyboard_KeyBoard>(parent.get(), keyboard_NUMPAD, QStringLiteral("Float"), var);
    // A QPointer turns null when the button is deleted, which lets the test see the deletion at
    // the end.
    QPointer<QPushButton> okButton = kb->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key;
    bool closed = false;
    // The key must keep the running command alive until it returns: the lines after kb.reset()
    // still use the captures, although the key that held the command has gone.
    kb->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->command = [&, capturedVar = var] {
        capturedVar->set(QStringLiteral("2"));
        kb.reset();
        // The button is still handling its mouse event, so the window is deleted later, from the
        // event loop. release() hands it over, so that the unique_ptr does not delete it a second
        // time.
        parent.release()->deleteLater();
        closed = true;
    };
    QTest::mouseClick(okButton.data(), Qt::LeftButton);
    QVERIFY(closed);
    QVERIFY(!kb);
    QCOMPARE(var->get(), QStringLiteral("2"));
    // The wait runs the event loop, where the postponed deletion takes the button along with its
    // parent.
    QTRY_VERIFY(!okButton);
}

void TestKeyboard::keyboardAndWidgetsMayDieInEitherOrder()
{
    // Shared by both blocks, so it outlives each keyboard and carries its value on: "5", "51", "6"
    // and last "8".
    auto var = TkVar::newString(QStringLiteral("5"));
    {
        // The pop-up goes first; the owner keeps the keyboard object until its next opening.
        auto parent = std::make_unique<QWidget>();
        keyboard_KeyBoard kb(parent.get(), keyboard_QWERTY, QStringLiteral("Text"), var);
        // Deletes the widgets while kb lives on; its pointers to them must turn null instead of
        // dangling.
        parent.reset();
        QVERIFY(!kb.entry);
        QVERIFY(!kb.rows[0][0]->key);
        // Called directly, as there is no button left to click. The "1" still reaches the
        // variable, making "51" of "5".
        kb.rows[0][0]->keyAction();   // no entry line to move any more
        QCOMPARE(var->get(), QStringLiteral("51"));
        // The variable must also bear a change when the line that followed it is gone. The second
        // block starts from this value.
        var->set(QStringLiteral("6"));
    }
    {
        // The keyboard object goes first; its widgets stay harmless.
        QWidget parent;
        auto kb = std::make_unique<keyboard_KeyBoard>(&parent, keyboard_NUMPAD, QStringLiteral("Float"), var);
        QPointer<QLineEdit> entry = kb->entry;
        QPointer<QPushButton> seven = kb->numpadKeys[0][0]->key;
        kb.reset();
        // The button is still there and enabled but has no key behind it, so no 7 is added;
        // likewise the click on the line below no longer empties the value.
        QTest::mouseClick(seven.data(), Qt::LeftButton);
        QTest::mouseClick(entry.data(), Qt::LeftButton);
        QCOMPARE(var->get(), QStringLiteral("6"));
        // The line still follows the variable.
        var->set(QStringLiteral("8"));
        // The line is therefore tied to the variable itself and not through the keyboard object.
        QCOMPARE(entry->text(), QStringLiteral("8"));
    }
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
