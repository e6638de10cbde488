#include "widgets/TkWidgets.h"

#include "core/Guarded.h"
#include "core/ScreenFit.h"

#include "core/CommonGui.h"
#include "core/DialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPointer>
#include <QPolygon>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <iostream>

namespace tk {

namespace {

// Tk's own look for disabled text and backgrounds.
constexpr const char *kDisabledFg = "#a3a3a3";
constexpr const char *kDisabledBg = "#d9d9d9";

QString cssColor(const QVariant &v)
{
    return tkCssColor(v.toString());
}

QString borderCss(QWidget *w)
{
    const int bw = w->property("borderwidth").isValid() ? w->property("borderwidth").toInt() : 0;
    const QString relief = w->property("relief").toString();
    if (bw <= 0 || relief.isEmpty() || relief == QLatin1String("flat"))
        return QStringLiteral("border: none;");
    if (relief == QLatin1String("solid"))
        return QStringLiteral("border: %1px solid black;").arg(bw);
    // 3-D reliefs shade the widget's own background, as Tk does: the dark side is 60 % of the
    // background, the light side 140 % (or half-way to white, whichever is lighter). A white
    // entry thus keeps a visible lower and right edge.
    const QString shade = w->property("bg").isValid() ? cssColor(w->property("bg"))
                                                       : QStringLiteral("#d9d9d9");
    if (relief == QLatin1String("raised") || relief == QLatin1String("sunken")) {
        const QColor bg(shade);
        const auto lighter = [](int c) { return std::min(255, std::max(c * 14 / 10, (255 + c) / 2)); };
        const QColor dark(bg.red() * 6 / 10, bg.green() * 6 / 10, bg.blue() * 6 / 10);
        const QColor light(lighter(bg.red()), lighter(bg.green()), lighter(bg.blue()));
        const bool raised = relief == QLatin1String("raised");
        const QString topLeft = (raised ? light : dark).name(), bottomRight = (raised ? dark : light).name();
        return QStringLiteral("border: %1px solid; border-color: %2 %3 %3 %2;").arg(bw).arg(topLeft, bottomRight);
    }
    QString style = QStringLiteral("outset");
    if (relief == QLatin1String("groove"))
        style = QStringLiteral("groove");
    else if (relief == QLatin1String("ridge"))
        style = QStringLiteral("ridge");
    return QStringLiteral("border: %1px %2 %3;").arg(bw).arg(style, shade);
}

QString colorCss(const char *cssProp, QWidget *w, const char *option)
{
    const QVariant v = w->property(option);
    if (!v.isValid() || v.toString().isEmpty())
        return {};
    return QStringLiteral("%1: %2;").arg(QLatin1String(cssProp), cssColor(v));
}

QString marginCss(QWidget *w)
{
    const auto [left, right] = padOf(w, "padx");
    const auto [top, bottom] = padOf(w, "pady");
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
        return {};
    return QStringLiteral("margin: %1px %2px %3px %4px;").arg(top).arg(right).arg(bottom).arg(left);
}

QString selectorOf(QWidget *w)
{
    if (qobject_cast<QPushButton *>(w))
        return QStringLiteral("QPushButton");
    if (qobject_cast<QLineEdit *>(w))
        return QStringLiteral("QLineEdit");
    if (qobject_cast<QLabel *>(w))
        return QStringLiteral("QLabel");
    if (qobject_cast<QComboBox *>(w))
        return QStringLiteral("QComboBox");
    if (qobject_cast<QPlainTextEdit *>(w))
        return QStringLiteral("QPlainTextEdit");
    // A frame's style sheet reaches every widget inside it: its rule names the frame alone, so
    // that its outer space and border stay on the frame and not on each of its children.
    if (w->objectName().isEmpty()) {
        static quint64 next = 0;
        w->setObjectName(QStringLiteral("tkFrame%1").arg(++next));
    }
    return QStringLiteral("#%1").arg(w->objectName());
}

Qt::Alignment anchorAlignment(const QString &anchor)
{
    // Tk anchors are compass words: "center", or n, ne, e, se, s, sw, w, nw.
    if (anchor == QLatin1String("center"))
        return Qt::AlignCenter;
    Qt::Alignment a;
    a |= anchor.contains(QLatin1Char('w')) ? Qt::AlignLeft
         : anchor.contains(QLatin1Char('e')) ? Qt::AlignRight
                                             : Qt::AlignHCenter;
    a |= anchor.contains(QLatin1Char('n')) ? Qt::AlignTop
         : anchor.contains(QLatin1Char('s')) ? Qt::AlignBottom
                                             : Qt::AlignVCenter;
    return a;
}

void restyle(QWidget *w)
{
    const bool disabled = state(w) == QLatin1String("disabled");
    const QString sel = selectorOf(w);
    QString base = colorCss("background-color", w, "bg");
    if (disabled) {
        const QVariant dfg = w->property("disabledforeground");
        base += QStringLiteral("color: %1;").arg(dfg.isValid() ? cssColor(dfg)
                                                               : QString::fromLatin1(kDisabledFg));
        if (qobject_cast<QLineEdit *>(w)) {
            const QVariant dbg = w->property("disabledbackground");
            base += QStringLiteral("background-color: %1;")
                        .arg(dbg.isValid() ? cssColor(dbg) : QString::fromLatin1(kDisabledBg));
        }
    } else {
        base += colorCss("color", w, "fg");
    }
    base += borderCss(w) + marginCss(w);
    QString css = QStringLiteral("%1 { %2 }").arg(sel, base);
    if (qobject_cast<QGroupBox *>(w)) {
        // A bordered labelled frame draws its caption in the gap of its top border; without
        // these rules a style sheet border runs through the caption. The rules name the frame's
        // own class: a style sheet reaches every widget inside, and the labels and buttons of
        // the frame must not take its border and its top margin.
        css = QStringLiteral("QGroupBox { %1 margin-top: 1.2ex; padding-top: 1.2ex; }"
                             " QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }")
                  .arg(base);
    }
    if (qobject_cast<QPushButton *>(w) && !disabled) {
        const QString active =
            colorCss("background-color", w, "activebackground") + colorCss("color", w, "activeforeground");
        if (!active.isEmpty())
            css += QStringLiteral(" %1:hover, %1:pressed { %2 }").arg(sel, active);
    }
    w->setStyleSheet(css);
}

// A picture drawn at part strength over the button's colour, as Tk's stipple dims it.
QIcon stippled(const QIcon &icon, QSize size)
{
    const QPixmap normal = icon.pixmap(size);
    QPixmap dimmed(normal.size());
    dimmed.setDevicePixelRatio(normal.devicePixelRatio());
    dimmed.fill(Qt::transparent);
    QPainter painter(&dimmed);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, normal);
    painter.end();
    return QIcon(dimmed);
}

void applyState(QWidget *w, bool disabled)
{
    // Never setEnabled(false): that moves the focus off the widget at once and runs its
    // focus-out evaluation in the middle of whatever disabled it.
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setReadOnly(disabled);
        e->setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    } else if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
        t->setReadOnly(disabled);
        t->setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
        c->setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    } else if (auto *b = qobject_cast<QPushButton *>(w)) {
        // A disabled image button shows its picture greyed, as Tk stipples it.
        QVariant normalIcon = b->property("tkNormalIcon");
        if (!normalIcon.isValid() && !b->icon().isNull()) {
            normalIcon = QVariant::fromValue(b->icon());
            b->setProperty("tkNormalIcon", normalIcon);
        }
        if (normalIcon.isValid()) {
            const QIcon icon = normalIcon.value<QIcon>();
            b->setIcon(disabled ? stippled(icon, b->iconSize()) : icon);
        }
    }
    // TkButton reads the state when clicked; labels only change colour.
}

QString normaliseSequence(const QString &seq)
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("<ButtonPress-1>"), QStringLiteral("<Button-1>")},
        {QStringLiteral("<1>"), QStringLiteral("<Button-1>")},
        {QStringLiteral("<ButtonPress>"), QStringLiteral("<Button>")},
        {QStringLiteral("<KeyPress>"), QStringLiteral("<Key>")},
        {QStringLiteral("<Double-1>"), QStringLiteral("<Double-Button-1>")},
    };
    return aliases.value(seq, seq);
}

QString keysymOf(const QKeyEvent *ke)
{
    switch (ke->key()) {
    case Qt::Key_Return: return QStringLiteral("Return");
    case Qt::Key_Enter: return QStringLiteral("KP_Enter");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Right: return QStringLiteral("Right");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Backspace: return QStringLiteral("BackSpace");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Space: return QStringLiteral("space");
    default: return ke->text();
    }
}

int buttonNumber(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

class Binder : public QObject {
public:
    explicit Binder(QWidget *w) : QObject(w)
    {
        setObjectName(QStringLiteral("__tkBinder"));
        w->installEventFilter(this);
    }

    QHash<QString, Handler> handlers;
    // The widget's class when it was bound. While a widget is being destroyed it reports a base
    // class: events it still gets then (the focus-out of a focused widget going away) must not
    // run handlers that expect the whole widget.
    const QMetaObject *boundType = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || handlers.isEmpty() || w->metaObject() != boundType)
            return false;
        QStringList candidates;   // most specific first; the first bound one runs
        QString keysym;
        switch (event->type()) {
        case QEvent::KeyPress: {
            keysym = keysymOf(static_cast<QKeyEvent *>(event));
            if (!keysym.isEmpty())
                candidates << QStringLiteral("<%1>").arg(keysym);
            candidates << QStringLiteral("<Key>");
            break;
        }
        case QEvent::KeyRelease:
            keysym = keysymOf(static_cast<QKeyEvent *>(event));
            candidates << QStringLiteral("<KeyRelease>");
            break;
        case QEvent::FocusIn: candidates << QStringLiteral("<FocusIn>"); break;
        case QEvent::FocusOut: candidates << QStringLiteral("<FocusOut>"); break;
        case QEvent::Enter: candidates << QStringLiteral("<Enter>"); break;
        case QEvent::Leave: candidates << QStringLiteral("<Leave>"); break;
        case QEvent::MouseMove: candidates << QStringLiteral("<Motion>"); break;
        case QEvent::MouseButtonDblClick: {
            const int n = buttonNumber(static_cast<QMouseEvent *>(event)->button());
            candidates << QStringLiteral("<Double-Button-%1>").arg(n)
                       << QStringLiteral("<Double-Button>")
                       << QStringLiteral("<Button-%1>").arg(n) << QStringLiteral("<Button>");
            break;
        }
        case QEvent::MouseButtonPress: {
            const int n = buttonNumber(static_cast<QMouseEvent *>(event)->button());
            candidates << QStringLiteral("<Button-%1>").arg(n) << QStringLiteral("<Button>");
            break;
        }
        case QEvent::MouseButtonRelease: {
            const int n = buttonNumber(static_cast<QMouseEvent *>(event)->button());
            candidates << QStringLiteral("<ButtonRelease-%1>").arg(n)
                       << QStringLiteral("<ButtonRelease>");
            break;
        }
        default:
            return false;
        }
        for (const QString &seq : candidates) {
            auto it = handlers.constFind(seq);
            if (it == handlers.constEnd())
                continue;
            const Handler handler = *it;   // the handler may rebind this sequence
            runGuarded("binding " + seq.toStdString(),
                       [&] { handler(Event{w, event, seq, keysym}); });
            break;
        }
        return false;
    }
};

Binder *binderOf(QWidget *w, bool create)
{
    auto *b = w->findChild<Binder *>(QStringLiteral("__tkBinder"), Qt::FindDirectChildrenOnly);
    if (!b && create)
        b = new Binder(w);
    if (b && create)
        b->boundType = w->metaObject();
    return b;
}

} // namespace

QFont font(const QString &description, const QFont &base)
{
    QString desc = description;
    desc.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QStringList parts = desc.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList family;
    int size = 0;
    bool haveSize = false;
    QFont f = base;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!haveSize && ok && !family.isEmpty()) {
            size = n;
            haveSize = true;
        } else if (haveSize) {
            const QString s = p.toLower();
            if (s == QLatin1String("bold"))
                f.setBold(true);
            else if (s == QLatin1String("italic"))
                f.setItalic(true);
            else if (s == QLatin1String("underline"))
                f.setUnderline(true);
            else if (s == QLatin1String("overstrike"))
                f.setStrikeOut(true);
        } else {
            family << p;
        }
    }
    if (!family.isEmpty())
        f.setFamily(family.join(QLatin1Char(' ')));
    if (size > 0)
        f.setPointSize(size);
    else if (size < 0)
        f.setPixelSize(-size);
    return f;
}

void configure(QWidget *w, const std::vector<std::pair<QString, QVariant>> &options)
{
    bool styled = false;
    for (const auto &[option, value] : options) {
        w->setProperty(option.toLatin1().constData(), value);
        if (option == QLatin1String("state"))
            applyState(w, value.toString() == QLatin1String("disabled"));
        if (option == QLatin1String("anchor")) {
            if (auto *l = qobject_cast<QLabel *>(w))
                l->setAlignment(anchorAlignment(value.toString()));
        } else {
            styled = true;
        }
    }
    if (styled)
        restyle(w);
}

void configure(QWidget *w, const QString &option, const QVariant &value)
{
    configure(w, {{option, value}});
}

QVariant cget(QWidget *w, const QString &option)
{
    return w->property(option.toLatin1().constData());
}

QString state(QWidget *w)
{
    const QVariant v = w->property("state");
    return v.isValid() ? v.toString() : kNormal;
}

void bind(QWidget *w, const QString &sequence, Handler handler)
{
    const QString seq = normaliseSequence(sequence);
    if (!handler) {
        if (auto *b = binderOf(w, false))
            b->handlers.remove(seq);
        return;
    }
    binderOf(w, true)->handlers.insert(seq, std::move(handler));
}

bool isBound(QWidget *w, const QString &sequence)
{
    auto *b = binderOf(w, false);
    return b && b->handlers.contains(normaliseSequence(sequence));
}

std::pair<int, int> padOf(const QWidget *w, const char *option)
{
    const QVariant v = w->property(option);
    const QStringList parts = v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2)
        return {parts[0].toInt(), parts[1].toInt()};
    return {v.toInt(), v.toInt()};
}

void grid(QGridLayout *layout, QWidget *w, int row, int column, int rowspan, int columnspan,
          const QString &sticky, int padx, int pady)
{
    grid(layout, w, row, column, rowspan, columnspan, sticky, {padx, padx}, {pady, pady});
}

void grid(QGridLayout *layout, QWidget *w, int row, int column, int rowspan, int columnspan,
          const QString &sticky, std::pair<int, int> padx, std::pair<int, int> pady)
{
    const auto pairValue = [](std::pair<int, int> p) {
        return p.first == p.second ? QVariant(p.first) : QVariant(QStringLiteral("%1 %2").arg(p.first).arg(p.second));
    };
    if (padx != std::pair(0, 0) || pady != std::pair(0, 0) || w->property("padx").isValid()
        || w->property("pady").isValid()) {
        w->setProperty("padx", pairValue(padx));
        w->setProperty("pady", pairValue(pady));
        restyle(w);
    }
    Qt::Alignment a;
    const bool e = sticky.contains(QLatin1Char('e')), west = sticky.contains(QLatin1Char('w'));
    const bool n = sticky.contains(QLatin1Char('n')), s = sticky.contains(QLatin1Char('s'));
    if (!(e && west))
        a |= e ? Qt::AlignRight : west ? Qt::AlignLeft : Qt::AlignHCenter;
    if (!(n && s))
        a |= n ? Qt::AlignTop : s ? Qt::AlignBottom : Qt::AlignVCenter;
    // A button's own size policy keeps it at its natural height; stuck to both sides of its
    // cell it fills the cell as Tk's grid stretches it (a button over two rows is two rows high).
    if (qobject_cast<QPushButton *>(w)) {
        QSizePolicy policy = w->sizePolicy();
        if (n && s && !(policy.verticalPolicy() & QSizePolicy::GrowFlag))
            policy.setVerticalPolicy(QSizePolicy::Minimum);
        if (e && west && !(policy.horizontalPolicy() & QSizePolicy::GrowFlag))
            policy.setHorizontalPolicy(QSizePolicy::Minimum);
        w->setSizePolicy(policy);
    }
    layout->addWidget(w, row, column, std::max(1, rowspan), std::max(1, columnspan), a);
    w->show();
}

void gridForget(QWidget *w)
{
    if (QWidget *p = w->parentWidget(); p && p->layout())
        p->layout()->removeWidget(w);
    w->hide();
}

QGridLayout *gridOf(QWidget *container)
{
    if (auto *g = qobject_cast<QGridLayout *>(container->layout()))
        return g;
    if (container->layout())
        throw std::logic_error("container is not laid out on a grid");
    auto *g = new QGridLayout(container);
    g->setSpacing(0);
    g->setContentsMargins(0, 0, 0, 0);
    return g;
}

int charsWidth(const QFont &f, int n)
{
    return QFontMetrics(f).horizontalAdvance(QLatin1Char('0')) * n;
}

QPoint framePosition(const QWidget *window)
{
    return window->frameGeometry().topLeft();
}

namespace {

// A frame guessed before a window is shown may not be the frame the window manager gives it:
// a window that can be resized gets a handle along its bottom edge that a fixed one has not.
// For a short while after the window first shows (the window manager frames it then, at a time
// of its own), its real frame is compared with the one it was placed by; where they differ, the
// window is sized and placed again by its own frame, from the corner it was asked for.
class FrameFit : public QObject {
public:
    FrameFit(QWidget *window, QPoint framePos, QSize size, QMargins used)
        : QObject(window), window_(window), framePos_(framePos), size_(size), used_(used)
    {
        setObjectName(QStringLiteral("tk_frameFit"));
        window->installEventFilter(this);
        if (window->isVisible())
            watch();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        runGuarded("window frame check", [&] {
            if (event->type() == QEvent::Show && !watching_)
                watch();
            else if (watching_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
                check();
        });
        return false;
    }

private:
    void watch()
    {
        watching_ = true;
        screenfit::whileFraming(this, [this] { runGuarded("window frame check", [this] { check(); }); });
        QTimer::singleShot(screenfit::kFramingMs + 500, this, [this] { deleteLater(); });
    }

    void check()
    {
        if (!window_ || !window_->isVisible())
            return;
        const QWindow *handle = window_->windowHandle();
        const QMargins real = handle ? handle->frameMargins() : QMargins();
        if (real.isNull() || real == used_)
            return;
        used_ = real;   // first: the geometry set below brings this check back
        // A window that takes the size of its contents keeps it, as at its first placing.
        const QSize size = size_.isValid() ? size_ : window_->size();
        const QSize minimum = size_.isValid() ? window_->minimumSize() : size;
        window_->setGeometry(screenfit::placedInside(framePos_, size, minimum, real));
    }

    QPointer<QWidget> window_;
    const QPoint framePos_;
    const QSize size_;   // the size asked for; invalid: the window's own
    QMargins used_;
    bool watching_ = false;
};

} // namespace

void placeWindow(QWidget *window, QPoint framePos, const QWidget *reference, QSize size)
{
    // A modal window blocks the window the user opened it from: the active one (a keyboard
    // opened from an editor window is placed by the main window but blocks the editor).
    if (window->isModal()) {
        const QWidget *opener = QApplication::activeWindow();
        keepAbove(window, opener && opener != window && !opener->isHidden() ? opener : reference);
    }
    const bool referenceShown = reference && reference->isVisible();
    const QMargins frame = screenfit::frameMargins(referenceShown ? reference->window()->windowHandle() : nullptr);
    const QSize asked = size;
    if (!size.isValid()) {
        window->adjustSize();
        size = window->size();
    }
    // A move() before the first show places the inside of the window on X11, not its frame;
    // an explicit inside geometry shifted by the frame's size is honoured by every platform.
    const QRect kept = asked.isValid() ? screenfit::placedInside(framePos, size, window->minimumSize(), frame)
                                       : screenfit::placedInside(framePos, size, size, frame);
    delete window->findChild<FrameFit *>(QStringLiteral("tk_frameFit"), Qt::FindDirectChildrenOnly);
    new FrameFit(window, framePos, asked, frame);
    if (!referenceShown && frame.isNull()) {
        if (asked.isValid())
            window->resize(kept.size());
        window->move(kept.topLeft());
        return;
    }
    window->setGeometry(kept);
}

void keepAbove(QWidget *window, const QWidget *blocked)
{
    const QWidget *owner = blocked ? blocked->window() : nullptr;
    if (!window || !owner || owner == window || !owner->windowHandle())
        return;
    // Window managers keep only dialog windows above the window they are transient for.
    if (window->windowType() != Qt::Dialog)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    window->winId();
    if (QWindow *handle = window->windowHandle())
        handle->setTransientParent(owner->windowHandle());
}

} // namespace tk

// ---- TkButton -----------------------------------------------------------------------------

TkButton::TkButton(QWidget *parent) : QPushButton(parent)
{
    // A click leaves the focus where it was, as a Tk button does; setFocus() still works.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { invoke(); });
}

void TkButton::invoke()
{
    if (tk::state(this) == QLatin1String("disabled") || !command)
        return;
    const auto cmd = command;   // the command may replace itself
    // The button's window stays while its command runs (a box it shows may let a worker ask
    // for the window's removal meanwhile).
    const WindowInUse handler(window());
    runGuarded("button command", cmd);
}

void TkButton::setRequestedSize(int width, int height)
{
    reqWidth_ = width;
    reqHeight_ = height;
    updateGeometry();
}

QSize TkButton::sizeHint() const
{
    QSize s = QPushButton::sizeHint();
    const int bw = property("borderwidth").toInt();
    const auto [left, right] = tk::padOf(this, "padx");
    const auto [top, bottom] = tk::padOf(this, "pady");
    if (reqWidth_ > 0)
        s.setWidth(reqWidth_ + 2 * bw + left + right);
    if (reqHeight_ > 0)
        s.setHeight(reqHeight_ + 2 * bw + top + bottom);
    return s;
}

QSize TkButton::minimumSizeHint() const
{
    return (reqWidth_ > 0 || reqHeight_ > 0) ? sizeHint() : QPushButton::minimumSizeHint();
}

// ---- TkEntry / TkLabel ----------------------------------------------------------------------

namespace {

// A width given in characters, plus the border, the padding and Tk's one-pixel highlight.
int widthForChars(const QWidget *w, int chars)
{
    const int bw = w->property("borderwidth").toInt();
    const auto [left, right] = tk::padOf(w, "padx");
    return tk::charsWidth(w->font(), chars) + 2 * (bw + 1) + left + right;
}

} // namespace

TkEntry::TkEntry(QWidget *parent) : QLineEdit(parent) {}

void TkEntry::setWidthChars(int n)
{
    widthChars_ = n;
    updateGeometry();
}

QSize TkEntry::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    s.setWidth(widthForChars(this, widthChars_));
    return s;
}

QSize TkEntry::minimumSizeHint() const
{
    return sizeHint();
}

TkLabel::TkLabel(QWidget *parent) : QLabel(parent) {}

void TkLabel::setWidthChars(int n)
{
    widthChars_ = n;
    updateGeometry();
}

QSize TkLabel::sizeHint() const
{
    QSize s = QLabel::sizeHint();
    if (widthChars_ > 0)
        s.setWidth(widthForChars(this, widthChars_));
    return s;
}

QSize TkLabel::minimumSizeHint() const
{
    return widthChars_ > 0 ? sizeHint() : QLabel::minimumSizeHint();
}

// ---- TkCombobox -----------------------------------------------------------------------------

TkCombobox::TkCombobox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

QRect TkCombobox::arrowRect() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
}

void TkCombobox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    const QRect box = arrowRect();
    if (box.width() < 5 || box.height() < 5)
        return;
    // A solid triangle pointing down, centred in the drop-down button, as Tk draws it.
    const int width = std::min(box.width() - 4, 9) | 1;   // odd: the tip sits on a pixel
    const int height = (width + 1) / 2;
    const QPoint centre = box.center();
    const int left = centre.x() - width / 2, top = centre.y() - height / 2;
    const QPolygon arrow({QPoint(left, top), QPoint(left + width, top),
                          QPoint(left + width / 2, top + height)});
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const bool disabled = tk::state(this) == QLatin1String("disabled") || !isEnabled();
    const QColor colour = disabled ? QColor(QLatin1String("#a3a3a3")) : QColor(Qt::black);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPolygon(arrow);
}
