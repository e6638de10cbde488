/*
 * Builds one parameter field of a form, made of an optional caption, a value widget and optional
 * arrow, keyboard and enter buttons, and keeps it in step with a shared text variable. The
 * constructor resolves the descriptor's options first, since the build methods read them, and then
 * places the parts from left to right by advancing colPos. Typing writes the variable, and its
 * change signal updates the widget. Evaluation and the arrows hand the variable's text and a fresh
 * set of rules to the fieldrules functions, write the outcome back and show its error box if there
 * is one. currVal holds the text against which changes are detected.
 */
#include "widgets/VGui.h"

#include "core/CommonGui.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"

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

QPixmap readImage(const QString &path)
{
    // The absolute path is the key, so the same relative path read from another working directory
    // does not hit the wrong image.
    const QString key = QFileInfo(path).absoluteFilePath();
    QPixmap pix;
    if (QPixmapCache::find(key, &pix))
        return pix;
    pix.load(path);
    // Only a picture that loaded is cached; a failed read is tried again by the next field.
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
    // On the GUI thread itself, or with no application object, the function runs at once; waiting
    // for the GUI thread from within it would never end.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // Filled on the GUI thread and read here after the wait. The exception is carried across by
    // hand so that it does not escape into the event loop.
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
    // Reached when the call was not run at all. The worker gets a log line and no exception, so
    // callers cannot tell from the return that nothing was evaluated.
    if (!ran)
        std::cerr << "Tessel: field not evaluated, the window system is shutting down" << std::endl;
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

vgui_GuiElement::vgui_GuiElement(QWidget *parentFrame_, int row, int col, const ParamDesc &d,
                                 QWidget *toplevelWdg)
{
    topLevel = toplevelWdg;
    parentFrame = parentFrame_;
    rowPos = row;
    colPos = col;

    // Options the descriptor leaves out take the defaults given here. The members are plain values
    // afterwards, so the build methods need not test for absence.
    wdgName = d.wdgName.value_or(QString());
    labelTxt = d.labelTxt.value_or(QString());
    withLabel = d.withLabel.value_or(false);
    onlyLabel = d.onlyLabel.value_or(false);
    bgLabel = d.bgLabel.value_or(tkname::white);
    fgLabel = d.fgLabel.value_or(tkname::black);
    fontLabel = d.fontLabel.value_or(QStringLiteral("Calibri 12"));
    labelWidth = d.labelWidth.value_or(15);
    labelRelief = d.labelRelief.value_or(QStringLiteral("solid"));
    labelAnchor = d.labelAnchor.value_or(QStringLiteral("w"));
    borderWidthLabel = d.borderWidthLabel.value_or(1);
    padXLabel = d.padXLabel.value_or(1);
    padYLabel = d.padYLabel.value_or(1);
    colSpanLabel = d.colSpanLabel.value_or(1);
    rowSpanLabel = d.rowSpanLabel.value_or(1);

    bgWdg = d.bgWdg.value_or(tkname::white);
    fgWdg = d.fgWdg.value_or(tkname::black);
    fontWdg = d.fontWdg.value_or(QStringLiteral("Calibri 12"));
    widthWdg = d.widthWdg.value_or(15);
    heightWdg = d.heightWdg.value_or(15);
    reliefWdg = d.reliefWdg.value_or(QStringLiteral("solid"));
    borderWidthWdg = d.borderWidthWdg.value_or(1);
    padXWdg = d.padXWdg.value_or(1);
    padYWdg = d.padYWdg.value_or(1);
    colSpanWdg = d.colSpanWdg.value_or(1);
    rowSpanWdg = d.rowSpanWdg.value_or(1);
    activeBgWdg = d.activeBgWdg.value_or(tkname::grey);
    activeFgWdg = d.activeFgWdg.value_or(tkname::black);
    disabledBg = d.disabledBg.value_or(tkname::lightgray);
    imageWdg = d.imageWdg;
    txtWdg = d.txtWdg.value_or(QString());

    labelTxtVar = TkVar::newString(labelTxt);
    // Every field reads its own images, whatever its kind; the forms reuse keyboardImg.
    prevArrow = readImage(QStringLiteral("imgs/arrow_left_white_25x25.gif"));
    nextArrow = readImage(QStringLiteral("imgs/arrow_right_white_25x25.gif"));
    enterImg = readImage(QStringLiteral("imgs/enter_white_25x25.gif"));
    keyboardImg = readImage(QStringLiteral("imgs/keyboardicon39x25.gif"));

    // These fall back on values resolved above, so they must come after them. With neither btnsBg
    // nor bgLabel given, the buttons become white, as the caption does.
    btnsBg = d.btnsBg.value_or(bgLabel);
    btnsActBg = d.btnsActBg.value_or(activeBgWdg);
    btnsWidth = d.btnsWidths.value_or(20);
    btnsHeight = d.btnsHeight.value_or(18);
    btnEnterWidth = d.btnEnterWidth.value_or(34);
    withKeyboard = d.withKeyboard;
    withEnter = d.withEnter.value_or(false);

    // Stays empty for a caption-only field, which makes each later comparison with a kind false.
    if (d.wdgType && !onlyLabel)
        widgetType = *d.wdgType;

    default_ = d.default_.value_or(ParamValue(QString()));
    // A list from the descriptor is shared, not copied: stepValue and rules() see later changes to
    // it, while a drop-down is filled from it just once.
    opts = d.opts ? d.opts : std::make_shared<QStringList>(defaultParamOpts());
    // A caption-only field may come without a variable, and updateVar is then null. That is why
    // the methods below test it before use.
    if (!onlyLabel) {
        if (!d.updateVar)
            throw std::runtime_error("parameter field \"" + wdgName.toStdString() +
                                     "\": the descriptor has no updateVar");
        updateVar = d.updateVar;
        // Building a field replaces whatever the shared variable held.
        updateVar->set(default_.text());
    }

    // Linked limits: other fields' variables, either of which may be null. They are read when
    // rules() runs, not here.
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

    // The content decides how the text is judged and stepped, and both builders read it, so it is
    // required and set before they run.
    if (widgetType == kEntry || widgetType == kSelectH) {
        if (!d.wdgContent)
            throw std::runtime_error("parameter field \"" + wdgName.toStdString() +
                                     "\": the descriptor has no wdgContent");
        widgetContent = *d.wdgContent;
        if (widgetType == kEntry)
            buildEntry();
        else
            buildSelectH();
        // Taken once the widget exists, so that a fresh entry or arrow field counts as unchanged.
        currVal = ParamValue(updateVar->get());
    } else if (widgetType) {
        buildOtherKind(*widgetType);
    }
}

// Deleting the widgets here, while the members still exist, also ends the bindings and commands
// that captured this field. The guarded pointers are null for widgets already gone, and deleting
// null does nothing.
vgui_GuiElement::~vgui_GuiElement()
{
    // The field owns its widgets; the frame may already have taken them with it.
    delete popup.data();
    delete Label.data();
    delete btnKeyboard.data();
    delete btnEnter.data();
    // The container of an arrow field is the parent of its value widget and both arrows and takes
    // them along, so the value widget is deleted directly only when there is no container.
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
    // The label is the context of the connection, so the connection ends with it, and a variable
    // that outlives the field does not call into a dead label.
    QObject::connect(labelTxtVar.get(), &TkVar::changed, label,
                     [label, var = labelTxtVar.get()] {
                         // Qt cuts connections only in the QObject destructor, when the QLabel
                         // part is already gone. The cast fails at that stage and the text is left
                         // alone.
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
    // The signal handlers below keep this raw pointer. They are safe to do so because the variable
    // is itself the sender or the receiver, and its connections end with it.
    TkVar *var = updateVar.get();
    if (auto *entry = qobject_cast<QLineEdit *>(w)) {
        entry->setText(var->get());
        QObject::connect(var, &TkVar::changed, entry, [entry, var] {
            if (!qobject_cast<QLineEdit *>(static_cast<QObject *>(entry)))
                return;   // the entry is being destroyed
            const QString text = var->get();
            if (entry->text() == text)
                return;
            // setText moves the cursor to the end, so the position is saved and put back, limited
            // to the new length: cursor 5 in a text cut to "12" becomes 2.
            const int cursor = entry->cursorPosition();
            entry->setText(text);
            entry->setCursorPosition(std::min<int>(cursor, text.size()));
        });
        // textEdited is raised by the user's typing and not by setText, so the update above does
        // not write back to the variable.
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
            // Gives -1 for a text that is not in the list. The box then has no current item, which
            // is the state in which Qt shows the placeholder text.
            const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            combo->setCurrentIndex(index);
            if (index < 0)
                combo->setPlaceholderText(text);   // a text outside the list still shows
        };
        show();
        QObject::connect(var, &TkVar::changed, combo, show);
        // Raised by the user's choice alone; setCurrentIndex above does not trigger it, so the two
        // directions do not loop.
        QObject::connect(combo, &QComboBox::textActivated, var,
                         [var](const QString &text) { var->set(text); });
    }
}

void vgui_GuiElement::bindValueWidget(QWidget *w, bool keyReleaseEvaluates)
{
    const auto onReturn = [this](const tk::Event &e) { entryEvalOnReturn(e); };
    tk::bind(w, QStringLiteral("<Return>"), onReturn);
    tk::bind(w, QStringLiteral("<KP_Enter>"), onReturn);
    // "<Enter>" is the pointer coming over the widget, not a key. It records the present text as
    // the one getValChanged compares with.
    tk::bind(w, QStringLiteral("<Enter>"), [this](const tk::Event &e) { getCurrVal(&e); });
    // Exactly one of the two is bound: a free text is evaluated after each key, other contents
    // when the entry loses the focus, so that a half-typed number is not corrected under the
    // user's hands.
    tk::bind(w, keyReleaseEvaluates ? QStringLiteral("<KeyRelease>") : QStringLiteral("<FocusOut>"),
             onReturn);
}

TkButton *vgui_GuiElement::makeFieldButton(QWidget *parent, const QPixmap &image, int width)
{
    auto *b = new TkButton(parent);
    b->setIcon(QIcon(image));
    // The icon is limited to the button's box: a 25x25 image in a button of 20 by 18 gets an icon
    // size of 20x18.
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
    // Moves past all columns the entry covers, so the keyboard button lands beside it even when
    // the entry spans several.
    colPos += colSpanWdg;
    buildKeyboardAndEnter(true);
}

void vgui_GuiElement::buildSelectH()
{
    // The arrows and the value sit in a grid of their own, so the whole group takes a single cell
    // of the form and colPos advances by one.
    container = new QWidget(parentFrame);
    QGridLayout *inner = tk::gridOf(container);

    btnDec = makeFieldButton(container, prevArrow, btnsWidth);
    btnDec->setObjectName(wdgName + QStringLiteral("_btnDec"));
    // With NoDefaultCB set, the arrows are built without a command, and a press changes nothing
    // until one is assigned to them.
    if (NoDefaultCB == 0)
        btnDec->command = [this] { btnDecCb(); };
    tk::grid(inner, btnDec, 0, 0, rowSpanWdg, 1, kNsew, padXWdg, padYWdg);

    // A value chosen from a list is shown in a label, so it cannot be typed and changes through
    // the arrows or the variable.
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
        // A keyboard button marked as disabled is still built and placed, greyed out, and
        // enableElementWidgets leaves it that way.
        if (*withKeyboard == keyboard_DISABLED)
            tk::configure(btnKeyboard, {{QStringLiteral("state"), tk::kDisabled},
                                        {QStringLiteral("bg"), tkname::grey}});
        tk::grid(g, btnKeyboard, rowPos, colPos, 1, 1, QString(), padXWdg, padYWdg);
    }
    colPos += 1;   // the keyboard column is reserved even without a keyboard
    if (withEnter) {
        btnEnter = makeFieldButton(parentFrame, enterImg, btnEnterWidth);
        btnEnter->command = [this] { entryEval(); };
        // The gap puts the enter button one column further right after an entry. For a field of
        // span 1 in column 1, the keyboard goes to column 2; the enter button then covers columns
        // 4 and 5 after an entry, but 3 and 4 after an arrow group.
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
        // Filled before followVar, which looks up the variable's text in the list at once.
        combo->addItems(*opts);
        w = combo;
        followVar(combo);
    } else if (kind == kText) {
        // This kind is not tied to updateVar: it takes the default text once, and later edits stay
        // in the text box.
        auto *text = new QPlainTextEdit(parentFrame);
        text->setWordWrapMode(QTextOption::WrapAnywhere);
        text->insertPlainText(default_.text());
        text->setFont(tk::font(fontWdg));
        const QFontMetrics fm(text->font());
        // Room for widthWdg characters by heightWdg lines plus 4 pixels each way. With a line
        // spacing of 20 and 15 lines the least height is 304.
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
        // The same two numbers mean pixels for a button with an image, but characters and text
        // lines for one without.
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
        // An empty sticky centres the button in its cell at its requested size, where the other
        // kinds fill the cell.
        sticky.clear();
    } else {
        // The widget pointer stays null in this case, so code that uses it has to test it first.
        return;   // an unknown kind builds no value widget
    }
    widget = w;
    tk::grid(tk::gridOf(parentFrame), w, rowPos, colPos, rowSpanWdg, colSpanWdg, sticky, padXWdg,
             padYWdg);
}

// ---- change tracking ------------------------------------------------------------------------

bool vgui_GuiElement::getValChanged()
{
    // Compares texts, not numbers, so "5" and "5.0" count as different. The result replaces the
    // flag, including one set by setValChanged.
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
        // The flag and the reference text are reset together: clearing the flag alone would let
        // the next getValChanged report the same change again.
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

bool vgui_GuiElement::validateNumStr() const
{
    if (!updateVar)
        return false;
    return fieldrules_isNumber(widgetContent.value_or(QString()), updateVar->get());
}

fieldrules_Rules vgui_GuiElement::rules() const
{
    // Assembled anew for each evaluation or step, so that linked limits, scale and held text are
    // those of the moment.
    fieldrules_Rules r;
    r.content = widgetContent.value_or(QString());
    r.defaultValue = default_;
    r.opts = opts;
    r.minVal = minVal;
    r.maxVal = maxVal;
    if (minUpdateVar)
        r.minLinked = minUpdateVar->get();
    if (maxUpdateVar)
        r.maxLinked = maxUpdateVar->get();
    r.lowerLimitStep = lowerLimitStep;
    r.upperLimitStep = upperLimitStep;
    r.step = step;
    r.decVals = decVals;
    if (scaleOf)
        r.scale = scaleOf();
    // heldText is the last text that passed as a number after an evaluation. It goes along only
    // for fields that have a refusal text.
    if (refusalText)
        r.refusal = fieldrules_Refusal{heldText, *refusalText};
    return r;
}

void vgui_GuiElement::entryEval()
{
    // Called from a worker, this returns after the evaluation is over, error box included.
    runOnGuiThread([this] { evalOnGuiThread(); });
}

void vgui_GuiElement::evalOnGuiThread()
{
    // A focus-out that arrives while this evaluation's own error box is open must not run
    // the evaluation a second time (a second box, a second correction).
    if (evaluating_ || !updateVar)
        return;
    evaluating_ = true;
    // Clears the flag on each way out, also when a step below throws. Otherwise the field would
    // ignore all later evaluations.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{evaluating_};

    // Has to run before the variable is written below, so that the comparison is with the text as
    // entered and not as corrected.
    getValChanged();
    // These two are also taken before any write, because noteOutcome needs to know what the field
    // showed before the evaluation.
    const bool defaultBefore = showsDefaultPutBack();
    const QString textBefore = updateVar->get();
    const fieldrules_Outcome out = fieldrules_evaluate(rules(), textBefore);
    if (out.text)
        updateVar->set(*out.text);
    noteOutcome(out, defaultBefore, textBefore);
    // The corrected text is already in the variable, so the field shows it behind the box.
    if (out.errorBox)
        dialogs().showError(QStringLiteral("Error"), *out.errorBox);
    // The limit counts whole characters: in UCS-4 one outside the basic plane is a single element,
    // while a QString holds it as two and could be cut in the middle. A limit of 3 turns "abcde"
    // into "abc"; a shorter text stays as it is.
    if (out.cutTo) {
        // Cut what the field holds once the box is closed.
        const QList<uint> now = updateVar->get().toUcs4();
        updateVar->set(QString::fromUcs4(reinterpret_cast<const char32_t *>(now.constData()),
                                         std::min(*out.cutTo, now.size())));
    }
    // Read at the very end, after any correction or cut, so an unusable text does not replace the
    // last good number.
    if (refusalText && fieldrules_isNumber(widgetContent.value_or(QString()), updateVar->get()))
        heldText = updateVar->get();
}

bool vgui_GuiElement::showsDefaultPutBack() const
{
    // The default is recognised by the variable's generation and not by its text, so that the same
    // text written later by someone else need not count as a default put back.
    return updateVar && defaultPutBackAt_ && *defaultPutBackAt_ == updateVar->generation();
}

void vgui_GuiElement::noteOutcome(const fieldrules_Outcome &out, bool defaultBefore, const QString &textBefore)
{
    // The default put back, or kept by an evaluation that left the text as it was.
    if (out.defaultPutBack || (defaultBefore && updateVar->get() == textBefore))
        defaultPutBackAt_ = updateVar->generation();
    else
        defaultPutBackAt_.reset();
}

void vgui_GuiElement::entryEvalOnReturn(const tk::Event &event)
{
    // Returns before the callback too: a focus-out caused by the error box must not report an
    // evaluation as done while it is still running.
    if (evaluating_)
        return;   // see evalOnGuiThread
    // Evaluated first, so the callback finds the corrected text in the variable.
    entryEval();
    if (afterEvalCB && *afterEvalCB)
        (*afterEvalCB)(event.event);
    // Only the main Return key moves the focus on to the caption; the keypad's Enter leaves it in
    // the entry.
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
    // A TkButton takes no focus when clicked, so it is given explicitly. This comes after the new
    // value is written: taking the focus from the entry can trigger its focus-out evaluation,
    // which should see the stepped value and not the old one.
    const auto focusPressed = [pressed] {
        if (pressed)
            pressed->setFocus(Qt::OtherFocusReason);
    };
    const QString content = widgetContent.value_or(QString());

    if (content == kInt || content == kFloat) {
        // Set before the step is worked out, so a press marks the field as changed even when the
        // text ends up the same.
        setValChanged();
        const bool defaultBefore = showsDefaultPutBack();
        const QString textBefore = updateVar->get();
        const auto out = fieldrules_step(rules(), textBefore, up);
        if (!out)
            return;   // a linked limit that is not a number: the press does nothing
        if (out->text)
            updateVar->set(*out->text);
        noteOutcome(*out, defaultBefore, textBefore);
        if (out->errorBox)
            dialogs().showError(QStringLiteral("Error"), *out->errorBox);
        focusPressed();
    } else if (content == kValues) {
        // In a list A, B, C with B shown, down gives A and up gives C. At either end the text
        // stays, without wrapping round. A text that is not in the list has no neighbours, so the
        // press does nothing.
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
    // Only arrow fields have these buttons. The pointers are tested as well, since the form may
    // have destroyed the widgets already.
    if (widgetType == kSelectH) {
        if (btnDec)
            tk::configure(btnDec, QStringLiteral("state"), disabled);
        if (btnInc)
            tk::configure(btnInc, QStringLiteral("state"), disabled);
    }
    // The colour is set along with the state because "bg" is a separate option that a change of
    // state does not touch.
    if (withKeyboard && btnKeyboard)
        tk::configure(btnKeyboard, {{QStringLiteral("state"), disabled},
                                    {QStringLiteral("bg"), tkname::grey}});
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
    // The test for a keyboard comes first, since the optional may be empty. A keyboard disabled by
    // the descriptor is not switched on here, so disabling and enabling a field returns it to its
    // built state.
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
    // In an arrow field the value and the arrows are taken off the container's inner grid one by
    // one; the container itself keeps its cell in the form.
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
