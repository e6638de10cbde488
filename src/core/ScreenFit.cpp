/*
 * Computes window positions that keep a whole frame within a screen's available area. The placing
 * functions pick an area through areaAt when given an empty one, and leave the final move to
 * shiftedInto. Positions are worked out on the outer frame and carried back to the inside
 * geometry. Nothing here moves a window; callers receive rectangles and points.
 */
#include "core/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace screenfit {

namespace {

QMargins marginsOf(const QWindow *w)
{
    return w && w->isVisible() && w->isTopLevel() ? w->frameMargins() : QMargins();
}

// Squared distance from a point to a rectangle; 0 inside it.
long long distance2(QPoint p, const QRect &r)
{
    const long long dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const long long dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

QMargins frameMargins(const QWindow *reference)
{
    const QMargins own = marginsOf(reference);
    if (!own.isNull())
        return own;
    for (const QWindow *w : QGuiApplication::topLevelWindows()) {
        const QMargins m = marginsOf(w);
        if (!m.isNull())
            return m;
    }
    return {};
}

QRect areaAt(QPoint point)
{
    const QScreen *nearest = nullptr;
    long long best = std::numeric_limits<long long>::max();
    for (const QScreen *s : QGuiApplication::screens()) {
        // Measured against the full geometry, so a point over a panel still finds its own screen,
        // though only the available area is returned. On equal distances the screen listed first
        // wins.
        const long long d = distance2(point, s->geometry());
        if (d < best) {
            best = d;
            nearest = s;
        }
    }
    if (!nearest)
        nearest = QGuiApplication::primaryScreen();
    return nearest ? nearest->availableGeometry() : QRect();
}

QRect shiftedInto(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    // Left and top come last so that they win when the frame is too large. In an area spanning x 0
    // to 99, a frame 120 wide at x 10 first moves to -20, then back to 0.
    QRect r = frame;
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect keptOnScreen(const QRect &inside, const QMargins &frame, const QRect &area)
{
    const QRect outer = inside.marginsAdded(frame);
    const QRect kept = shiftedInto(outer, area.isEmpty() ? areaAt(outer.topLeft()) : area);
    // The inside moves by the same shift as its frame, so its size is unchanged.
    return inside.translated(kept.topLeft() - outer.topLeft());
}

QRect placedInside(QPoint framePos, QSize size, QSize minimum, const QMargins &frame, QRect area)
{
    if (area.isEmpty())
        area = areaAt(framePos);
    // The minimum is applied last and beats the area, so the frame may still be larger than the
    // area.
    if (!area.isEmpty())
        size = size.boundedTo(area.size().shrunkBy(frame)).expandedTo(minimum);
    const QRect inside(framePos + QPoint(frame.left(), frame.top()), size);
    return keptOnScreen(inside, frame, area);
}

QPoint besidePointer(QPoint pointer, QSize size, QPoint offset, QRect area)
{
    if (area.isEmpty())
        area = areaAt(pointer);
    QRect r(pointer + offset, size);
    // With the pointer at y 95 and an offset of 10, the bottom edge goes to 85. If that passes the
    // top of the area, shiftedInto brings it back down.
    if (!area.isEmpty() && r.bottom() > area.bottom())
        r.moveBottom(pointer.y() - offset.y());
    return shiftedInto(r, area).topLeft();
}

void whileFraming(QObject *context, const std::function<void()> &check)
{
    // Even the 0 ms check waits for the event loop, so it runs after this function has returned.
    for (int ms : {0, 50, 200, 500, 1000, kFramingMs})
        QTimer::singleShot(ms, context, check);
}

} // namespace screenfit
