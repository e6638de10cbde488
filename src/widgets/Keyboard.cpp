#include "widgets/Keyboard.h"
#include "core/Guarded.h"

#include "core/CommonGui.h"
#include "widgets/TkWidgets.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <iostream>
#include <stdexcept>

namespace {

const QString kKeyFontFamily = QStringLiteral("Calibri");
constexpr int kKeyFontPoints = 12;
constexpr int kEntryFontPoints = 16;
constexpr int kNumpadEntryChars = 21;
constexpr int kQwertyEntryChars = 92;
// Tk greys the text of a disabled button with this colour.
const QString kDisabledFg = QStringLiteral("#a3a3a3");

const QString kDel = QStringLiteral("Del");
const QString kDot = QStringLiteral(".");
const QString kDarkOrange = QStringLiteral("darkorange");

bool isOneOf(const QString &s, std::initializer_list<const char *> texts)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const char *t) { return s == QLatin1String(t); });
}

// Qt reads "&" in a button text as a mnemonic marker.
QString buttonText(const QString &chr)
{
    QString t = chr;
    t.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return t;
}

} // namespace

QGridLayout *keyboard_gridOf(QWidget *w)
{
    if (!w)
        throw std::logic_error("keyboard: no parent widget");
    return tk::gridOf(w);
}

// ---------------------------------------------------------------------------------------------
// keyboard_Key

keyboard_Key::keyboard_Key(QWidget *parentFrame, int rowPos, int colPos,
                           const keyboard_KeyDict &keyDict, const QString &chr, TkVarPtr updVar_,
                           QLineEdit *keyboardEntry_)
    : updVar(std::move(updVar_)),
      bg(QString::fromLatin1(keyDict.bg)),
      fg(QString::fromLatin1(keyDict.fg)),
      activeBg(QString::fromLatin1(keyDict.activeBg)),
      activeFg(QString::fromLatin1(keyDict.activeFg)),
      char_(chr),
      width(keyDict.width),
      height(keyDict.height),
      padx(keyDict.padx),
      pady(keyDict.pady),
      rowspan(keyDict.rowspan),
      colspan(keyDict.colspan),
      keyboardEntry(keyboardEntry_)
{
    QGridLayout *grid = keyboard_gridOf(parentFrame);

    auto *button = new QPushButton(buttonText(char_), parentFrame);
    key = button;
    // A key must not take the focus from the line being edited.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    button->setFont(QFont(kKeyFontFamily, kKeyFontPoints));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    applyStyle();

    const QFontMetrics fm(button->font());
    const int border = 2, innerPadX = 6, innerPadY = 3;
    button->setMinimumSize(fm.horizontalAdvance(QLatin1Char('0')) * width + 2 * (border + innerPadX + padx),
                           fm.lineSpacing() * height + 2 * (border + innerPadY + pady));

    command = [this] { keyAction(); };
    clickConn_ = QObject::connect(button, &QPushButton::clicked, button, [this] {
        // A command may replace itself or close the keyboard: run a copy.
        const std::function<void()> cmd = command;
        if (cmd)
            runGuarded("keyboard key", cmd);
    });

    grid->addWidget(button, rowPos, colPos, rowspan, colspan);
}

keyboard_Key::~keyboard_Key()
{
    QObject::disconnect(clickConn_);
}

void keyboard_Key::applyStyle()
{
    if (!key)
        return;
    // The margin stands for the grid space around the key, so the button itself stays the
    // grid item.
    key->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: %1; color: %2; border: 2px outset %1; margin: %5px %6px; }"
        "QPushButton:pressed { background-color: %3; color: %4; border-style: inset; }"
        "QPushButton:disabled { color: %7; }")
                           .arg(tkCssColor(bg), tkCssColor(fg), tkCssColor(activeBg), tkCssColor(activeFg))
                           .arg(pady)
                           .arg(padx)
                           .arg(kDisabledFg));
}

void keyboard_Key::setChar(const QString &text)
{
    char_ = text;
    if (key)
        key->setText(buttonText(text));
}

void keyboard_Key::setForeground(const QString &tkColourName)
{
    fg = tkColourName;
    applyStyle();
}

void keyboard_Key::setColors(const QString &bg_, const QString &fg_, const QString &activeBg_,
                             const QString &activeFg_)
{
    bg = bg_;
    fg = fg_;
    activeBg = activeBg_;
    activeFg = activeFg_;
    applyStyle();
}

void keyboard_Key::keyAction()
{
    typeChar(true);
}

void keyboard_Key::keyActionNoDotCtrl()
{
    typeChar(false);
}

// What a press does, by the key's text (exact match; "del" is typed like any other text):
//   "Del"/"DEL"      the last character goes; an empty text stays empty
//   "."              appended when the text holds no "." yet (single-point rule)
//   "Space"/"SPACE"  one blank appended
//   "Esc"/"ESC"/"Ok"/"OK"/"SHIFT"/"Shift"   nothing: the owner gives these their meaning
//   anything else    appended
// With an entry link, every change moves the entry's insertion cursor to the end.
void keyboard_Key::typeChar(bool singlePoint)
{
    if (!updVar)
        return;
    const QString chr = char_;
    QString text = updVar->get();

    if (isOneOf(chr, {"Esc", "ESC", "Ok", "OK", "SHIFT", "Shift"}))
        return;
    if (isOneOf(chr, {"Del", "DEL"})) {
        if (text.isEmpty())
            return;
        text.chop(1);
    } else if (singlePoint && chr == kDot) {
        if (text.contains(QLatin1Char('.')))
            return;
        text += chr;
    } else if (isOneOf(chr, {"Space", "SPACE"})) {
        text += QLatin1Char(' ');
    } else {
        text += chr;
    }

    updVar->set(text);
    if (keyboardEntry && !text.isEmpty())
        keyboardEntry->setCursorPosition(static_cast<int>(keyboardEntry->text().size()));
}

// ---------------------------------------------------------------------------------------------
// keyboard_KeyBoard

namespace {

// Empties the value on a click into the entry line, before the line handles the click itself.
class EntryClickFilter : public QObject {
public:
    EntryClickFilter(QLineEdit *entry, keyboard_KeyBoard *kb) : QObject(entry), kb_(kb) {}

    bool eventFilter(QObject *, QEvent *ev) override
    {
        runGuarded("keyboard entry click", [&] {
            if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick) {
                if (static_cast<QMouseEvent *>(ev)->button() == Qt::LeftButton && kb_)
                    kb_->delEntryValOnclik();
            }
        });
        return false;
    }

    keyboard_KeyBoard *kb_;
};

} // namespace

keyboard_KeyBoard::keyboard_KeyBoard(QWidget *parentFrame, int keyboardType_,
                                     const QString &valueType_, TkVarPtr updVar_)
    : keyboardType(keyboardType_), valueType(valueType_), updVar(std::move(updVar_))
{
    if (keyboardType == keyboard_NUMPAD || keyboardType == keyboard_NUMPAD_MULTIPOINT) {
        numpadKeys.resize(4);
        buildEntry(parentFrame, kNumpadEntryChars);
        buildNumpad(parentFrame);
    } else if (keyboardType == keyboard_QWERTY) {
        rows.resize(5);
        buildEntry(parentFrame, kQwertyEntryChars);
        buildQwerty(parentFrame);
    }
}

keyboard_KeyBoard::~keyboard_KeyBoard()
{
    // The entry line may outlive the keyboard; its filter must not call back into it.
    if (auto *f = static_cast<EntryClickFilter *>(watcher_.data()))
        f->kb_ = nullptr;
}

void keyboard_KeyBoard::buildEntry(QWidget *parentFrame, int widthChars)
{
    QGridLayout *parentGrid = keyboard_gridOf(parentFrame);
    auto *frame = new QWidget(parentFrame);
    updVarFrame = frame;
    parentGrid->addWidget(frame, 0, 0);

    QGridLayout *grid = keyboard_gridOf(frame);
    // The entry is the frame's only item: the margins are its 2-pixel grid padding.
    grid->setContentsMargins(2, 2, 2, 2);

    auto *line = new QLineEdit(frame);
    entry = line;
    line->setAlignment(Qt::AlignCenter);
    line->setFont(QFont(kKeyFontFamily, kEntryFontPoints));
    const QFontMetrics fm(line->font());
    line->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * widthChars + 8);
    line->setText(updVar ? updVar->get() : QString());
    grid->addWidget(line, 0, 0);

    if (updVar) {
        // The value lives in the variable; the line follows it and keeps its cursor where it
        // was (clamped), so keys without an entry link leave the cursor alone.
        QObject::connect(updVar.get(), &TkVar::changed, line, [line](const QString &text) {
            if (line->text() == text)
                return;
            const int pos = line->cursorPosition();
            line->setText(text);
            line->setCursorPosition(std::min(pos, static_cast<int>(text.size())));
        });
        QObject::connect(line, &QLineEdit::textEdited, line,
                         [var = updVar](const QString &text) { var->set(text); });
    }

    auto *filter = new EntryClickFilter(line, this);
    line->installEventFilter(filter);
    watcher_ = filter;
}

void keyboard_KeyBoard::buildNumpad(QWidget *parentFrame)
{
    QGridLayout *parentGrid = keyboard_gridOf(parentFrame);
    auto *frame = new QWidget(parentFrame);
    numpadFrame = frame;
    parentGrid->addWidget(frame, 1, 0);

    static const std::array<std::array<const char *, 3>, 4> keyChars{{
        {"7", "8", "9"},
        {"4", "5", "6"},
        {"1", "2", "3"},
        {"0", ".", "Del"},
    }};

    for (int r = 0; r < static_cast<int>(keyChars.size()); ++r) {
        for (int c = 0; c < static_cast<int>(keyChars[r].size()); ++c) {
            const QString chr = QString::fromLatin1(keyChars[r][c]);
            auto k = std::make_unique<keyboard_Key>(frame, r, c, keyDict, chr, updVar, entry.data());
            keyboard_Key *kp = k.get();
            if (keyboardType == keyboard_NUMPAD_MULTIPOINT)
                kp->command = [kp] { kp->keyActionNoDotCtrl(); };
            if (valueType == QLatin1String("Int") && chr == kDot)
                kp->key->setEnabled(false);
            if (chr == kDel)
                kp->setForeground(kDarkOrange);
            numpadKeys[r].push_back(std::move(k));
        }
    }

    // Column 3 stays empty; Qt, like Tk, gives an empty column no width.
    const int specialCol = static_cast<int>(keyChars[0].size()) + 1;
    auto esc = std::make_unique<keyboard_Key>(frame, 0, specialCol, specialKeyDict,
                                              QStringLiteral("Esc"), updVar);
    esc->setForeground(QString::fromLatin1(mervantRed));
    specialNumpadKeys.push_back(std::move(esc));
    auto ok = std::make_unique<keyboard_Key>(frame, 2, specialCol, specialKeyDict,
                                             QStringLiteral("Ok"), updVar);
    ok->setForeground(QString::fromLatin1(mervantDarkGreen));
    specialNumpadKeys.push_back(std::move(ok));
}

void keyboard_KeyBoard::buildQwerty(QWidget *parentFrame)
{
    QGridLayout *parentGrid = keyboard_gridOf(parentFrame);
    auto *frame = new QWidget(parentFrame);
    keyboardFrame = frame;
    parentGrid->addWidget(frame, 1, 0);

    static const std::array<std::array<const char *, 17>, 4> keyChars{{
        {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "!", "|", "\\", "\"", "$", "%", "&"},
        {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "/", "(", ")", "?", "'", "[", "]"},
        {"SHIFT", "a", "s", "d", "f", "g", "h", "j", "k", "l", "@", ";", ",", ":", ".", "_", "*"},
        {"<", ">", "z", "x", "c", "v", "b", "n", "m", "#", "+", "-", "/", "^", "=", "{", "}"},
    }};

    int r = 0;
    for (; r < static_cast<int>(rows.size()) - 1; ++r) {
        for (int c = 0; c < static_cast<int>(keyChars[r].size()); ++c) {
            const QString chr = QString::fromLatin1(keyChars[r][c]);
            auto k = std::make_unique<keyboard_Key>(frame, r, c, keyDict, chr, updVar, entry.data());
            if (isOneOf(chr, {"SHIFT", "Shift"}))
                k->setForeground(kDarkOrange);
            rows[r].push_back(std::move(k));
        }
    }

    // DEL, SPACE, OK, ESC side by side, each starting where the previous one's span ends.
    static const std::array<const char *, 4> specialChars{"DEL", "SPACE", "ESC", "OK"};
    const struct {
        const keyboard_KeyDict *dict;
        const char *chr;
    } specials[] = {
        {&delKeyDict, specialChars[0]},
        {&spaceKeyDict, specialChars[1]},
        {&okKeyDict, specialChars[3]},
        {&escKeyDict, specialChars[2]},
    };
    int col = 0;
    KeyRow &special = rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
    for (const auto &s : specials) {
        special.push_back(std::make_unique<keyboard_Key>(frame, r, col, *s.dict,
                                                         QString::fromLatin1(s.chr), updVar));
        col += s.dict->colspan;
    }
}

void keyboard_KeyBoard::delEntryValOnclik()
{
    if (updVar)
        updVar->set(QString());
    else if (entry)
        entry->clear();
}
