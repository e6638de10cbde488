// Every window and pop-up fits a 1366 x 768 screen and shows its texts whole: no caption,
// button or tab text wider than the room it is given, no widget reaching past its window, and
// the terminal's rows within its fixed width in every torque unit with the longest texts.

#include "shots/WindowScenes.h"

#include "app/MainWindow.h"
#include "app/Tessel.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

QString nameOf(const QWidget *w)
{
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text.simplified());
}

int widestLine(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The room a widget may draw in: its window, or the width of the scrolled view it sits in
// (such content scrolls up and down, never sideways).
QRect roomOf(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p) {
            const QRect view(p->mapTo(window, QPoint(0, 0)), p->size());
            return QRect(view.left(), -1000000, view.width(), 2000000);
        }
    }
    return window->rect();
}

void textFaults(const QWidget *w, QStringList &faults)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->wordWrap())
            return;
        const int room = label->contentsRect().width() - 2 * label->margin();
        const int need = widestLine(label->fontMetrics(), label->text());
        if (need > room)
            faults << QStringLiteral("%1: text %2 px in %3 px").arg(nameOf(w)).arg(need).arg(room);
    } else if (auto *button = qobject_cast<const QPushButton *>(w)) {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        int need = widestLine(button->fontMetrics(), button->text());
        if (!button->icon().isNull())
            need += button->iconSize().width() + 4;
        if (need > contents.width())
            faults << QStringLiteral("%1: text %2 px in %3 px").arg(nameOf(w)).arg(need).arg(contents.width());
    } else if (auto *tabs = qobject_cast<const QTabBar *>(w)) {
        for (const QToolButton *scroller : tabs->findChildren<QToolButton *>()) {
            if (scroller->isVisible())
                faults << QStringLiteral("%1: its tabs scroll").arg(nameOf(w));
        }
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            const int need = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
            if (r.right() >= tabs->width() || r.left() < 0 || need > r.width())
                faults << QStringLiteral("tab \"%1\": %2 px of text in [%3, %4] of a %5 px bar")
                              .arg(tabs->tabText(i))
                              .arg(need)
                              .arg(r.left())
                              .arg(r.right())
                              .arg(tabs->width());
        }
    } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.currentText = combo->currentText();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            const int need = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
            if (need > field.width())
                faults << QStringLiteral("%1: item \"%2\" %3 px in %4 px")
                              .arg(nameOf(w), combo->itemText(i))
                              .arg(need)
                              .arg(field.width());
        }
    }
}

// What does not fit in a shown window, one line per fault.
QStringList layoutFaults(QWidget *window, int maxWidth, int maxHeight)
{
    QStringList faults;
    if (window->width() > maxWidth)
        faults << QStringLiteral("window %1 px wide, at most %2").arg(window->width()).arg(maxWidth);
    if (window->height() > maxHeight)
        faults << QStringLiteral("window %1 px tall, at most %2").arg(window->height()).arg(maxHeight);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!roomOf(w, window).contains(r))
            faults << QStringLiteral("%1 at (%2, %3) %4 x %5 reaches outside its window (%6 x %7)")
                          .arg(nameOf(w))
                          .arg(r.x())
                          .arg(r.y())
                          .arg(r.width())
                          .arg(r.height())
                          .arg(window->width())
                          .arg(window->height());
        textFaults(w, faults);
    }
    return faults;
}

// Sides of a button that are drawn in the colour around it: a button without a frame shows its
// text on the background, like a label. Read from a picture of the window that holds it.
QStringList unframedSides(QWidget *window, const QAbstractButton *button)
{
    const QImage picture = window->grab().toImage();
    const QRect r(button->mapTo(window, QPoint(0, 0)), button->size());
    const QColor around = picture.pixelColor(std::max(0, r.left() - 3), r.center().y());
    const auto same = [&](QPoint p) {
        const QColor c = picture.pixelColor(p);
        return std::abs(c.red() - around.red()) + std::abs(c.green() - around.green())
                   + std::abs(c.blue() - around.blue())
               < 40;
    };
    QStringList sides;
    if (same(QPoint(r.left(), r.center().y())))
        sides << QStringLiteral("left");
    if (same(QPoint(r.right(), r.center().y())))
        sides << QStringLiteral("right");
    if (same(QPoint(r.center().x(), r.top())))
        sides << QStringLiteral("top");
    if (same(QPoint(r.center().x(), r.bottom())))
        sides << QStringLiteral("bottom");
    return sides;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!guibridge::isInstalled())
            guibridge::install();
        setDialogService(std::make_shared<ScriptedDialogService>());
        tessel_StartUp();
        scenes::settle();
    }
    void cleanupTestCase() { tessel_TearDown(); }

    void everyWindowFits_data();
    void everyWindowFits();
    void checkerSeesCutText();
    void messageBoxButtonsAreFramed_data() { everyWindowFits_data(); }
    void messageBoxButtonsAreFramed();
    void checkerSeesUnframedButton();
};

void TestLayout::everyWindowFits_data()
{
    QTest::addColumn<int>("scene");
    const std::vector<scenes::WindowScene> list = scenes::windowScenes();
    for (std::size_t i = 0; i < list.size(); ++i)
        QTest::newRow(list[i].name.c_str()) << static_cast<int>(i);
}

void TestLayout::everyWindowFits()
{
    QFETCH(int, scene);
    const scenes::WindowScene s = scenes::windowScenes().at(static_cast<std::size_t>(scene));
    QWidget *window = s.open();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    const QStringList faults = layoutFaults(window, s.maxWidth, s.maxHeight);
    s.close();
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QStringLiteral("\n    "))));
}

// The checker itself: a label narrower than its text, a button cut short and a widget placed
// past its window's edge are each reported.
void TestLayout::checkerSeesCutText()
{
    QWidget window;
    window.resize(200, 100);
    auto *label = new QLabel(QStringLiteral("a caption far too long for its room"), &window);
    label->setGeometry(0, 0, 40, 20);
    auto *button = new QPushButton(QStringLiteral("Save Statistics"), &window);
    button->setGeometry(0, 30, 30, 25);
    auto *outside = new QLabel(&window);
    outside->setGeometry(180, 80, 50, 50);
    window.show();
    scenes::settle();
    const QStringList faults = layoutFaults(&window, 1366, 736);
    QCOMPARE(faults.filter(QStringLiteral("a caption")).size(), 1);
    QCOMPARE(faults.filter(QStringLiteral("Save Statistics")).size(), 1);
    QCOMPARE(faults.filter(QStringLiteral("reaches outside")).size(), 1);
}

// A box that a window opens (a save's "CSV file saved correctly.", an error) shows its OK as a
// button, whatever styles the window and the program set for their own widgets.
void TestLayout::messageBoxButtonsAreFramed()
{
    QFETCH(int, scene);
    const scenes::WindowScene s = scenes::windowScenes().at(static_cast<std::size_t>(scene));
    QWidget *window = s.open();
    QVERIFY(window);
    QStringList sides;
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("OK"), QStringLiteral("CSV file saved correctly."),
                        QMessageBox::Ok, window);
        box.show();
        scenes::settle();
        sides = unframedSides(&box, box.button(QMessageBox::Ok));
    }
    s.close();
    if (!sides.isEmpty())
        QFAIL(qPrintable(QStringLiteral("the OK button has no edge at its %1").arg(sides.join(QStringLiteral(", ")))));
}

// The checker itself: a button styled without a border, on its window's colour, is reported.
void TestLayout::checkerSeesUnframedButton()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QWidget { background-color: white; }"
                                        " QPushButton { border: none; background-color: white; }"));
    window.resize(200, 100);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    button->setGeometry(50, 30, 80, 30);
    window.show();
    scenes::settle();
    QCOMPARE(unframedSides(&window, button).size(), 4);
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
