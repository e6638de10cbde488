// The chart's drawing surface: items under ids in creation order, deletion, measured text
// boxes, refused colours, and painting later items over earlier ones.
#include "charts/gui/ChartCanvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <stdexcept>

// Most of these tests use a canvas that is not shown and read its item list or paint it into an
// image. The focus test needs a real, active window.
class TestChartCanvas : public QObject {
    Q_OBJECT

private slots:
    void idsRiseAndItemsKeepCreationOrder();
    void deletingUnknownOrDeletedIdDoesNothing();
    void ovalAndRectangleCornersAreOrdered();
    void unknownColourIsRefused();
    void textBoxFollowsAnchor_data();
    void textBoxFollowsAnchor();
    void paintsLaterItemsOverEarlierOnes();
    void focusRingShowsWhileFocused();
};

void TestChartCanvas::idsRiseAndItemsKeepCreationOrder()
{
    ChartCanvas c(200, 100, QStringLiteral("white"));
    const int a = c.createLine({0, 0}, {10, 10}, QStringLiteral("red"));
    const int b = c.createText({5, 5}, QStringLiteral("t"), QStringLiteral("steelblue"));
    const int d = c.createOval({0, 0}, {4, 4}, QStringLiteral("grey"));
    // Ids start at 1 on a new canvas.
    QCOMPARE(a, 1);
    QVERIFY(a < b && b < d);
    // Deleting from the middle shows two things at once: the remaining items keep their order, and
    // the freed id is not used for the next item.
    c.deleteItem(b);
    const int e = c.createRectangle({1, 1}, {2, 2}, QStringLiteral("white"));
    QVERIFY(e > d);   // an id is never handed out twice
    QList<int> order;
    for (const CanvasItem &it : c.items())
        order << it.id;
    QCOMPARE(order, (QList<int>{a, d, e}));
    QCOMPARE(c.size(), QSize(202, 102));   // the focus ring around the drawing
}

void TestChartCanvas::deletingUnknownOrDeletedIdDoesNothing()
{
    ChartCanvas c(100, 100, QStringLiteral("white"));
    const int a = c.createLine({0, 0}, {10, 10}, QStringLiteral("red"));
    c.deleteItem(a);
    c.deleteItem(a);
    c.deleteItem(12345);
    // An optional without a value is accepted, so an item that was never drawn can be deleted
    // without asking first.
    c.deleteItem(std::nullopt);
    QCOMPARE(c.itemCount(), 0);
    // The box of a deleted item is an empty optional, not an empty rectangle.
    QVERIFY(!c.bbox(a));
}

void TestChartCanvas::ovalAndRectangleCornersAreOrdered()
{
    ChartCanvas c(300, 300, QStringLiteral("white"));
    // The y values come in bottom first, as when a circle is given by its lower left and upper
    // right corners. The stored corners are upper left and lower right: 204 and 196 change places,
    // while x is already in order.
    const int o = c.createOval({96, 204}, {104, 196}, QStringLiteral("red"));
    const CanvasItem *it = c.item(o);
    QVERIFY(it);
    QCOMPARE(it->coords.at(0), QPointF(96, 196));
    QCOMPARE(it->coords.at(1), QPointF(104, 204));
    QCOMPARE(it->outline, QStringLiteral("black"));   // no outline asked: the canvas default
}

void TestChartCanvas::unknownColourIsRefused()
{
    ChartCanvas c(100, 100, QStringLiteral("white"));
    // The colour is checked before the item is added, so a refused call leaves the canvas as it
    // was.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             c.createLine({0, 0}, {1, 1}, QStringLiteral("no such colour")));
    QCOMPARE(c.itemCount(), 0);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             ChartCanvas(100, 100, QStringLiteral("no such colour")));
}

void TestChartCanvas::textBoxFollowsAnchor_data()
{
    QTest::addColumn<QString>("anchor");
    // The offsets are fractions of the text size: "ne" puts the left edge a full width to the left
    // of x, and "center" moves the box by half its size both ways.
    QTest::addColumn<double>("dx");   // left edge = x + dx * width
    QTest::addColumn<double>("dy");   // top edge = y + dy * height
    QTest::newRow("nw") << "nw" << 0.0 << 0.0;
    QTest::newRow("ne") << "ne" << -1.0 << 0.0;
    QTest::newRow("center") << "center" << -0.5 << -0.5;
    QTest::newRow("se") << "se" << -1.0 << -1.0;
}

void TestChartCanvas::textBoxFollowsAnchor()
{
    QFETCH(QString, anchor);
    QFETCH(double, dx);
    QFETCH(double, dy);
    ChartCanvas c(500, 500, QStringLiteral("white"));
    const QString text = QStringLiteral(" ( X=1.23, Y=2.0 ) ");
    const QString font = QStringLiteral("Calibri 13");
    const int id = c.createText({200, 100}, text, QStringLiteral("red"), anchor, font);
    const QRectF box = *c.bbox(id);
    // The metrics come from the font the canvas itself resolves for the item, so the test holds
    // whichever font the system substitutes.
    const QFontMetricsF fm(c.fontOf(*c.item(id)));
    QCOMPARE(box.width(), fm.horizontalAdvance(text));
    QCOMPARE(box.height(), fm.height());
    QVERIFY(box.width() > 0 && box.height() > 0);
    QCOMPARE(box.left(), 200 + dx * box.width());
    QCOMPARE(box.top(), 100 + dy * box.height());
}

void TestChartCanvas::paintsLaterItemsOverEarlierOnes()
{
    ChartCanvas c(100, 100, QStringLiteral("white"));
    // The line covers x from 10 to 90 and the rectangle x from 60 to 95, so they overlap between
    // 60 and 90.
    c.createLine({10, 50}, {90, 50}, QStringLiteral("red"));
    c.createRectangle({60, 40}, {95, 60}, QStringLiteral("steelblue"), QStringLiteral("steelblue"));
    QImage img(c.size(), QImage::Format_RGB32);
    QPainter p(&img);
    c.paintItems(p);
    // The painter must let go of the image before its pixels are read.
    p.end();
    // At x = 30 the line is alone, and at x = 75 the later rectangle hides it. The image is not
    // filled beforehand, so the white at (30, 20) comes from paintItems() too.
    QCOMPARE(img.pixelColor(30, 50), QColor(0xFF, 0, 0));
    QCOMPARE(img.pixelColor(75, 50), QColor(0x46, 0x82, 0xB4));
    QCOMPARE(img.pixelColor(30, 20), QColor(0xFF, 0xFF, 0xFF));
}

void TestChartCanvas::focusRingShowsWhileFocused()
{
    QWidget window;
    auto *c = new ChartCanvas(100, 80, QStringLiteral("white"), &window);
    c->setHighlightColor(QStringLiteral("gainsboro"));
    auto *other = new QWidget(&window);
    // A second widget that accepts focus is needed to take it away from the canvas.
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(0, 90, 10, 10);
    window.resize(120, 120);
    window.show();
    window.activateWindow();
    // Activation is asynchronous, and a widget does not get the focus before its window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Row 0 belongs to the ring. Without focus it has a grey of its own, not the highlight colour.
    QCOMPARE(c->grab().toImage().pixelColor(50, 0), QColor(0xD9, 0xD9, 0xD9));
    c->setFocus();
    QTRY_VERIFY(c->hasFocus());
    const QImage img = c->grab().toImage();
    QCOMPARE(img.pixelColor(50, 0), QColor(0xDC, 0xDC, 0xDC));
    // The widget is 102 px wide, so column 101 is the ring's right edge; (50, 40) lies inside the
    // drawing and must stay white.
    QCOMPARE(img.pixelColor(101, 40), QColor(0xDC, 0xDC, 0xDC));
    QCOMPARE(img.pixelColor(50, 40), QColor(0xFF, 0xFF, 0xFF));
}

QTEST_MAIN(TestChartCanvas)
#include "tst_chart_canvas.moc"
