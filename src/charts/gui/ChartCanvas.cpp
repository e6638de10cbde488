/*
 * Holds a chart's drawing as a list of items and paints it on demand. The create calls build an
 * item and pass it to add(), which checks its colours, numbers it, stores it and asks for a
 * repaint; Qt then calls paintEvent, which paints the items and draws the focus ring last.
 * Measuring and painting a text share the same font and placement helpers, so the box reported for
 * it matches where it is drawn.
 */
#include "charts/gui/ChartCanvas.h"

#include "core/CommonGui.h"
#include "widgets/TkWidgets.h"

#include <QFontMetricsF>
#include <QPainter>

#include <stdexcept>

namespace {

// A Tk canvas draws a focus ring one pixel wide around its drawing.
constexpr int kRing = 1;
// Colour of the ring while the canvas does not hold the focus (Tk's normal background).
const QString kRingBackground = QStringLiteral("#d9d9d9");

// An empty name passes, as it stands for "not filled" or a default. Throwing here keeps an unknown
// name from surfacing later, in the middle of a paint.
void checkColor(const QString &name)
{
    if (!name.isEmpty() && !tkColor(name).isValid())
        throw std::invalid_argument("unknown color name \"" + name.toStdString() + "\"");
}

// Corners (30,5) and (10,20) give the rectangle from (10,5) to (30,20), so width and height are
// not negative.
QRectF ordered(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Top-left corner of a w x h text box placed by its anchor at `at`.
QPointF textTopLeft(QPointF at, const QString &anchor, double w, double h)
{
    // Starts centred; an anchor letter then moves one axis. For a 40 x 10 box at (100,50), "n"
    // gives (80,50) and "se" gives (60,40).
    double left = at.x() - w / 2;
    double top = at.y() - h / 2;
    // Must come before the letter tests: "center" contains an "e" and would be placed as east.
    if (anchor == QLatin1String("center"))
        return {left, top};
    if (anchor.contains(QLatin1Char('w')))
        left = at.x();
    else if (anchor.contains(QLatin1Char('e')))
        left = at.x() - w;
    if (anchor.startsWith(QLatin1Char('n')))
        top = at.y();
    else if (anchor.startsWith(QLatin1Char('s')))
        top = at.y() - h;
    return {left, top};
}

} // namespace

ChartCanvas::ChartCanvas(int width, int height, const QString &bg, QWidget *parent)
    : QWidget(parent), width_(width), height_(height), bg_(bg)
{
    checkColor(bg);
    // The canvas takes the focus only when asked to (a click on a marker does).
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

int ChartCanvas::add(CanvasItem item)
{
    // Checked before the id is taken, so a refused item leaves the canvas as it was.
    checkColor(item.fill);
    checkColor(item.outline);
    item.id = nextId_++;
    // Copied out because the item is moved into the map on the next line.
    const int id = item.id;
    items_.emplace(id, std::move(item));
    update();
    return id;
}

int ChartCanvas::createLine(QPointF from, QPointF to, const QString &fill, double width)
{
    CanvasItem it;
    it.kind = CanvasItem::Kind::Line;
    it.coords = {from, to};
    it.fill = fill;
    it.width = width;
    return add(std::move(it));
}

int ChartCanvas::createOval(QPointF corner1, QPointF corner2, const QString &fill,
                            const QString &outline)
{
    const QRectF r = ordered(corner1, corner2);
    CanvasItem it;
    it.kind = CanvasItem::Kind::Oval;
    it.coords = {r.topLeft(), r.bottomRight()};
    it.fill = fill;
    it.outline = outline;
    return add(std::move(it));
}

int ChartCanvas::createRectangle(QPointF corner1, QPointF corner2, const QString &fill,
                                 const QString &outline)
{
    const QRectF r = ordered(corner1, corner2);
    CanvasItem it;
    it.kind = CanvasItem::Kind::Rectangle;
    it.coords = {r.topLeft(), r.bottomRight()};
    it.fill = fill;
    it.outline = outline;
    return add(std::move(it));
}

int ChartCanvas::createText(QPointF at, const QString &text, const QString &fill,
                            const QString &anchor, const QString &font)
{
    CanvasItem it;
    it.kind = CanvasItem::Kind::Text;
    it.coords = {at};
    it.fill = fill;
    it.text = text;
    // The placement tests are case-sensitive, so "NW" has to be stored as "nw".
    it.anchor = anchor.toLower();
    it.font = font;
    return add(std::move(it));
}

void ChartCanvas::deleteItem(int id)
{
    // A chart deletes the ids of every earlier drawing again at each clear; an id older than
    // the oldest item held is gone for certain, and must cost no search.
    if (items_.empty() || id < items_.begin()->first)
        return;
    if (items_.erase(id) > 0)
        update();
}

void ChartCanvas::deleteItem(const std::optional<int> &id)
{
    if (id)
        deleteItem(*id);
}

std::vector<CanvasItem> ChartCanvas::items() const
{
    std::vector<CanvasItem> out;
    out.reserve(items_.size());
    for (const auto &[id, it] : items_)
        out.push_back(it);
    return out;
}

// The pointer stays valid while other items are added or deleted, since map nodes do not move; it
// dangles once this item is deleted.
const CanvasItem *ChartCanvas::item(int id) const
{
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : &found->second;
}

bool ChartCanvas::contains(int id) const
{
    return items_.count(id) > 0;
}

int ChartCanvas::itemCount() const
{
    return static_cast<int>(items_.size());
}

QFont ChartCanvas::fontOf(const CanvasItem &item) const
{
    return item.font.isEmpty() ? font() : tk::font(item.font);
}

std::optional<QRectF> ChartCanvas::bbox(int id) const
{
    const CanvasItem *it = item(id);
    if (!it)
        return std::nullopt;
    // A text has a single point, so it must be handled before the second coordinate is read below.
    if (it->kind == CanvasItem::Kind::Text) {
        const QFontMetricsF fm(fontOf(*it));
        const double w = fm.horizontalAdvance(it->text);
        const double h = fm.height();
        return QRectF(textTopLeft(it->coords.front(), it->anchor, w, h), QSizeF(w, h));
    }
    const QRectF r = ordered(it->coords.at(0), it->coords.at(1));
    // The pen straddles the geometry, half its width on either side: a line from (10,10) to
    // (20,10) of width 2 gets the box (9,9) to (21,11).
    const double pad = it->width / 2;
    return r.adjusted(-pad, -pad, pad, pad);
}

void ChartCanvas::setHighlightColor(const QString &name)
{
    checkColor(name);
    highlightColor_ = name;
    update();
}

void ChartCanvas::paintItems(QPainter &p) const
{
    // Paired with the restore at the end, so the caller's painter gets back its own pen, brush and
    // font.
    p.save();
    p.fillRect(QRectF(0, 0, width_ + 2 * kRing, height_ + 2 * kRing), tkColor(bg_));
    for (const auto &[id, it] : items_) {
        switch (it.kind) {
        case CanvasItem::Kind::Line: {
            QPen pen(tkColor(it.fill.isEmpty() ? QStringLiteral("black") : it.fill));
            pen.setWidthF(it.width);
            // Qt's default square cap would lengthen the line by half its width at both ends.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(it.coords.at(0), it.coords.at(1));
            break;
        }
        case CanvasItem::Kind::Oval:
        case CanvasItem::Kind::Rectangle: {
            if (it.outline.isEmpty()) {
                // Set explicitly, or the pen of the item painted before would outline this one.
                p.setPen(Qt::NoPen);
            } else {
                QPen pen(tkColor(it.outline));
                pen.setWidthF(it.width);
                p.setPen(pen);
            }
            p.setBrush(it.fill.isEmpty() ? QBrush(Qt::NoBrush) : QBrush(tkColor(it.fill)));
            const QRectF r(it.coords.at(0), it.coords.at(1));
            if (it.kind == CanvasItem::Kind::Oval)
                p.drawEllipse(r);
            else
                p.drawRect(r);
            break;
        }
        case CanvasItem::Kind::Text: {
            const QFont f = fontOf(it);
            const QFontMetricsF fm(f);
            const QPointF tl = textTopLeft(it.coords.front(), it.anchor,
                                           fm.horizontalAdvance(it.text), fm.height());
            p.setFont(f);
            p.setPen(tkColor(it.fill.isEmpty() ? QStringLiteral("black") : it.fill));
            // drawText takes the baseline, not the top: with top 50 and ascent 12 the text is
            // drawn at y 62.
            p.drawText(QPointF(tl.x(), tl.y() + fm.ascent()), it.text);
            break;
        }
        }
    }
    p.restore();
}

QSize ChartCanvas::sizeHint() const
{
    return {width_ + 2 * kRing, height_ + 2 * kRing};
}

QSize ChartCanvas::minimumSizeHint() const
{
    return sizeHint();
}

void ChartCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintItems(p);
    p.setPen(QPen(tkColor(hasFocus() ? highlightColor_ : kRingBackground), kRing));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the pen on the outermost pixels: at width 1102 the sides lie at
    // 0.5 and 1101.5, filling columns 0 and 1101.
    p.drawRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}
