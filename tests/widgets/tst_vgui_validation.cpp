// The field's evaluation: number grammar, rounding, fixed and linked limits, options, text
// length, the error boxes, the Return/keypad-Enter handler, and evaluation from a worker.

#include "support_fields.h"
#include "widgets/VGui.h"

#include "core/GuiBridge.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <thread>

using namespace fieldtest;

namespace {

// Puts raw text into a field's shared variable, has the field evaluate it, and compares the
// variable and the recorded message boxes with what is expected. Evaluation is started directly
// with entryEval(), by key and focus events, or from a worker thread. The routes differ: events
// also run the after-evaluation callback and swallow a linked-limit error, while direct calls skip
// the callback and let the error through. Fields are built before the text is set, because
// building writes the default into the variable. This prefix starts the box for an unusable
// number, and the default's text follows it.
const QString kInvalid = QStringLiteral("Invalid value!\nResetting to default value: ");

} // namespace

class TstVguiValidation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { guibridge::install(); }
    // Assigned anew before each test and each data row, so the box counts below can be exact.
    void init() { dialogs_ = installRecordingDialogs(); }

    void numbers_data();
    void numbers();
    void linkedLimits_data();
    void linkedLimits();
    void unreadableLinkedLimitStopsWithoutWriting_data();
    void unreadableLinkedLimitStopsWithoutWriting();
    void options_data();
    void options();
    void tooLongTextIsReportedThenCut();
    void textWithinLimitIsLeftAlone();
    void textLimitThatNeverBindsKeepsText_data();
    void textLimitThatNeverBindsKeepsText();
    void returnMovesFocusToCaptionKeypadEnterDoesNot();
    void afterEvalCallbackSeesCorrectedValue();
    void focusOutDuringOwnErrorBoxDoesNotEvaluateAgain();
    void workerEvaluationRunsOnGuiThreadAndWaits();
    void workerGetsLinkedLimitError();

private:
    // Besides listing the boxes, the recorder runs whileErrorShown while an error box is open,
    // which lets tests look at or disturb the field in the middle of an evaluation.
    std::shared_ptr<RecordingDialogs> dialogs_;
};

// Limits are given as text so that a row can choose between a whole number and a double. The
// difference shows in the output: a limit may be written back in its own form, such as "850" in a
// real field.
void TstVguiValidation::numbers_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("decVals");
    QTest::addColumn<QString>("minVal");   // "" none, "850" whole, "850.0" double
    QTest::addColumn<QString>("maxVal");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("box");

    // Whole numbers
    QTest::newRow("leading zeros") << "Int" << 1 << "0" << "10" << "1" << "007" << "7" << false;
    QTest::newRow("blanks around") << "Int" << 1 << "0" << "100" << "1" << " 12\t" << "12" << false;
    QTest::newRow("plus sign") << "Int" << 1 << "0" << "10" << "1" << "+5" << "5" << false;
    // Single underscores between digits are accepted, as in Python number literals.
    QTest::newRow("underscore between digits") << "Int" << 1 << "" << "" << "1" << "1_000" << "1000" << false;
    // Thirty digits are far beyond 64 bits, so the value must not pass through a fixed-size
    // integer.
    QTest::newRow("many digits, no limits") << "Int" << 1 << "" << "" << "1"
        << "123456789012345678901234567890" << "123456789012345678901234567890" << false;
    QTest::newRow("below 0..10") << "Int" << 1 << "0" << "10" << "1" << "-3" << "0" << false;
    QTest::newRow("above 0..10") << "Int" << 1 << "0" << "10" << "1" << "12" << "10" << false;
    QTest::newRow("at the upper limit") << "Int" << 1 << "0" << "10" << "1" << "10" << "10" << false;
    // This is larger than any 64-bit integer and must still compare as above 10, not overflow and
    // wrap.
    QTest::newRow("twenty nines") << "Int" << 1 << "0" << "10" << "1" << QString(20, '9') << "10" << false;
    // With both limits given and one of them negative, the value is not pulled into the range: -8
    // stays below -5, and in the next row 4 stays above -1.
    QTest::newRow("below a negative lower limit stays") << "Int" << 1 << "-5" << "10" << "1" << "-8" << "-8" << false;
    QTest::newRow("above a negative upper limit stays") << "Int" << 1 << "0" << "-1" << "1" << "4" << "4" << false;
    // Limits that cross show the order of the checks. The lower one comes first: 4 is below 5 and
    // becomes 5, which is not checked again against the upper 3. In the next row 6 passes the
    // lower limit and is then cut to 3.
    QTest::newRow("crossed, below lower") << "Int" << 1 << "5" << "3" << "1" << "4" << "5" << false;
    QTest::newRow("crossed, above both") << "Int" << 1 << "5" << "3" << "1" << "6" << "3" << false;
    QTest::newRow("lower only, below") << "Int" << 1 << "20" << "" << "1" << "3" << "20" << false;
    QTest::newRow("upper only, above") << "Int" << 1 << "" << "850" << "1" << "900" << "850" << false;

    // Reals
    QTest::newRow("1.26 to one decimal") << "Float" << 1 << "" << "" << "0.0" << "1.26" << "1.3" << false;
    // 0.25 is exact in binary, so it is a true tie and goes to the even digit, 0.2 rather than
    // 0.3.
    QTest::newRow("0.25 ties to even") << "Float" << 1 << "" << "" << "0.0" << "0.25" << "0.2" << false;
    QTest::newRow("whole number gains a point") << "Float" << 1 << "" << "" << "0.0" << "5" << "5.0" << false;
    QTest::newRow("exponent") << "Float" << 1 << "" << "" << "0.0" << "1e3" << "1000.0" << false;
    // The nearest double to 2.675 lies slightly below it, so two decimals give 2.67. Rounding
    // works on the stored value, not on the typed digits.
    QTest::newRow("2.675 below the half") << "Float" << 2 << "" << "" << "0.0" << "2.675" << "2.67" << false;
    QTest::newRow("decVals 0 means three") << "Float" << 0 << "" << "" << "0.0" << "1.23456" << "1.235" << false;
    QTest::newRow("lower only, below") << "Float" << 1 << "0.3" << "" << "0.0" << "0.1" << "0.3" << false;
    // 0.34 rounds to 0.3, which equals the limit and is kept.
    QTest::newRow("lower only, rounds onto it") << "Float" << 1 << "0.3" << "" << "0.0" << "0.34" << "0.3" << false;
    // With just one limit given, the limit is written in its own form, so a whole 850 appears
    // without a decimal point.
    QTest::newRow("whole upper limit unrounded") << "Float" << 1 << "" << "850" << "0.0" << "900" << "850" << false;
    // Reaching the limit counts as hitting it: 850 comes back as "850", not as the "850.0" a
    // rounded real would give.
    QTest::newRow("whole upper limit, equal") << "Float" << 1 << "" << "850" << "0.0" << "850" << "850" << false;
    // With both limits given, the limit is rounded like a value, so a whole 100 is written as
    // "100.0".
    QTest::newRow("both limits, whole limit rounded") << "Float" << 1 << "0" << "100" << "0.0" << "150" << "100.0" << false;
    QTest::newRow("both limits, below zero limit") << "Float" << 1 << "0" << "100" << "0.0" << "-3.5" << "0.0" << false;
    // The negative-limit case in a real field: -8.25 is neither limited nor rounded to one
    // decimal.
    QTest::newRow("negative lower, stays unrounded") << "Float" << 1 << "-5" << "10" << "0.0" << "-8.25" << "-8.25" << false;
    QTest::newRow("inf goes to the upper limit") << "Float" << 1 << "0" << "100" << "0.0" << "inf" << "100.0" << false;
    // -1e400 is too large for a double and becomes minus infinity, which is still below the lower
    // limit and goes to it.
    QTest::newRow("-1e400 goes to the lower limit") << "Float" << 1 << "0" << "100" << "0.0" << "-1e400" << "0.0" << false;

    // Unusable numbers go back to the default with a box
    QTest::newRow("empty whole") << "Int" << 1 << "0" << "10" << "5" << "" << "5" << true;
    // A fraction is refused, not cut down to 12.
    QTest::newRow("fraction in a whole field") << "Int" << 1 << "0" << "100" << "5" << "12.5" << "5" << true;
    QTest::newRow("exponent in a whole field") << "Int" << 1 << "" << "" << "5" << "1e3" << "5" << true;
    QTest::newRow("letters in a real field") << "Float" << 1 << "" << "" << "2.5" << "abc" << "2.5" << true;
    QTest::newRow("comma decimal") << "Float" << 1 << "" << "" << "2.5" << "1,5" << "2.5" << true;
    QTest::newRow("blanks only") << "Float" << 1 << "" << "" << "2.5" << "   " << "2.5" << true;
    QTest::newRow("no default") << "Int" << 1 << "" << "" << "" << "x" << "" << true;
    // No number a record can hold: "nan", and an infinity with no limit to go to.
    QTest::newRow("nan with both limits") << "Float" << 1 << "0" << "100" << "2.5" << "NaN" << "2.5" << true;
    QTest::newRow("no limits, -inf") << "Float" << 1 << "" << "" << "2.5" << "-Infinity" << "2.5" << true;
    QTest::newRow("no limits, 1e400") << "Float" << 1 << "" << "" << "2.5" << "1e400" << "2.5" << true;
}

// Runs one row through entryEval() on an Entry field and checks both the text written back and the
// number of boxes.
void TstVguiValidation::numbers()
{
    QFETCH(QString, content);
    QFETCH(int, decVals);
    QFETCH(QString, minVal);
    QFETCH(QString, maxVal);
    QFETCH(QString, defaultText);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, box);

    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), content);
    d.decVals = decVals;
    d.minVal = numberOrNone(minVal);
    d.maxVal = numberOrNone(maxVal);
    if (!defaultText.isEmpty())
        d.default_ = defaultText;
    vgui_GuiElement f(host.frame, 0, 0, d);

    d.updateVar->set(typed);
    f.entryEval();
    QCOMPARE(d.updateVar->get(), expected);
    const auto errors = dialogs_->errors();
    // The count is compared exactly, so a second box for the same value fails as well. QCOMPARE
    // wants equal types on both sides, hence the std::size_t.
    QCOMPARE(errors.size(), box ? std::size_t(1) : std::size_t(0));
    if (box) {
        QCOMPARE(errors[0].title, QStringLiteral("Error"));
        QCOMPARE(errors[0].text, kInvalid + defaultText);
    }
}

// The limit in force is the linked variable's number plus the step: in the first row 10 + (-1) =
// 9, so 12 becomes 9.
void TstVguiValidation::linkedLimits_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("decVals");
    QTest::addColumn<QString>("linkedMin");   // "" no linked variable
    QTest::addColumn<QString>("lowerStep");
    QTest::addColumn<QString>("linkedMax");
    QTest::addColumn<QString>("upperStep");
    QTest::addColumn<QString>("fixedMax");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole, upper minus one") << "Int" << 1 << "0" << "0" << "10" << "-1" << "" << "12" << "9";
    // The linked 50 wins over the fixed 100. If the fixed limit counted, 70 would stay.
    QTest::newRow("linked beats fixed") << "Int" << 1 << "0" << "0" << "50" << "0" << "100" << "70" << "50";
    QTest::newRow("real, lower plus a tenth") << "Float" << 1 << "2.0" << "0.1" << "10" << "0" << "" << "1.0" << "2.1";
    QTest::newRow("real, upper minus a hundredth") << "Float" << 2 << "0" << "0" << "5.00" << "-0.01" << "" << "7" << "4.99";
    // As a double, 0.25 + 0.1 lies just below 0.35, so one decimal gives 0.3 and not 0.4.
    QTest::newRow("real, offset summed then rounded") << "Float" << 1 << "0" << "0" << "0.25" << "0.1" << "" << "9" << "0.3";
    // A step with a fraction is not rounded for a whole field, so 10 - 0.5 puts "9.5" into the
    // variable.
    QTest::newRow("whole, fractional offset kept") << "Int" << 1 << "0" << "0" << "10" << "-0.5" << "" << "12" << "9.5";
}

void TstVguiValidation::linkedLimits()
{
    QFETCH(QString, content);
    QFETCH(int, decVals);
    QFETCH(QString, linkedMin);
    QFETCH(QString, lowerStep);
    QFETCH(QString, linkedMax);
    QFETCH(QString, upperStep);
    QFETCH(QString, fixedMax);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), content);
    d.decVals = decVals;
    d.maxVal = numberOrNone(fixedMax);
    d.minUpdateVar = TkVar::newString(linkedMin);
    d.maxUpdateVar = TkVar::newString(linkedMax);
    d.lowerLimitStep = numberOrNone(lowerStep);
    d.upperLimitStep = numberOrNone(upperStep);
    vgui_GuiElement f(host.frame, 0, 0, d);

    d.updateVar->set(typed);
    f.entryEval();
    QCOMPARE(d.updateVar->get(), expected);

    // The limit follows the linked field at the next evaluation only.
    if (content == QLatin1String("Int") && upperStep == QLatin1String("-1")) {
        d.maxUpdateVar->set(QStringLiteral("5"));
        QCOMPARE(d.updateVar->get(), expected);
        f.entryEval();
        QCOMPARE(d.updateVar->get(), QStringLiteral("4"));
    }
}

void TstVguiValidation::unreadableLinkedLimitStopsWithoutWriting_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("linked");
    QTest::newRow("empty") << "Float" << "";
    QTest::newRow("not a number") << "Float" << "abc";
    QTest::newRow("real where whole is needed") << "Int" << "5.0";
}

// The value "99x" is unusable too, yet no box appears: the linked limit is read before the value
// is judged, and its error ends the evaluation with the text untouched. In a whole-number field
// even "5.0" is unreadable as a limit.
void TstVguiValidation::unreadableLinkedLimitStopsWithoutWriting()
{
    QFETCH(QString, content);
    QFETCH(QString, linked);
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), content);
    d.maxUpdateVar = TkVar::newString(linked);
    vgui_GuiElement f(host.frame, 0, 0, d);
    d.updateVar->set(QStringLiteral("99x"));
    QVERIFY_THROWS_EXCEPTION(vgui_LimitError, f.entryEval());
    QCOMPARE(d.updateVar->get(), QStringLiteral("99x"));
    QVERIFY(f.valChanged);   // the first step ran
    QVERIFY(dialogs_->errors().empty());

    // Driven by an event, the error ends the handler: no callback, no box.
    bool called = false;
    f.afterEvalCB = std::make_shared<AfterEvalCallback>([&](QEvent *) { called = true; });
    // The event is sent straight to the widget, so the focus-out handler runs without the widget
    // having real focus. The test also shows that the exception does not leave the handler.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(f.widget, &out);
    QVERIFY(!called);
    QVERIFY(dialogs_->errors().empty());
}

void TstVguiValidation::options_data()
{
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    QTest::newRow("an option stays") << true << "On" << "On";
    QTest::newRow("unknown text goes to default") << true << "Maybe" << "Off";
    QTest::newRow("case matters") << true << "on" << "Off";
    QTest::newRow("no default leaves empty text") << false << "Maybe" << "";
}

// The shown text must match an option exactly, including case. A mismatch falls back to the
// default silently, where an unusable number would raise a box.
void TstVguiValidation::options()
{
    QFETCH(bool, withDefault);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Values"));
    d.opts = std::make_shared<QStringList>(QStringList{"Off", "On"});
    if (withDefault)
        d.default_ = QStringLiteral("Off");
    vgui_GuiElement f(host.frame, 0, 0, d);
    d.updateVar->set(shown);
    f.entryEval();
    QCOMPARE(d.updateVar->get(), expected);
    QVERIFY(dialogs_->calls().empty());
}

void TstVguiValidation::tooLongTextIsReportedThenCut()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    // For text content maxVal is a length in characters, not a value.
    d.maxVal = 25;
    vgui_GuiElement f(host.frame, 0, 0, d);
    QString shownWhileBoxOpen;
    // Captures the entry's text while the box is open, to show that the cut happens only after the
    // box closes.
    dialogs_->whileErrorShown = [&] {
        shownWhileBoxOpen = qobject_cast<QLineEdit *>(f.widget.data())->text();
    };

    f.widget->setFocus();
    const QString text25 = QStringLiteral("Station-ABCDEFGHIJKLMNOPQ");
    QCOMPARE(text25.size(), 25);
    QTest::keyClicks(f.widget, text25);
    QVERIFY(dialogs_->errors().empty());
    // The first 25 characters raise nothing. The 26th is evaluated without Return or a change of
    // focus, and is then cut off again.
    QTest::keyClick(f.widget, Qt::Key_Z);   // the release that makes it 26 long
    const auto errors = dialogs_->errors();
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("Error"));
    QCOMPARE(errors[0].text, QStringLiteral("Too Many Characters Inserted!"));
    QCOMPARE(shownWhileBoxOpen, text25 + "z");
    QCOMPARE(d.updateVar->get(), text25);
}

void TstVguiValidation::textWithinLimitIsLeftAlone()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    d.maxVal = 4;
    vgui_GuiElement f(host.frame, 0, 0, d);
    // The text has 4 characters but takes 9 bytes in UTF-8, so counting bytes would report it as
    // too long.
    d.updateVar->set(QStringLiteral("äöü€"));   // characters, not bytes
    f.entryEval();
    QCOMPARE(d.updateVar->get(), QStringLiteral("äöü€"));
    QVERIFY(dialogs_->errors().empty());
}

void TstVguiValidation::textLimitThatNeverBindsKeepsText_data()
{
    QTest::addColumn<QString>("fixedMax");   // "" none
    QTest::addColumn<QString>("linkedMax");  // "" no linked variable
    // 1e300 does not fit an integer, so the limit has to be compared before any conversion to a
    // length.
    QTest::newRow("huge fixed limit") << "1e300" << "";
    QTest::newRow("linked infinity") << "" << "inf";
    QTest::newRow("linked nan") << "" << "nan";
}

// A limit no text length can exceed (or compare with) must neither report nor cut.
void TstVguiValidation::textLimitThatNeverBindsKeepsText()
{
    QFETCH(QString, fixedMax);
    QFETCH(QString, linkedMax);
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Text"));
    d.maxVal = numberOrNone(fixedMax);
    // "inf" and "nan" read as numbers, so they raise no vgui_LimitError as "abc" does. A
    // comparison with NaN is false, which leaves the text alone.
    if (!linkedMax.isEmpty())
        d.maxUpdateVar = TkVar::newString(linkedMax);
    vgui_GuiElement f(host.frame, 0, 0, d);
    d.updateVar->set(QStringLiteral("Station 7"));
    f.entryEval();
    QCOMPARE(d.updateVar->get(), QStringLiteral("Station 7"));
    QVERIFY(dialogs_->errors().empty());
}

// Both keys evaluate: 12 is cut to 10 and -4 is raised to 0. Only Return then moves the focus, and
// it needs the caption to give it to, so withLabel is set.
void TstVguiValidation::returnMovesFocusToCaptionKeypadEnterDoesNot()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.withLabel = true;
    d.minVal = 0;
    d.maxVal = 10;
    vgui_GuiElement f(host.frame, 0, 0, d);

    f.widget->setFocus();
    QTest::keyClicks(f.widget, QStringLiteral("12"));
    // Qt reports the keypad key as Key_Enter and the main one as Key_Return; the field treats them
    // as separate keys.
    QTest::keyClick(f.widget, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(d.updateVar->get(), QStringLiteral("10"));
    QCOMPARE(QApplication::focusWidget(), f.widget.data());

    d.updateVar->set(QStringLiteral("-4"));
    QTest::keyClick(f.widget, Qt::Key_Return);
    QCOMPARE(d.updateVar->get(), QStringLiteral("0"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.Label.data()));
}

void TstVguiValidation::afterEvalCallbackSeesCorrectedValue()
{
    Host host;
    host.activate();
    ParamDesc d = valueDesc(QStringLiteral("Entry"), QStringLiteral("Int"));
    d.maxVal = 10;
    QStringList seen;
    // Reads the variable at the time of the call, so an entry of "10" proves that the correction
    // of 99 was written first. The suffix records that an event was passed along.
    d.afterEvalCB = std::make_shared<AfterEvalCallback>([&](QEvent *e) {
        seen << d.updateVar->get() + (e ? QStringLiteral(" event") : QString());
    });
    vgui_GuiElement f(host.frame, 0, 0, d);
    f.widget->setFocus();
    d.updateVar->set(QStringLiteral("99"));
    QTest::keyClick(f.widget, Qt::Key_Enter, Qt::KeypadModifier);
    // A key click is a press and a release; the callback must run once for the pair.
    QCOMPARE(seen, QStringList{"10 event"});
    f.entryEval();   // a direct evaluation runs no callback
    QCOMPARE(seen.size(), 1);
}

// A focus-out evaluates this kind of field, and an error box takes the focus. Without a guard, the
// box for "abcdef" would start a second evaluation of the same long text and raise another box.
void TstVguiValidation::focusOutDuringOwnErrorBoxDoesNotEvaluateAgain()
{
    Host host;
    // A value between arrows evaluates on focus-out whatever its content.
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Text"));
    d.maxVal = 3;
    vgui_GuiElement f(host.frame, 0, 0, d);
    // The box takes the focus from the entry while the long text is still there.
    int focusOuts = 0;
    dialogs_->whileErrorShown = [&] {
        // Sends just one focus-out. If the guard failed, the nested box would call this hook again
        // and recurse without end.
        if (focusOuts++ > 0)
            return;
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(f.widget, &out);
    };
    d.updateVar->set(QStringLiteral("abcdef"));
    f.entryEval();
    QCOMPARE(dialogs_->errors().size(), std::size_t(1));
    QCOMPARE(d.updateVar->get(), QStringLiteral("abc"));

    // The guard ends with the evaluation: the next one runs normally.
    dialogs_->whileErrorShown = nullptr;
    d.updateVar->set(QStringLiteral("wxyz"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(f.widget, &out);
    // The recorder keeps counting across evaluations, so two means exactly one new box for "wxyz".
    QCOMPARE(dialogs_->errors().size(), std::size_t(2));
    QCOMPARE(d.updateVar->get(), QStringLiteral("wxy"));
}

// A worker may call entryEval(): the work and its box run on the GUI thread, and the call returns
// when the result is in the variable. That is why the worker can read "1.5", the default, right
// after passing in "garbage". Its second value, 12.34, is above the limit of 10 and ends as
// "10.0".
void TstVguiValidation::workerEvaluationRunsOnGuiThreadAndWaits()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Float"));
    d.default_ = 1.5;
    d.minVal = 0;
    d.maxVal = 10;
    vgui_GuiElement f(host.frame, 0, 0, d);
    auto *entry = qobject_cast<QLineEdit *>(f.widget.data());

    std::thread::id boxThread;
    dialogs_->whileErrorShown = [&] { boxThread = std::this_thread::get_id(); };
    std::atomic<bool> done{false};
    QString seenByWorker;
    std::thread worker([&] {
        d.updateVar->set(QStringLiteral("garbage"));
        f.entryEval();   // returns once the box is closed
        seenByWorker = d.updateVar->get();
        d.updateVar->set(QStringLiteral("12.34"));
        f.entryEval();
        f.resetValChanged();
        done = true;
    });
    // Waiting must keep the event loop running, because the worker is blocked until the GUI thread
    // has done the evaluation. A plain join() here would leave both threads waiting for each
    // other.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    worker.join();

    // Plain variables written by the worker are read only after join(), which makes those writes
    // visible to this thread.
    QCOMPARE(seenByWorker, QStringLiteral("1.5"));
    QCOMPARE(boxThread, std::this_thread::get_id());
    const auto errors = dialogs_->errors();
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].text, kInvalid + "1.5");
    QCOMPARE(d.updateVar->get(), QStringLiteral("10.0"));
    // The variable is already final here, but the entry may be refreshed later through the event
    // loop, so its text is polled.
    QTRY_COMPARE(entry->text(), QStringLiteral("10.0"));
    QVERIFY(!f.valChanged);
    QCOMPARE(f.currVal.text(), QStringLiteral("10.0"));
}

// The evaluation fails on the GUI thread, but the error must surface in the thread that called
// entryEval(), and still as vgui_LimitError so that the worker can catch it by type.
void TstVguiValidation::workerGetsLinkedLimitError()
{
    Host host;
    ParamDesc d = valueDesc(QStringLiteral("SelectH"), QStringLiteral("Int"));
    d.maxUpdateVar = TkVar::newString(QStringLiteral("n/a"));
    vgui_GuiElement f(host.frame, 0, 0, d);
    // Starts at 0, meaning not finished, so the wait below can tell a slow worker from either
    // outcome. It is atomic because both threads use it at the same time.
    std::atomic<int> outcome{0};   // 1: error reached the worker, 2: none
    std::thread worker([&] {
        try {
            f.entryEval();
            outcome = 2;
        } catch (const vgui_LimitError &) {
            outcome = 1;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.load() != 0, 10000);
    worker.join();
    QCOMPARE(outcome.load(), 1);
}

QTEST_MAIN(TstVguiValidation)
#include "tst_vgui_validation.moc"
