#pragma once
// Keeping windows on the screen, as Tk's own placement keeps its windows and message boxes:
// a window asked for partly past an edge of the screen is shifted back in. Only the parts of a
// screen that windows may cover count (its available area: panels and docks are left out), on
// the screen the window lands on. GUI thread only.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QObject;
class QWindow;

namespace screenfit {

// The frame a window manager draws around the program's windows (title bar and borders), read
// from a shown window: `reference` when it is shown, else any shown window of the program.
// A window not yet shown has no known frame; every window of the program gets the same one.
// Empty when no shown window has a frame yet.
QMargins frameMargins(const QWindow *reference);

// The available area of the screen that holds point, or of the screen nearest to it.
QRect areaAt(QPoint point);

// A window's outer frame moved into area. Past the right or bottom edge it is shifted back
// left or up; a frame larger than the area then keeps its left or top edge on the area's, so
// that its title bar stays on the screen, where the window can be taken and moved.
QRect shiftedInto(const QRect &frame, const QRect &area);

// The inside geometry of a window, `inside` with a frame of `frame` around it, moved so that
// the whole frame lies on `area`; an empty area stands for the area of the screen that the
// frame's outer corner lands on.
QRect keptOnScreen(const QRect &inside, const QMargins &frame, const QRect &area = QRect());

// The inside geometry of a window whose frame's outer corner is asked for at framePos: `size`,
// its inside size, cut so that the frame fits the area (never below `minimum`), then moved so
// that the whole frame lies on the area (keptOnScreen). An empty area: the area of the screen
// that framePos lands on.
QRect placedInside(QPoint framePos, QSize size, QSize minimum, const QMargins &frame,
                   QRect area = QRect());

// Where a frameless window of `size` (a tool-tip) shows beside the pointer: `offset` right of
// and below it; above the pointer where there is no room below it, and shifted back in past the
// right edge, so that it lies wholly on the area. An empty area: the pointer's screen.
QPoint besidePointer(QPoint pointer, QSize size, QPoint offset, QRect area = QRect());

// A window manager frames a window that has just shown at a time of its own, soon after: runs
// `check` (which compares the real frame with the one the window was placed by) at once and
// then a few times over the next two seconds. The calls end with `context`.
void whileFraming(QObject *context, const std::function<void()> &check);
inline constexpr int kFramingMs = 2000;

} // namespace screenfit
