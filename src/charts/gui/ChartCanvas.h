#pragma once
// The drawing surface of a chart: a widget that paints a display list of items (lines, ovals,
// rectangles, texts) kept under integer ids, in creation order, later items over earlier ones.
// Ids start at 1 and are never reused; deleting an id the canvas does not hold does nothing.
// Colours are Tk colour names; an unknown name is refused when the item is made.
//
// Item coordinates are canvas pixels from the widget's top-left corner. The widget is one
// focus-ring width larger than the drawing on each side, and the ring is drawn over the
// drawing's outermost pixels, as a Tk canvas does.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QPainter;

struct CanvasItem {
    enum class Kind { Line, Oval, Rectangle, Text };

    int id = 0;
    Kind kind = Kind::Line;
    // Line: its two end points. Oval and rectangle: the top-left and bottom-right corners,
    // ordered whichever way they were given. Text: its anchor point.
    std::vector<QPointF> coords;
    QString fill;      // empty: not filled (ovals, rectangles)
    QString outline;   // ovals and rectangles
    double width = 1;  // line and outline width in pixels
    QString text;
    QString anchor;    // text: "center", "n", "ne", "e", "se", "s", "sw", "w", "nw"
    QString font;      // text: a Tk font description; empty is the canvas's default font
};

class ChartCanvas : public QWidget {
    Q_OBJECT
public:
    ChartCanvas(int width, int height, const QString &bg, QWidget *parent = nullptr);

    int createLine(QPointF from, QPointF to, const QString &fill, double width = 1);
    // Filled with `fill` (empty: not filled), outlined in black 1 pixel wide unless told.
    int createOval(QPointF corner1, QPointF corner2, const QString &fill,
                   const QString &outline = QStringLiteral("black"));
    int createRectangle(QPointF corner1, QPointF corner2, const QString &fill,
                        const QString &outline = QStringLiteral("black"));
    int createText(QPointF at, const QString &text, const QString &fill,
                   const QString &anchor = QStringLiteral("center"),
                   const QString &font = QString());

    // Does nothing for an id the canvas does not hold.
    void deleteItem(int id);
    void deleteItem(const std::optional<int> &id);

    // The items in painting order.
    std::vector<CanvasItem> items() const;
    const CanvasItem *item(int id) const;
    bool contains(int id) const;
    int itemCount() const;

    // Bounding box of an item; for a text, its measured extent in its font.
    std::optional<QRectF> bbox(int id) const;

    QFont fontOf(const CanvasItem &item) const;
    QString background() const { return bg_; }
    QString highlightColor() const { return highlightColor_; }
    void setHighlightColor(const QString &name);

    // Paints the drawing (without the focus ring) onto any painter, e.g. an image.
    void paintItems(QPainter &p) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int add(CanvasItem item);

    int width_;
    int height_;
    QString bg_;
    QString highlightColor_ = QStringLiteral("black");
    int nextId_ = 1;
    std::map<int, CanvasItem> items_;   // ids rise with creation, so map order is painting order
};
