#include "widgets/TkWidgets.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Darkest pixel of a rectangle of a picture, as the sum of its channels.
int darkest(const QImage &picture, const QRect &r)
{
    int dark = 3 * 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            dark = std::min(dark, c.red() + c.green() + c.blue());
        }
    return dark;
}

} // namespace

// A button placed on a grid fills its cell as far as its sticky sides say, as Tk's grid
// stretches it: the Scan Now button over the rows of its interface's fields.
class TstTkWidgetsGrid : public QObject {
    Q_OBJECT
private slots:
    void stickyButtonFillsItsCell_data()
    {
        QTest::addColumn<QString>("sticky");
        QTest::addColumn<int>("rowspan");
        QTest::addColumn<bool>("fillsHeight");
        QTest::addColumn<bool>("fillsWidth");
        QTest::newRow("nsew over two rows") << "nsew" << 2 << true << true;
        QTest::newRow("nsew over three rows, one of them empty") << "nsew" << 3 << true << true;
        QTest::newRow("ns only") << "ns" << 2 << true << false;
        QTest::newRow("ew only") << "ew" << 2 << false << true;
        QTest::newRow("no sticky: natural size, centred") << "" << 2 << false << false;
        QTest::newRow("n and w: natural size in the corner") << "nw" << 2 << false << false;
    }
    void stickyButtonFillsItsCell()
    {
        QFETCH(QString, sticky);
        QFETCH(int, rowspan);
        QFETCH(bool, fillsHeight);
        QFETCH(bool, fillsWidth);

        QWidget frame;
        QGridLayout *grid = tk::gridOf(&frame);
        // Two tall rows beside the button, and a wide cell below it that widens its column.
        auto *top = new QLabel(QStringLiteral("Port"), &frame);
        top->setFixedHeight(30);
        auto *bottom = new QLabel(QStringLiteral("Model"), &frame);
        bottom->setFixedHeight(30);
        auto *wide = new QLabel(&frame);
        wide->setFixedSize(200, 10);
        tk::grid(grid, top, 0, 0);
        tk::grid(grid, bottom, 1, 0);
        tk::grid(grid, wide, 3, 1);
        auto *button = new TkButton(&frame);
        button->setText(QStringLiteral("Scan Now"));
        tk::grid(grid, button, 0, 1, rowspan, 1, sticky, 0, 1);
        frame.show();
        settle();

        const QSize natural = button->sizeHint();
        QCOMPARE(button->height() >= 58, fillsHeight);
        if (!fillsHeight)
            QCOMPARE(button->height(), natural.height());
        QCOMPARE(button->width(), fillsWidth ? 200 : natural.width());
    }

    // The read-only list shows its down arrow, also when a style sheet frames the field and its
    // drop-down button; a disabled list shows it greyed.
    void listShowsItsArrow_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("disabled");
        const QString framed = QStringLiteral(
            "QComboBox { background-color: white; border: 1px solid #808080; }"
            " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 12px;"
            " border-left: 1px solid #808080; }");
        QTest::newRow("framed by a style sheet") << framed << false;
        QTest::newRow("the style's own look") << QString() << false;
        QTest::newRow("framed and disabled") << framed << true;
    }
    void listShowsItsArrow()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, disabled);
        TkCombobox list;
        list.addItems({QStringLiteral("5%"), QStringLiteral("10%")});
        list.setStyleSheet(sheet);
        if (disabled)
            tk::configure(&list, QStringLiteral("state"), tk::kDisabled);
        list.show();
        settle();
        const QRect arrow = list.arrowRect();
        QVERIFY(!arrow.isEmpty());
        // The middle of the arrow box, clear of its border lines.
        const QRect middle(arrow.center() - QPoint(1, 1), QSize(3, 3));
        const int dark = darkest(list.grab().toImage(), middle);
        if (disabled)
            QVERIFY2(dark > 3 * 100 && dark < 3 * 220, qPrintable(QString::number(dark)));
        else
            QVERIFY2(dark < 3 * 80, qPrintable(QString::number(dark)));
    }
};

QTEST_MAIN(TstTkWidgetsGrid)
#include "tst_tkwidgets_grid.moc"
