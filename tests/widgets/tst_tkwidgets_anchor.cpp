/*
 * Sets a label's anchor option through tk::configure and compares the Qt alignment that results.
 * Each row pairs one anchor name with its flags, carried as an int, and gets a new label, so no
 * row sees the alignment left by another.
 */
#include "widgets/TkWidgets.h"

#include <QLabel>
#include <QTest>

// A label's anchor places its text as Tk does: "center" is the middle, not a corner that
// happens to share letters with the word.
class TstTkWidgetsAnchor : public QObject {
    Q_OBJECT
private slots:
    void anchorPlacesTheText_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<int>("alignment");
        QTest::newRow("center") << "center" << int(Qt::AlignCenter);
        // A name with one side leaves the other axis centred: "n" is top and horizontally centred,
        // while "ne" sets both axes.
        QTest::newRow("n") << "n" << int(Qt::AlignTop | Qt::AlignHCenter);
        QTest::newRow("ne") << "ne" << int(Qt::AlignTop | Qt::AlignRight);
        QTest::newRow("e") << "e" << int(Qt::AlignVCenter | Qt::AlignRight);
        QTest::newRow("se") << "se" << int(Qt::AlignBottom | Qt::AlignRight);
        QTest::newRow("s") << "s" << int(Qt::AlignBottom | Qt::AlignHCenter);
        QTest::newRow("sw") << "sw" << int(Qt::AlignBottom | Qt::AlignLeft);
        QTest::newRow("w") << "w" << int(Qt::AlignVCenter | Qt::AlignLeft);
        QTest::newRow("nw") << "nw" << int(Qt::AlignTop | Qt::AlignLeft);
    }
    void anchorPlacesTheText()
    {
        QFETCH(QString, anchor);
        QFETCH(int, alignment);
        QLabel label;
        tk::configure(&label, QStringLiteral("anchor"), anchor);
        // The whole value is compared, so a stray extra flag fails as well as a missing one.
        QCOMPARE(int(label.alignment()), alignment);
    }
};

QTEST_MAIN(TstTkWidgetsAnchor)
#include "tst_tkwidgets_anchor.moc"
