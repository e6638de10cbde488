#include "widgets/VGui.h"
#include "core/Guarded.h"

#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/NumberText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

namespace {

const QString kEntry = QStringLiteral("Entry");
const QString kSelectH = QStringLiteral("SelectH");
const QString kInt = QStringLiteral("Int");
const QString kFloat = QStringLiteral("Float");
const QString kValues = QStringLiteral("Values");
const QString kText = QStringLiteral("Text");
using tk::kNsew;

// ---- numbers as the field compares and writes them ------------------------------------------
// A value is a whole number of any size (typed by the user) or a double; Python-like
// arithmetic keeps whole + whole whole and turns anything else into a double.

using numtext::WholeNumber;

int compareMagnitude(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string addMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size())
            d += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            d += b[b.size() - 1 - i] - '0';
        out.push_back(char('0' + d % 10));
        carry = d / 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// a >= b
std::string subMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size())
            d -= b[b.size() - 1 - i] - '0';
        borrow = d < 0;
        out.push_back(char('0' + (d + 10) % 10));
    }
    while (out.size() > 1 && out.back() == '0')
        out.pop_back();
    std::reverse(out.begin(), out.end());
    return out;
}

WholeNumber addWhole(const WholeNumber &x, const WholeNumber &y)
{
    WholeNumber r;
    if (x.negative == y.negative) {
        r.digits = addMagnitude(x.digits, y.digits);
        r.negative = x.negative;
    } else {
        const int c = compareMagnitude(x.digits, y.digits);
        if (c == 0)
            return WholeNumber{};
        r.digits = c > 0 ? subMagnitude(x.digits, y.digits) : subMagnitude(y.digits, x.digits);
        r.negative = c > 0 ? x.negative : y.negative;
    }
    if (r.digits == "0")
        r.negative = false;
    return r;
}

struct Num {
    bool whole = true;
    WholeNumber w;
    double d = 0.0;

    static Num ofWhole(WholeNumber v)
    {
        Num n;
        n.w = std::move(v);
        return n;
    }
    static Num ofReal(double v)
    {
        Num n;
        n.whole = false;
        n.d = v;
        return n;
    }
    static Num of(const ParamValue &p)
    {
        if (auto i = p.intValue())
            return ofWhole(WholeNumber::fromInt64(*i));
        if (auto r = p.realValue())
            return ofReal(*r);
        const std::string text = p.textValue()->toStdString();
        if (auto w = numtext::parseWhole(text))
            return ofWhole(*w);
        if (auto r = numtext::parseReal(text))
            return ofReal(*r);
        throw vgui_LimitError("a limit of the field is not a number");
    }

    double toDouble() const { return whole ? w.toDouble() : d; }
    QString text() const
    {
        return QString::fromStdString(whole ? w.text() : numtext::formatDouble(d));
    }
    Num negated() const
    {
        if (!whole)
            return ofReal(-d);
        Num n = *this;
        n.w.negative = !n.w.negative && n.w.digits != "0";
        return n;
    }
};

// -1, 0, 1; 2 when unordered (a NaN on either side).
int compare(const Num &a, const Num &b)
{
    if (a.whole && b.whole)
        return a.w.compare(b.w);
    if (a.whole)
        return a.w.compare(b.d);
    if (b.whole) {
        const int c = b.w.compare(a.d);
        return c == 2 ? 2 : -c;
    }
    if (a.d < b.d)
        return -1;
    if (a.d > b.d)
        return 1;
    return a.d == b.d ? 0 : 2;
}

bool lt(const Num &a, const Num &b) { return compare(a, b) == -1; }
bool gt(const Num &a, const Num &b) { return compare(a, b) == 1; }
bool le(const Num &a, const Num &b) { const int c = compare(a, b); return c == -1 || c == 0; }
bool ge(const Num &a, const Num &b) { const int c = compare(a, b); return c == 1 || c == 0; }

Num add(const Num &a, const Num &b)
{
    if (a.whole && b.whole)
        return Num::ofWhole(addWhole(a.w, b.w));
    return Num::ofReal(a.toDouble() + b.toDouble());
}

const Num &zero()
{
    static const Num z = Num::ofWhole(WholeNumber{});
    return z;
}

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

// A form builds dozens of fields with the same four images: each file is read once and shared.
QPixmap readImage(const QString &path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    QPixmap pix;
    if (QPixmapCache::find(key, &pix))
        return pix;
    pix.load(path);
    if (!pix.isNull())
        QPixmapCache::insert(key, pix);
    if (pix.isNull())
        throw std::runtime_error("couldn't open \"" + path.toStdString() +
                                 "\": no such file or directory");
    return pix;
}

// Runs fn on the GUI thread; from a worker it waits there, and an error fn raises reaches the
// worker as it would reach a GUI-thread caller.
template <class F>
void runOnGuiThread(F &&fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    const bool ran = guibridge::invoke([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    if (!ran)
        std::cerr << "Tessel: field not evaluated, the window system is shutting down" << std::endl;
}

// The keyboard pop-up: its close box runs the field's Esc instead of closing at once.
class KeyboardPopup : public QWidget {
public:
    KeyboardPopup() : QWidget(nullptr, Qt::Window) {}
    std::function<void()> onCloseRequest;
    bool closing = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (closing || !onCloseRequest) {
            event->accept();
            return;
        }
        event->ignore();
        const auto handler = onCloseRequest;
        runGuarded("closing the keyboard", handler);
    }
};

} // namespace

// ---- construction ---------------------------------------------------------------------------

vgui_GuiElement::vgui_GuiElement(QWidget *parentFrame_, int row, int col, const ParamDesc &d,
                                 QWidget *toplevelWdg)
{
    topLevel = toplevelWdg;
    parentFrame = parentFrame_;
    rowPos = row;
    colPos = col;

    wdgName = d.wdgName.value_or(QString());
    labelTxt = d.labelTxt.value_or(QString());
    withLabel = d.withLabel.value_or(false);
    onlyLabel = d.onlyLabel.value_or(false);
    bgLabel = d.bgLabel.value_or(QStringLiteral("white"));
    fgLabel = d.fgLabel.value_or(QStringLiteral("black"));
    fontLabel = d.fontLabel.value_or(QStringLiteral("Calibri 12"));
    labelWidth = d.labelWidth.value_or(15);
    labelRelief = d.labelRelief.value_or(QStringLiteral("solid"));
    labelAnchor = d.labelAnchor.value_or(QStringLiteral("w"));
    borderWidthLabel = d.borderWidthLabel.value_or(1);
    padXLabel = d.padXLabel.value_or(1);
    padYLabel = d.padYLabel.value_or(1);
    colSpanLabel = d.colSpanLabel.value_or(1);
    rowSpanLabel = d.rowSpanLabel.value_or(1);

    bgWdg = d.bgWdg.value_or(QStringLiteral("white"));
    fgWdg = d.fgWdg.value_or(QStringLiteral("black"));
    fontWdg = d.fontWdg.value_or(QStringLiteral("Calibri 12"));
    widthWdg = d.widthWdg.value_or(15);
    heightWdg = d.heightWdg.value_or(15);
    reliefWdg = d.reliefWdg.value_or(QStringLiteral("solid"));
    borderWidthWdg = d.borderWidthWdg.value_or(1);
    padXWdg = d.padXWdg.value_or(1);
    padYWdg = d.padYWdg.value_or(1);
    colSpanWdg = d.colSpanWdg.value_or(1);
    rowSpanWdg = d.rowSpanWdg.value_or(1);
    activeBgWdg = d.activeBgWdg.value_or(QStringLiteral("grey"));
    activeFgWdg = d.activeFgWdg.value_or(QStringLiteral("black"));
    disabledBg = d.disabledBg.value_or(QStringLiteral("lightgray"));
    imageWdg = d.imageWdg;
    txtWdg = d.txtWdg.value_or(QString());

    labelTxtVar = TkVar::newString(labelTxt);
    // Every field reads its own images, whatever its kind; the forms reuse keyboardImg.
    prevArrow = readImage(QStringLiteral("imgs/arrow_left_white_25x25.gif"));
    nextArrow = readImage(QStringLiteral("imgs/arrow_right_white_25x25.gif"));
    enterImg = readImage(QStringLiteral("imgs/enter_white_25x25.gif"));
    keyboardImg = readImage(QStringLiteral("imgs/keyboardicon39x25.gif"));

    btnsBg = d.btnsBg.value_or(bgLabel);
    btnsActBg = d.btnsActBg.value_or(activeBgWdg);
    btnsWidth = d.btnsWidths.value_or(20);
    btnsHeight = d.btnsHeight.value_or(18);
    btnEnterWidth = d.btnEnterWidth.value_or(34);
    withKeyboard = d.withKeyboard;
    withEnter = d.withEnter.value_or(false);

    if (d.wdgType && !onlyLabel)
        widgetType = *d.wdgType;

    default_ = d.default_.value_or(ParamValue(QString()));
    opts = d.opts ? d.opts : std::make_shared<QStringList>(defaultParamOpts());
    if (!onlyLabel) {
        if (!d.updateVar)
            throw std::runtime_error("parameter field \"" + wdgName.toStdString() +
                                     "\": the descriptor has no updateVar");
        updateVar = d.updateVar;
        // Building a field replaces whatever the shared variable held.
        updateVar->set(default_.text());
    }

    maxUpdateVar = d.maxUpdateVar;
    minUpdateVar = d.minUpdateVar;
    maxVal = d.maxVal;
    minVal = d.minVal;
    step = d.step.value_or(ParamValue(1));
    decVals = d.decVals.value_or(1);
    upperLimitStep = d.upperLimitStep.value_or(ParamValue(0));
    lowerLimitStep = d.lowerLimitStep.value_or(ParamValue(0));
    multiplier = d.multiplier.value_or(ParamValue(1));
    valChanged = false;
    currVal = ParamValue(0);
    afterEvalCB = d.afterEvalCB;
    NoDefaultCB = d.NoDefaultCB.value_or(0);

    if (withLabel || onlyLabel) {
        buildCaption();
        colPos += 1;   // whatever colSpanLabel is
    }
    if (onlyLabel)
        return;

    if (widgetType == kEntry || widgetType == kSelectH) {
        if (!d.wdgContent)
            throw std::runtime_error("parameter field \"" + wdgName.toStdString() +
                                     "\": the descriptor has no wdgContent");
        widgetContent = *d.wdgContent;
        if (widgetType == kEntry)
            buildEntry();
        else
            buildSelectH();
        currVal = ParamValue(updateVar->get());
    } else if (widgetType) {
        buildOtherKind(*widgetType);
    }
}

vgui_GuiElement::~vgui_GuiElement()
{
    // The field owns its widgets; the frame may already have taken them with it.
    delete popup.data();
    delete Label.data();
    delete btnKeyboard.data();
    delete btnEnter.data();
    if (container)
        delete container.data();
    else
        delete widget.data();
}

void vgui_GuiElement::buildCaption()
{
    auto *label = new TkLabel(parentFrame);
    Label = label;
    label->setFont(tk::font(fontLabel));
    label->setWidthChars(labelWidth);
    tk::configure(label, {{QStringLiteral("bg"), bgLabel},
                          {QStringLiteral("fg"), fgLabel},
                          {QStringLiteral("relief"), labelRelief},
                          {QStringLiteral("borderwidth"), borderWidthLabel},
                          {QStringLiteral("anchor"), labelAnchor}});
    label->setText(labelTxtVar->get());
    QObject::connect(labelTxtVar.get(), &TkVar::changed, label,
                     [label, var = labelTxtVar.get()] {
                         if (qobject_cast<QLabel *>(static_cast<QObject *>(label)))
                             label->setText(var->get());
                     });
    tk::grid(tk::gridOf(parentFrame), label, rowPos, colPos, rowSpanLabel, colSpanLabel, kNsew,
             padXLabel, padYLabel);
}

void vgui_GuiElement::styleValueWidget(QWidget *w)
{
    w->setFont(tk::font(fontWdg));
    tk::configure(w, {{QStringLiteral("bg"), bgWdg},
                      {QStringLiteral("fg"), fgWdg},
                      {QStringLiteral("disabledbackground"), disabledBg},
                      {QStringLiteral("relief"), reliefWdg},
                      {QStringLiteral("borderwidth"), borderWidthWdg}});
}

// The widget shows the variable. An entry keeps its cursor where it was when the text changes
// under it (the on-screen DEL and SPACE rely on that); typing writes the variable, and the echo
// that comes back finds the same text and changes nothing.
void vgui_GuiElement::followVar(QWidget *w)
{
    TkVar *var = updateVar.get();
    if (auto *entry = qobject_cast<QLineEdit *>(w)) {
        entry->setText(var->get());
        QObject::connect(var, &TkVar::changed, entry, [entry, var] {
            if (!qobject_cast<QLineEdit *>(static_cast<QObject *>(entry)))
                return;   // the entry is being destroyed
            const QString text = var->get();
            if (entry->text() == text)
                return;
            const int cursor = entry->cursorPosition();
            entry->setText(text);
            entry->setCursorPosition(std::min<int>(cursor, text.size()));
        });
        QObject::connect(entry, &QLineEdit::textEdited, var,
                         [var](const QString &text) { var->set(text); });
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(var->get());
        QObject::connect(var, &TkVar::changed, label, [label, var] {
            if (qobject_cast<QLabel *>(static_cast<QObject *>(label)))
                label->setText(var->get());
        });
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const auto show = [combo, var] {
            if (!qobject_cast<QComboBox *>(static_cast<QObject *>(combo)))
                return;
            const QString text = var->get();
            const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            combo->setCurrentIndex(index);
            if (index < 0)
                combo->setPlaceholderText(text);   // a text outside the list still shows
        };
        show();
        QObject::connect(var, &TkVar::changed, combo, show);
        QObject::connect(combo, &QComboBox::textActivated, var,
                         [var](const QString &text) { var->set(text); });
    }
}

void vgui_GuiElement::bindValueWidget(QWidget *w, bool keyReleaseEvaluates)
{
    const auto onReturn = [this](const tk::Event &e) { entryEvalOnReturn(e); };
    tk::bind(w, QStringLiteral("<Return>"), onReturn);
    tk::bind(w, QStringLiteral("<KP_Enter>"), onReturn);
    tk::bind(w, QStringLiteral("<Enter>"), [this](const tk::Event &e) { getCurrVal(&e); });
    tk::bind(w, keyReleaseEvaluates ? QStringLiteral("<KeyRelease>") : QStringLiteral("<FocusOut>"),
             onReturn);
}

TkButton *vgui_GuiElement::makeFieldButton(QWidget *parent, const QPixmap &image, int width)
{
    auto *b = new TkButton(parent);
    b->setIcon(QIcon(image));
    b->setIconSize(QSize(std::min(image.width(), width), std::min(image.height(), btnsHeight)));
    b->setRequestedSize(width, btnsHeight);
    tk::configure(b, {{QStringLiteral("bg"), btnsBg},
                      {QStringLiteral("fg"), fgWdg},
                      {QStringLiteral("activebackground"), btnsActBg},
                      {QStringLiteral("activeforeground"), activeFgWdg},
                      {QStringLiteral("relief"), QStringLiteral("raised")},
                      {QStringLiteral("borderwidth"), borderWidthWdg}});
    return b;
}

void vgui_GuiElement::buildEntry()
{
    auto *entry = new TkEntry(parentFrame);
    widget = entry;
    if (!wdgName.isEmpty())
        entry->setObjectName(wdgName);
    entry->setAlignment(Qt::AlignCenter);
    entry->setWidthChars(widthWdg);
    styleValueWidget(entry);
    followVar(entry);
    bindValueWidget(entry, widgetContent == kText);
    tk::grid(tk::gridOf(parentFrame), entry, rowPos, colPos, rowSpanWdg, colSpanWdg, kNsew,
             padXWdg, padYWdg);
    colPos += colSpanWdg;
    buildKeyboardAndEnter(true);
}

void vgui_GuiElement::buildSelectH()
{
    container = new QWidget(parentFrame);
    QGridLayout *inner = tk::gridOf(container);

    btnDec = makeFieldButton(container, prevArrow, btnsWidth);
    btnDec->setObjectName(wdgName + QStringLiteral("_btnDec"));
    if (NoDefaultCB == 0)
        btnDec->command = [this] { btnDecCb(); };
    tk::grid(inner, btnDec, 0, 0, rowSpanWdg, 1, kNsew, padXWdg, padYWdg);

    if (widgetContent == kValues) {
        auto *label = new TkLabel(container);
        label->setAlignment(Qt::AlignCenter);
        label->setWidthChars(widthWdg);
        widget = label;
    } else {
        auto *entry = new TkEntry(container);
        if (!wdgName.isEmpty())
            entry->setObjectName(wdgName);
        entry->setAlignment(Qt::AlignCenter);
        entry->setWidthChars(widthWdg);
        widget = entry;
    }
    styleValueWidget(widget);
    followVar(widget);
    bindValueWidget(widget, false);
    tk::grid(inner, widget, 0, 1, rowSpanWdg, colSpanWdg, kNsew, padXWdg, padYWdg);

    btnInc = makeFieldButton(container, nextArrow, btnsWidth);
    btnInc->setObjectName(wdgName + QStringLiteral("_btnInc"));
    if (NoDefaultCB == 0)
        btnInc->command = [this] { btnIncCb(); };
    tk::grid(inner, btnInc, 0, 2, rowSpanWdg, 1, kNsew, padXWdg, padYWdg);

    tk::grid(tk::gridOf(parentFrame), container, rowPos, colPos);
    colPos += 1;
    buildKeyboardAndEnter(false);
}

void vgui_GuiElement::buildKeyboardAndEnter(bool enterAfterGap)
{
    QGridLayout *g = tk::gridOf(parentFrame);
    if (withKeyboard) {
        btnKeyboard = makeFieldButton(parentFrame, keyboardImg, btnEnterWidth);
        btnKeyboard->command = [this] { openWidgetKeyboard(); };
        if (*withKeyboard == keyboard_DISABLED)
            tk::configure(btnKeyboard, {{QStringLiteral("state"), tk::kDisabled},
                                        {QStringLiteral("bg"), QStringLiteral("grey")}});
        tk::grid(g, btnKeyboard, rowPos, colPos, 1, 1, QString(), padXWdg, padYWdg);
    }
    colPos += 1;   // the keyboard column is reserved even without a keyboard
    if (withEnter) {
        btnEnter = makeFieldButton(parentFrame, enterImg, btnEnterWidth);
        btnEnter->command = [this] { entryEval(); };
        tk::grid(g, btnEnter, rowPos, enterAfterGap ? colPos + 1 : colPos, rowSpanWdg, 2, kNsew,
                 padXWdg, padYWdg);
    }
}

void vgui_GuiElement::buildOtherKind(const QString &kind)
{
    QWidget *w = nullptr;
    QString sticky = kNsew;
    if (kind == QLatin1String("DropDown")) {
        auto *combo = new QComboBox(parentFrame);
        combo->setEditable(false);
        combo->setFont(tk::font(fontWdg));
        combo->addItems(*opts);
        w = combo;
        followVar(combo);
    } else if (kind == kText) {
        auto *text = new QPlainTextEdit(parentFrame);
        text->setWordWrapMode(QTextOption::WrapAnywhere);
        text->insertPlainText(default_.text());
        text->setFont(tk::font(fontWdg));
        const QFontMetrics fm(text->font());
        text->setMinimumSize(tk::charsWidth(text->font(), widthWdg) + 4,
                             fm.lineSpacing() * heightWdg + 4);
        w = text;
    } else if (kind == QLatin1String("Fixed")) {
        auto *label = new TkLabel(parentFrame);
        label->setFont(tk::font(fontWdg));
        label->setWidthChars(widthWdg);
        tk::configure(label, {{QStringLiteral("bg"), bgWdg},
                              {QStringLiteral("fg"), fgWdg},
                              {QStringLiteral("relief"), reliefWdg},
                              {QStringLiteral("borderwidth"), borderWidthWdg},
                              {QStringLiteral("anchor"), labelAnchor}});
        w = label;
        followVar(label);
    } else if (kind == QLatin1String("Button")) {
        auto *button = new TkButton(parentFrame);
        button->setFont(tk::font(fontWdg));
        if (imageWdg && !imageWdg->isNull()) {
            button->setIcon(QIcon(*imageWdg));
            button->setIconSize(imageWdg->size());
            button->setRequestedSize(widthWdg, heightWdg);
        } else {
            const QFontMetrics fm(button->font());
            button->setRequestedSize(tk::charsWidth(button->font(), widthWdg),
                                     fm.lineSpacing() * heightWdg);
        }
        button->setText(txtWdg);
        tk::configure(button, {{QStringLiteral("bg"), bgWdg},
                               {QStringLiteral("fg"), fgWdg},
                               {QStringLiteral("activebackground"), activeBgWdg},
                               {QStringLiteral("activeforeground"), activeFgWdg},
                               {QStringLiteral("relief"), QStringLiteral("raised")},
                               {QStringLiteral("borderwidth"), borderWidthWdg}});
        w = button;
        sticky.clear();
    } else {
        return;   // an unknown kind builds no value widget
    }
    widget = w;
    tk::grid(tk::gridOf(parentFrame), w, rowPos, colPos, rowSpanWdg, colSpanWdg, sticky, padXWdg,
             padYWdg);
}

// ---- change tracking ------------------------------------------------------------------------

bool vgui_GuiElement::getValChanged()
{
    valChanged = updateVar && currVal.text() != updateVar->get();
    return valChanged;
}

void vgui_GuiElement::setValChanged()
{
    valChanged = true;
}

void vgui_GuiElement::resetValChanged()
{
    // The download calls this from its worker; the field's state belongs to the GUI thread.
    runOnGuiThread([this] {
        valChanged = false;
        if (updateVar)
            currVal = ParamValue(updateVar->get());
    });
}

void vgui_GuiElement::getCurrVal(const tk::Event *)
{
    if (updateVar)
        currVal = ParamValue(updateVar->get());
}

// ---- validation -----------------------------------------------------------------------------

int vgui_GuiElement::decimals() const
{
    return decVals == 1 ? 1 : (decVals == 2 ? 2 : 3);
}

bool vgui_GuiElement::validateNumStr() const
{
    if (!updateVar)
        return false;
    const QString text = updateVar->get();
    const QString content = widgetContent.value_or(QString());
    if ((content == kInt || content == kFloat) && text.isEmpty())
        return false;
    if (content == kInt)
        return numtext::parseWhole(text.toStdString()).has_value();
    return numtext::parseReal(text.toStdString()).has_value();
}

namespace {

// A limit of the field: the linked field's value plus the offset (a linked limit wins), or the
// fixed limit, or none.
std::optional<Num> effectiveLimit(const TkVarPtr &linked, const ParamValue &offset,
                                  const std::optional<ParamValue> &fixed, bool intContent,
                                  int decimals)
{
    if (linked) {
        const std::string text = linked->get().toStdString();
        if (intContent) {
            const auto w = numtext::parseWhole(text);
            if (!w)
                throw vgui_LimitError("linked limit \"" + text + "\" is not a whole number");
            return add(Num::ofWhole(*w), Num::of(offset));
        }
        const auto r = numtext::parseReal(text);
        if (!r)
            throw vgui_LimitError("linked limit \"" + text + "\" is not a number");
        return Num::ofReal(numtext::roundToDecimals(*r + Num::of(offset).toDouble(), decimals));
    }
    if (fixed)
        return Num::of(*fixed);
    return std::nullopt;
}

} // namespace

void vgui_GuiElement::entryEval()
{
    runOnGuiThread([this] { evalOnGuiThread(); });
}

void vgui_GuiElement::evalOnGuiThread()
{
    // A focus-out that arrives while this evaluation's own error box is open must not run
    // the evaluation a second time (a second box, a second correction).
    if (evaluating_ || !updateVar)
        return;
    evaluating_ = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{evaluating_};

    getValChanged();
    const QString content = widgetContent.value_or(QString());
    const bool isInt = content == kInt;
    const int n = decimals();
    const std::optional<Num> upper = effectiveLimit(maxUpdateVar, upperLimitStep, maxVal, isInt, n);
    const std::optional<Num> lower = effectiveLimit(minUpdateVar, lowerLimitStep, minVal, isInt, n);

    if (content == kInt || content == kFloat) {
        if (!validateNumStr()) {
            const QString def = default_.text();
            updateVar->set(def);
            dialogs().showError(QStringLiteral("Error"),
                                QStringLiteral("Invalid value!\nResetting to default value: ") + def);
            return;
        }
        const std::string text = updateVar->get().toStdString();
        const Num v = isInt ? Num::ofWhole(*numtext::parseWhole(text))
                            : Num::ofReal(numtext::roundToDecimals(*numtext::parseReal(text), n));
        const auto write = [&](const Num &num, bool rounded) {
            if (rounded && !isInt)
                updateVar->set(QString::fromStdString(
                    numtext::formatDouble(numtext::roundToDecimals(num.toDouble(), n))));
            else
                updateVar->set(num.text());
        };
        if (lower && upper) {
            // A negative limit is never written: the value then stays as typed.
            if (le(*lower, v) && le(v, *upper))
                write(v, false);
            else if (lt(v, *lower) && ge(*lower, zero()))
                write(*lower, true);
            else if (gt(v, *upper) && ge(*upper, zero()))
                write(*upper, true);
        } else if (lower) {
            if (ge(v, *lower))
                write(v, false);
            else if (lt(v, *lower))
                write(*lower, false);
        } else if (upper) {
            if (ge(v, *upper))
                write(*upper, false);
            else if (lt(v, *upper))
                write(v, false);
        } else {
            write(v, false);
        }
    } else if (content == kValues) {
        if (!opts->contains(updateVar->get()))
            updateVar->set(default_.text());
    } else if (content == kText) {
        if (!upper)
            return;
        const QList<uint> chars = updateVar->get().toUcs4();
        // Compare as numbers first: a limit may be huge, infinite or not a number, and only a
        // limit the length really exceeds may be turned into a character count.
        const Num length = Num::ofWhole(WholeNumber::fromInt64(chars.size()));
        if (gt(length, *upper)) {
            const double whole = std::trunc(upper->toDouble());
            const qsizetype limit = whole > 0 ? qsizetype(whole) : 0;
            dialogs().showError(QStringLiteral("Error"), QStringLiteral("Too Many Characters Inserted!"));
            // Cut what the field holds once the box is closed.
            const QList<uint> now = updateVar->get().toUcs4();
            updateVar->set(QString::fromUcs4(reinterpret_cast<const char32_t *>(now.constData()),
                                             std::min(limit, now.size())));
        }
    }
}

void vgui_GuiElement::entryEvalOnReturn(const tk::Event &event)
{
    if (evaluating_)
        return;   // see evalOnGuiThread
    entryEval();
    if (afterEvalCB && *afterEvalCB)
        (*afterEvalCB)(event.event);
    if (!onlyLabel && event.keysym == QLatin1String("Return") && withLabel && Label)
        Label->setFocus(Qt::OtherFocusReason);
}

// ---- arrow buttons --------------------------------------------------------------------------

void vgui_GuiElement::btnDecCb()
{
    stepValue(false);
}

void vgui_GuiElement::btnIncCb()
{
    stepValue(true);
}

void vgui_GuiElement::stepValue(bool up)
{
    if (!updateVar)
        return;
    TkButton *pressed = up ? btnInc.data() : btnDec.data();
    const auto focusPressed = [pressed] {
        if (pressed)
            pressed->setFocus(Qt::OtherFocusReason);
    };
    const QString content = widgetContent.value_or(QString());

    if (content == kInt || content == kFloat) {
        setValChanged();
        const bool isInt = content == kInt;
        const int n = decimals();
        std::optional<Num> upper, lower;
        try {
            upper = effectiveLimit(maxUpdateVar, upperLimitStep, maxVal, isInt, n);
            lower = effectiveLimit(minUpdateVar, lowerLimitStep, minVal, isInt, n);
        } catch (const vgui_LimitError &) {
            return;   // a linked field that is not a number: the press does nothing
        }
        if (!validateNumStr()) {
            const QString def = default_.text();
            updateVar->set(def);
            dialogs().showError(QStringLiteral("Error"),
                                QStringLiteral("Invalid value!\nResetting to default value: ") + def);
            focusPressed();
            return;
        }
        const std::string text = updateVar->get().toStdString();
        const Num current = isInt ? Num::ofWhole(*numtext::parseWhole(text))
                                  : Num::ofReal(numtext::roundToDecimals(*numtext::parseReal(text), n));
        const Num delta = Num::of(step);
        const Num next = add(current, up ? delta : delta.negated());
        const auto show = [&](const Num &num) {
            if (isInt)
                updateVar->set(num.text());
            else
                updateVar->set(QString::fromStdString(
                    numtext::formatDouble(numtext::roundToDecimals(num.toDouble(), n))));
        };
        if (lower && upper) {
            if (le(*lower, next) && le(next, *upper))
                show(next);
            else if (lt(next, *lower))
                show(*lower);
            else if (gt(next, *upper))
                show(*upper);
        } else {
            show(next);
        }
        focusPressed();
    } else if (content == kValues) {
        const qsizetype pos = opts->indexOf(updateVar->get());
        if (pos < 0)
            return;
        if (!up && pos > 0)
            updateVar->set(opts->at(pos - 1));
        else if (up && pos < opts->size() - 1)
            updateVar->set(opts->at(pos + 1));
        focusPressed();
    } else {
        focusPressed();
    }
}

// ---- keyboard pop-up ------------------------------------------------------------------------

void vgui_GuiElement::destroyPopup()
{
    if (auto *p = dynamic_cast<KeyboardPopup *>(popup.data())) {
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
    auto *p = new KeyboardPopup;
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
        const int x = topLevel->x(), y = topLevel->y();
        const int w = topLevel->width(), h = topLevel->height();
        if (kind == keyboard_QWERTY)
            p->move(x + 20, y + 20);
        else
            p->move(x + w / 3 + 60, y + h / 3);
    }
    p->setWindowIcon(QIcon(QStringLiteral("imgs/favicon.ico")));
    p->show();
    p->activateWindow();
}

// ---- widget state ---------------------------------------------------------------------------
// Widgets a field does not have are skipped: a form that asks for them gets nothing done for
// them rather than a half-finished change.

void vgui_GuiElement::disableElementWidgets()
{
    if (onlyLabel)
        return;
    const QString &disabled = tk::kDisabled;
    if (widget)
        tk::configure(widget, QStringLiteral("state"), disabled);
    if (widgetType == kSelectH) {
        if (btnDec)
            tk::configure(btnDec, QStringLiteral("state"), disabled);
        if (btnInc)
            tk::configure(btnInc, QStringLiteral("state"), disabled);
    }
    if (withKeyboard && btnKeyboard)
        tk::configure(btnKeyboard, {{QStringLiteral("state"), disabled},
                                    {QStringLiteral("bg"), QStringLiteral("grey")}});
}

void vgui_GuiElement::enableElementWidgets()
{
    if (onlyLabel)
        return;
    const QString &normal = tk::kNormal;
    if (widget)
        tk::configure(widget, QStringLiteral("state"), normal);
    if (widgetType == kSelectH) {
        if (btnDec)
            tk::configure(btnDec, QStringLiteral("state"), normal);
        if (btnInc)
            tk::configure(btnInc, QStringLiteral("state"), normal);
    }
    if (withKeyboard && *withKeyboard != keyboard_DISABLED && btnKeyboard)
        tk::configure(btnKeyboard, {{QStringLiteral("state"), normal},
                                    {QStringLiteral("bg"), QString::fromLatin1(mervantBlue)}});
}

void vgui_GuiElement::forgetElementWidgets()
{
    if (Label)
        tk::gridForget(Label);
    if (onlyLabel)
        return;
    if (widget)
        tk::gridForget(widget);
    if (widgetType == kSelectH) {
        if (btnDec)
            tk::gridForget(btnDec);
        if (btnInc)
            tk::gridForget(btnInc);
    }
    if (withKeyboard && btnKeyboard)
        tk::gridForget(btnKeyboard);
}
