// The arrow buttons of a value between arrows: stepping, clamping, options, failures, and how
// other code's bindings on the arrows meet the arrows' own command.

#include "support_fields.h"
#include "widgets/VGui.h"

#include "core/GuiBridge.h"

#include <QApplication>
#include <QTest>

using namespace fieldtest;

// Drives the arrows of a vgui_GuiElement and checks what they leave in the field. Each test fills
// a ParamDesc, builds the element in a fresh Host, writes a text to the shared updateVar, and then
// either calls btnIncCb and btnDecCb directly or sends real mouse events. The result is read back
// from the same updateVar, while the recording dialogs tell whether an error box came up. Tests
// that depend on focus or clicks activate the host first.
class TstVguiArrows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    // Runs before each test function and each data row, so the recorded calls start empty and the
    // exact counts below hold.
    void init() { dialogs_ = installRecordingDialogs(); }

    void numbers_data();
    void numbers();
    void invalidTextResetsThenNextPressStepsFromDefault();
    void unreadableLinkedLimitIgnoresThePress();
    void options_data();
    void options();
    void focusMovesToArrowAndEntryIsEvaluated();
    void bindingRunsBeforeCommandAndOnDisabledArrow();
    void releaseOutsideTheArrowDoesNotStep();

private:
    std::shared_ptr<RecordingDialogs> dialogs_;
};

void TstVguiArrows::numbers_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("decVals");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("minVal");
    QTest::addColumn<QString>("maxVal");
    QTest::addColumn<QString>("linkedMax");   // "" none
    QTest::addColumn<QString>("upperStep");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");

    // 25 - 10 = 15 lies below the lower limit, so the press lands on 20 instead of being refused.
    QTest::newRow("down onto the lower limit") << "Int" << 1 << "10" << "20" << "850" << "" << "0" << "25" << false << "20";
    QTest::newRow("down at the lower limit") << "Int" << 1 << "10" << "20" << "850" << "" << "0" << "20" << false << "20";
    // At one decimal 1.26 becomes 1.3, and one step of 0.1 down gives 1.2.
    QTest::newRow("rounds before stepping") << "Float" << 1 << "0.1" << "" << "" << "" << "0" << "1.26" << false << "1.2";
    // The upper limit is the linked text plus upperLimitStep: 5.00 - 0.01 = 4.99. Stepping 4.99 up
    // gives 5.00, which is clamped back to 4.99.
    QTest::newRow("linked upper minus a hundredth") << "Float" << 2 << "0.01" << "0" << "" << "5.00" << "-0.01" << "4.99" << true << "4.99";
    // Clamping needs both limits. With only the upper one set, 850 + 10 = 860 stands.
    QTest::newRow("one limit clamps nothing") << "Int" << 1 << "10" << "" << "850" << "" << "0" << "850" << true << "860";
    // 849.5 + 1 = 850.5 is clamped to 850, and the limit is then written with the field's one
    // decimal.
    QTest::newRow("whole limit shown as real") << "Float" << 1 << "1" << "0" << "850" << "" << "0" << "849.5" << true << "850.0";
    QTest::newRow("negative lower limit clamps") << "Int" << 1 << "2" << "-5" << "10" << "" << "0" << "-4" << false << "-5";
    // The limits are crossed here (lower 5, upper 3) and the lower one is tested first: 0 + 1 = 1
    // is below 5, so 5 is shown although it exceeds the upper limit.
    QTest::newRow("crossed, below lower") << "Int" << 1 << "1" << "5" << "3" << "" << "0" << "0" << true << "5";
    // 4 + 1 = 5 is not below 5 but is above 3, so the upper limit wins.
    QTest::newRow("crossed, otherwise upper") << "Int" << 1 << "1" << "5" << "3" << "" << "0" << "4" << true << "3";
    // An arrow does not force a whole result, even in an Int field. Wholeness is checked when the
    // entry is evaluated, as focusMovesToArrowAndEntryIsEvaluated shows.
    QTest::newRow("whole field, fractional step") << "Int" << 1 << "0.5" << "" << "" << "" << "0" << "2" << true << "2.5";
    QTest::newRow("real field, whole step") << "Float" << 1 << "1" << "" << "" << "" << "0" << "2.0" << true << "3.0";
    QTest::newRow("three decimals") << "Float" << 3 << "0.001" << "0" << "1" << "" << "0" << "0.1" << true << "0.101";
    // The value has twenty digits and does not fit a 64-bit integer, so stepping must not go
    // through one.
    QTest::newRow("big whole number") << "Int" << 1 << "1" << "" << "" << "" << "0"
        << "99999999999999999999" << true << "100000000000000000000";
}

void TstVguiArrows::numbers()
{
    QFETCH(QString, content);
    QFETCH(int, decVals);
    QFETCH(QString, step);
    QFETCH(QString, minVal);
    QFETCH(QString, maxVal);
    QFETCH(QString, linkedMax);
    QFETCH(QString, upperStep);
    QFETCH(QString, shown);
    QFETCH(bool, up);
    QFETCH(QString, expected);

    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), content);
    d.decVals = decVals;
    d.step = numberOrNone(step);
    d.minVal = numberOrNone(minVal);
    d.maxVal = numberOrNone(maxVal);
    // Without a linked text maxUpdateVar stays as valueDesc left it, and the row's maxVal alone
    // gives the upper limit.
    if (!linkedMax.isEmpty())
        d.maxUpdateVar = TkVar::newString(linkedMax);
    d.upperLimitStep = numberOrNone(upperStep);
    // The descriptor is complete before the element is built. Afterwards the test and the element
    // meet only in updateVar.
    vgui_GuiElement f(host.frame, 0, 0, d);

    d.updateVar->set(shown);
    up ? f.btnIncCb() : f.btnDecCb();
    QCOMPARE(d.updateVar->get(), expected);
    // A press marks the field in every row, even where clamping leaves the same text, as with 20
    // at the lower limit.
    QVERIFY(f.valChanged);
    QVERIFY(dialogs_->calls().empty());
}

// A press on unreadable text does not step. It writes the default and reports it once, and only
// the next press steps, from 100 to 110.
void TstVguiArrows::invalidTextResetsThenNextPressStepsFromDefault()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.default_ = 100;
    d.step = 10;
    vgui_GuiElement f(host.frame, 0, 0, d);

    d.updateVar->set(QString());
    f.btnIncCb();
    QCOMPARE(d.updateVar->get(), QStringLiteral("100"));
    const auto errors = dialogs_->errors();
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Error"));
    QCOMPARE(errors[0].text, QStringLiteral("Invalid value!\nResetting to default value: 100"));
    f.btnIncCb();
    QCOMPARE(d.updateVar->get(), QStringLiteral("110"));

    // "nan" is no number to step from either, whatever the limits.
    ParamDesc r = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Float"));
    r.default_ = 0.5;
    r.step = 0.1;
    r.minVal = 0;
    r.maxVal = 10;
    vgui_GuiElement g(host.frame, 1, 0, r);
    // Comparisons with NaN are false, so a limit check alone would let this text through. It has
    // to be rejected as a number first.
    r.updateVar->set(QStringLiteral("nan"));
    g.btnDecCb();
    QCOMPARE(r.updateVar->get(), QStringLiteral("0.5"));
    // The list still holds the box from the first field, so two means exactly one more.
    QCOMPARE(dialogs_->errors().size(), std::size_t(2));
}

// A linked limit that does not suit the content ends the press before the shown text is examined.
// Otherwise "oops" would bring the error box and the reset seen in the test above.
void TstVguiArrows::unreadableLinkedLimitIgnoresThePress()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.minUpdateVar = TkVar::newString(QStringLiteral("1.5"));   // not whole
    vgui_GuiElement f(host.frame, 0, 0, d);
    d.updateVar->set(QStringLiteral("oops"));   // limits are read first: still no box
    f.btnIncCb();
    QCOMPARE(d.updateVar->get(), QStringLiteral("oops"));
    QVERIFY(dialogs_->calls().empty());
}

void TstVguiArrows::options_data()
{
    QTest::addColumn<QStringList>("opts");   // empty: the descriptor gives none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("presses");   // "+" or "-"
    QTest::addColumn<QString>("expected");

    const QStringList offOn{"Off", "On"};
    QTest::newRow("down at the first stays") << offOn << "Off" << QStringList{"-"} << "Off";
    QTest::newRow("up at the last stays") << offOn << "On" << QStringList{"+"} << "On";
    QTest::newRow("up then down") << offOn << "Off" << QStringList{"+", "-"} << "Off";
    // Without options in the descriptor the field has its own list, which ends at Option-3: the
    // third press finds no next entry and stays.
    QTest::newRow("fallback options") << QStringList() << "Option-1" << QStringList{"+", "+", "+"} << "Option-3";
    // The position is looked up from the text on every press. From "A" at index 0 the press shows
    // index 1, also "A", which the next press finds at index 0 again, so "B" is not reached.
    QTest::newRow("repeated text sticks to its first copy")
        << QStringList{"A", "A", "B"} << "A" << QStringList{"+", "+", "+"} << "A";
    QTest::newRow("unknown text does nothing") << offOn << "Maybe" << QStringList{"+"} << "Maybe";
}

void TstVguiArrows::options()
{
    QFETCH(QStringList, opts);
    QFETCH(QString, shown);
    QFETCH(QStringList, presses);
    QFETCH(QString, expected);
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Values"));
    if (!opts.isEmpty())
        d.opts = std::make_shared<QStringList>(opts);
    vgui_GuiElement f(host.frame, 0, 0, d);
    d.updateVar->set(shown);
    // Presses run in order on one element, so each starts from the text the previous one left.
    for (const QString &p : presses)
        p == QLatin1String("+") ? f.btnIncCb() : f.btnDecCb();
    QCOMPARE(d.updateVar->get(), expected);
}

void TstVguiArrows::focusMovesToArrowAndEntryIsEvaluated()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.default_ = 7;
    // Half a step on a whole-number field makes the arrow's own result, 4 + 0.5, one that the
    // entry's evaluation refuses. That makes the evaluation visible.
    d.step = 0.5;
    vgui_GuiElement f(host.frame, 0, 0, d);
    // The entry must own the focus before the click, or there would be no focus-out to trigger its
    // evaluation.
    f.widget->setFocus();
    d.updateVar->set(QStringLiteral("4"));
    QTest::mouseClick(f.btnInc, Qt::LeftButton);
    // The press shows 4.5 and takes the focus; the entry's focus-out then finds 4.5 no whole
    // number and resets it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.btnInc.data()));
    QCOMPARE(d.updateVar->get(), QStringLiteral("7"));
    QCOMPARE(dialogs_->errors().size(), std::size_t(1));

    // With the focus already on the arrow, no evaluation follows the press.
    QTest::mouseClick(f.btnInc, Qt::LeftButton);
    QCOMPARE(d.updateVar->get(), QStringLiteral("7.5"));
    QCOMPARE(dialogs_->errors().size(), std::size_t(1));
}

void TstVguiArrows::bindingRunsBeforeCommandAndOnDisabledArrow()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Values"));
    d.opts = std::make_shared<QStringList>(QStringList{"Off", "On"});
    d.default_ = QStringLiteral("Off");
    vgui_GuiElement f(host.frame, 0, 0, d);
    QStringList seen;
    tk::bind(f.btnInc, QStringLiteral("<ButtonRelease-1>"), [&](const tk::Event &e) {
        // section('_', 1) drops everything up to the first underscore of the object name, leaving
        // the widget's own part, such as "btnInc".
        seen << e.widget->objectName().section('_', 1) + ":" + d.updateVar->get();
    });

    QTest::mouseClick(f.btnInc, Qt::LeftButton);
    QCOMPARE(seen, QStringList{"btnInc:Off"});   // the value from before the press
    QCOMPARE(d.updateVar->get(), QStringLiteral("On"));

    // Back to the first option, so that a step would show. At "On", the last one, a press changes
    // nothing anyway.
    d.updateVar->set(QStringLiteral("Off"));
    f.disableElementWidgets();
    QTest::mouseClick(f.btnInc, Qt::LeftButton);
    QCOMPARE(seen.size(), 2);                   // the binding still fires
    QCOMPARE(d.updateVar->get(), QStringLiteral("Off"));   // the command does not
}

// The binding and the command differ on where the button is let go: the binding fires for a
// release anywhere once the press was on the arrow, whereas the command needs the release over the
// arrow itself.
void TstVguiArrows::releaseOutsideTheArrowDoesNotStep()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.default_ = 3;
    vgui_GuiElement f(host.frame, 0, 0, d);
    int releases = 0;
    tk::bind(f.btnDec, QStringLiteral("<ButtonRelease-1>"), [&](const tk::Event &) { ++releases; });
    QTest::mousePress(f.btnDec, Qt::LeftButton);
    QTest::mouseRelease(f.btnDec, Qt::LeftButton, {}, QPoint(-50, -50));
    QCOMPARE(releases, 1);
    QCOMPARE(d.updateVar->get(), QStringLiteral("3"));
}

// The class has Q_OBJECT inside a .cpp, so the generated .moc has to be included here. Without it
// the meta-object is undefined at link time.
QTEST_MAIN(TstVguiArrows)
#include "tst_vgui_arrows.moc"
