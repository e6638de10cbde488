#pragma once
// On-screen keyboard and number pads for touch use.
//
// A keyboard is an entry line above a grid of keys. Every key edits the owner's TkVar, so the
// field that opened the keyboard shows each change at once; the keyboard keeps no value of its
// own and never closes itself. Esc, Ok and SHIFT do nothing on their own: the owner replaces
// their `command` (or watches their button's events) and decides what happens to the value.
//
// Ownership: the buttons, the entry line and the frames belong to the parent widget the owner
// passes in and go when the owner destroys it. The keyboard_Key and keyboard_KeyBoard objects
// belong to the owner and may outlive those widgets (the widget pointers then read null).

#include "core/ParamDesc.h"
#include "core/TkVar.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;


// Positions of the owner-driven keys.
inline constexpr int keyboard_ESC_NUMPAD_IND = 0;       // in specialNumpadKeys
inline constexpr int keyboard_OK_NUMPAD_IND = 1;        // in specialNumpadKeys
inline constexpr int keyboard_DEL_QWERTY_IND = 0;       // in rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND]
inline constexpr int keyboard_SPACE_QWERTY_IND = 1;
inline constexpr int keyboard_OK_QWERTY_IND = 2;
inline constexpr int keyboard_ESC_QWERTY_IND = 3;
inline constexpr int keyboard_QWERTY_SPECIAL_CHARS_ROW_IND = 4;
inline constexpr int keyboard_QWERTY_SHIFT_CHAR_ROW_IND = 2;
inline constexpr int keyboard_QWERTY_SHIFT_CHAR_COL_IND = 0;

// Look and grid placement of one kind of key. Colours are Tk colour names (see tkColor()).
struct keyboard_KeyDict {
    const char *bg;
    const char *fg;
    const char *activeBg;   // while the pointer presses the key
    const char *activeFg;
    int width;              // in characters
    int height;             // in text lines
    int rowspan;
    int colspan;
    int padx;               // grid space around the key, pixels
    int pady;
};

// One key: a Tk-like button (it takes no focus when clicked) placed on its parent's grid.
class keyboard_Key {
public:
    // Makes the button in parentFrame and puts it on the parent's grid (a QGridLayout is
    // created on parentFrame if it has no layout yet) at (rowPos, colPos) with the spans and
    // padding of keyDict, filling its cell. With keyboardEntry, typing moves that entry's
    // insertion cursor to the end.
    keyboard_Key(QWidget *parentFrame, int rowPos, int colPos, const keyboard_KeyDict &keyDict,
                 const QString &chr, TkVarPtr updVar, QLineEdit *keyboardEntry = nullptr);
    ~keyboard_Key();

    keyboard_Key(const keyboard_Key &) = delete;
    keyboard_Key &operator=(const keyboard_Key &) = delete;

    // The button's command: edits updVar by char_ (see keyAction's table in the source).
    void keyAction();
    // The same, but "." is typed like any other character (multi-point pad).
    void keyActionNoDotCtrl();

    // Changes what the key types and what its button shows.
    void setChar(const QString &text);
    // Re-colours the button; the fields follow so they always tell what is shown.
    void setForeground(const QString &tkColourName);
    void setColors(const QString &bg, const QString &fg, const QString &activeBg,
                   const QString &activeFg);

    TkVarPtr updVar;
    QString bg, fg, activeBg, activeFg;
    // The key's text and what it types; read afresh on every press. Change it with setChar()
    // so the button follows. (Named char_ because `char` is a C++ keyword.)
    QString char_;
    int width = 0, height = 0, padx = 0, pady = 0, rowspan = 1, colspan = 1;
    QPointer<QLineEdit> keyboardEntry;
    // The button; the parent widget owns it. Its text shows char_ ("&" is doubled so Qt does
    // not read it as a mnemonic).
    QPointer<QPushButton> key;
    // What a click runs. Starts as keyAction; the owner may replace it (Esc, Ok, SHIFT) or
    // clear it. A disabled button runs nothing.
    std::function<void()> command;

private:
    void applyStyle();
    void typeChar(bool singlePoint);

    QMetaObject::Connection clickConn_;
};

class keyboard_KeyBoard {
public:
    using KeyPtr = std::unique_ptr<keyboard_Key>;
    using KeyRow = std::vector<KeyPtr>;

    // Builds a keyboard of kind keyboardType into parentFrame (on its grid, created if missing),
    // editing updVar. valueType is the edited value's content kind; "Int" disables the "." of
    // the number pads. Any kind other than QWERTY, NUMPAD and NUMPAD_MULTIPOINT builds nothing.
    keyboard_KeyBoard(QWidget *parentFrame, int keyboardType, const QString &valueType,
                      TkVarPtr updVar);
    ~keyboard_KeyBoard();

    keyboard_KeyBoard(const keyboard_KeyBoard &) = delete;
    keyboard_KeyBoard &operator=(const keyboard_KeyBoard &) = delete;

    // A click on the entry line empties the value before anything is typed.
    void delEntryValOnclik();

    // The key dictionaries of every keyboard.
    static constexpr keyboard_KeyDict keyDict{"whitesmoke", "black", "whitesmoke", "black",
                                              6, 2, 1, 1, 1, 1};
    static constexpr keyboard_KeyDict specialKeyDict{"whitesmoke", "black", "whitesmoke", "black",
                                                     6, 3, 2, 1, 1, 1};
    static constexpr keyboard_KeyDict delKeyDict{"whitesmoke", "darkorange", "whitesmoke",
                                                 "darkorange", 6, 2, 1, 2, 1, 1};
    static constexpr keyboard_KeyDict spaceKeyDict{"whitesmoke", "black", "whitesmoke", "black",
                                                   6, 2, 1, 11, 1, 1};
    static constexpr keyboard_KeyDict okKeyDict{"whitesmoke", "green", "whitesmoke", "green",
                                                6, 2, 1, 2, 1, 1};
    static constexpr keyboard_KeyDict escKeyDict{"whitesmoke", "red", "whitesmoke", "red",
                                                 6, 2, 1, 2, 1, 1};

    int keyboardType = keyboard_DISABLED;
    QString valueType;
    TkVarPtr updVar;
    QPointer<QLineEdit> entry;
    QPointer<QWidget> updVarFrame;     // holds the entry line, grid row 0 of the parent
    QPointer<QWidget> numpadFrame;     // number pads: the keys, grid row 1 of the parent
    QPointer<QWidget> keyboardFrame;   // QWERTY: the keys, grid row 1 of the parent

    // Number pads: numpadKeys[r][c] is the key at grid row r, column c (four rows of three);
    // specialNumpadKeys holds Esc then Ok. Empty lists on other kinds.
    std::vector<KeyRow> numpadKeys;
    KeyRow specialNumpadKeys;
    // QWERTY: rows 0..3 hold the 17 character keys of grid rows 0..3; row 4 holds DEL, SPACE,
    // OK, ESC. Empty lists on other kinds.
    std::vector<KeyRow> rows;

private:
    void buildEntry(QWidget *parentFrame, int widthChars);
    void buildNumpad(QWidget *parentFrame);
    void buildQwerty(QWidget *parentFrame);

    QPointer<QObject> watcher_;   // the entry line's click filter; owned by the entry line
};

// The grid of a widget, created (spacing 0, no margins) when the widget has no layout yet.
// Throws std::logic_error when the widget is laid out by another kind of layout.
QGridLayout *keyboard_gridOf(QWidget *w);
