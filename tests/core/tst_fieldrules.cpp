// A field's rules without a window: what a typed text becomes, which box follows, and where
// an arrow press lands.

#include "core/FieldRules.h"

#include <QtTest>

namespace {

// A limit written as text: "" none, "850" a whole number, "850.0" a double.
std::optional<ParamValue> limit(const QString &text)
{
    // This check has to come first: toLongLong() gives 0 for an empty text, so an open side would
    // turn into a limit of 0.
    if (text.isEmpty())
        return std::nullopt;
    // The point decides the type. "20.2" becomes a double and "20" a whole number, so one row can
    // mix both kinds.
    if (text.contains(QLatin1Char('.')))
        return ParamValue(text.toDouble());
    // No conversion flag is read: a text without a point that is no whole number, such as "1e3",
    // would silently become a limit of 0.
    return ParamValue(text.toLongLong());
}

// Builds the part of the rules that the number tests share. Step, linked limit, scale and refusal
// stay as constructed, and a test that needs one sets it on the returned object.
fieldrules_Rules numberRules(const QString &content, int decVals, const QString &min,
                             const QString &max, const QString &def)
{
    fieldrules_Rules r;
    r.content = content;
    r.decVals = decVals;
    r.minVal = limit(min);
    r.maxVal = limit(max);
    // The default is handed over as text, so a row can expect exactly that spelling back, both in
    // the field and at the end of the box's message.
    r.defaultValue = ParamValue(def);
    return r;
}

// Marks an outcome that holds no text, which differs from one that writes an empty text. Some rows
// of scaled_data() spell these characters out, so a change here must be made there too.
const QString kNone = QStringLiteral("<nothing>");

QString orNone(const std::optional<QString> &text)
{
    return text ? *text : kNone;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and its partner then runs once per row, fetching the columns by name and type.
class TestFieldRules : public QObject {
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void linkedLimitThatIsNoNumber();
    void choicesAndNames();
    void step_data();
    void step();
    void scaled_data();
    void scaled();
    void refusedInsteadOfClamped_data();
    void refusedInsteadOfClamped();
};

// Each row streams its values in the order of the columns below, and the types must match. An
// empty min or max leaves that side without a limit.
void TestFieldRules::evaluate_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("decVals");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("box");

    // 007 lies within 0 to 10 and is still rewritten: a valid number is put in its plain form,
    // "7".
    QTest::newRow("whole, within") << "Int" << 1 << "0" << "10" << "1" << "007" << "7" << false;
    QTest::newRow("whole, above both") << "Int" << 1 << "0" << "10" << "1" << "12" << "10" << false;
    // Thirty digits do not fit a 64-bit integer, so the expected text holds only if the digits are
    // kept without passing through one.
    QTest::newRow("whole, beyond 64 bits, no limits")
        << "Int" << 1 << "" << "" << "1" << "123456789012345678901234567890"
        << "123456789012345678901234567890" << false;
    // -8 is below -5, yet neither a text nor a box is expected. An arrow press differs:
    // step_data() expects the limit -5 itself to be written.
    QTest::newRow("whole, below a negative lower limit: left as typed")
        << "Int" << 1 << "-5" << "10" << "1" << "-8" << kNone << false;
    // Ends that cross (an angle maximum held above a target of 30100 and below 30100): a value
    // below the lower end goes to it, one above it to the upper end, and a value at either end
    // stays there, so that evaluating again (the focus leaving after a store) moves nothing.
    QTest::newRow("crossed, between") << "Int" << 1 << "30101" << "30100" << "1" << "0" << "30101" << false;
    QTest::newRow("crossed, above both") << "Int" << 1 << "5" << "3" << "1" << "6" << "3" << false;
    QTest::newRow("crossed, on the lower end") << "Int" << 1 << "30101" << "30100" << "1" << "30101" << "30101" << false;
    QTest::newRow("crossed, on the upper end") << "Int" << 1 << "30101" << "30100" << "1" << "30100" << "30100" << false;
    QTest::newRow("crossed, real on the lower end") << "Float" << 1 << "20.2" << "20" << "1" << "20.2" << "20.2" << false;
    // The value stays at the upper end but gets the field's one decimal, so "20" becomes "20.0".
    QTest::newRow("crossed, real on the upper end") << "Float" << 1 << "20.2" << "20" << "1" << "20" << "20.0" << false;
    QTest::newRow("whole, lower only") << "Int" << 1 << "20" << "" << "1" << "3" << "20" << false;
    QTest::newRow("whole, upper only") << "Int" << 1 << "" << "850" << "1" << "900" << "850" << false;
    // 0.25 is exact in binary, so this is a true tie between 0.2 and 0.3. Rounding half up would
    // give 0.3.
    QTest::newRow("real, rounded, tie to even") << "Float" << 1 << "" << "" << "0.0" << "0.25" << "0.2" << false;
    QTest::newRow("real, whole upper limit shown rounded")
        << "Float" << 1 << "0" << "100" << "0.0" << "150" << "100.0" << false;
    // With one limit alone, the limit is written as it stands, "850". With both limits set, as in
    // the row before, the whole limit 100 gets its decimal and becomes "100.0".
    QTest::newRow("real, whole upper limit alone, unrounded")
        << "Float" << 1 << "" << "850" << "0.0" << "900" << "850" << false;
    // "nan" is no number, and nothing can hold it: the default and the box, as for "abc".
    QTest::newRow("real, nan with both limits") << "Float" << 1 << "0" << "100" << "0.0" << "nan" << "0.0" << true;
    QTest::newRow("real, -NaN, no limits") << "Float" << 1 << "" << "" << "0.3" << "-NaN" << "0.3" << true;
    // A number beyond every double goes to the end on its side, as any number beyond it does;
    // with no end written there, it is as invalid as "nan".
    QTest::newRow("real, inf with both limits") << "Float" << 1 << "0" << "100" << "0.0" << "inf" << "100.0" << false;
    QTest::newRow("real, -1e400 with both limits") << "Float" << 1 << "0.3" << "3" << "0.3" << "-1e400" << "0.3" << false;
    QTest::newRow("real, 1e400, upper only") << "Float" << 1 << "" << "850" << "0.0" << "1e400" << "850" << false;
    QTest::newRow("real, -inf, lower only") << "Float" << 2 << "0.25" << "" << "0.0" << "-inf" << "0.25" << false;
    // 1e308 still fits a double, so this is the ordinary finite case beside the overflowing 1e400.
    QTest::newRow("real, 1e308 with both limits") << "Float" << 1 << "0" << "100" << "0.0" << "1e308" << "100.0" << false;
    QTest::newRow("real, inf, no limits") << "Float" << 1 << "" << "" << "0.3" << "inf" << "0.3" << true;
    QTest::newRow("real, -inf, upper only") << "Float" << 1 << "" << "850" << "0.3" << "-inf" << "0.3" << true;
    // A negative lower limit is not written here, so -inf has no end to go to. Unlike the whole
    // number -8 above, it cannot stay as typed either, hence the default and the box.
    QTest::newRow("real, -inf below a negative lower limit")
        << "Float" << 1 << "-5" << "10" << "0.3" << "-inf" << "0.3" << true;
    QTest::newRow("whole, inf is no whole number") << "Int" << 1 << "0" << "10" << "5" << "inf" << "5" << true;
    // 12.5 is above the limit of 10 but is not clamped to it: the text must be a whole number
    // before the limits count.
    QTest::newRow("invalid whole: default and box") << "Int" << 1 << "0" << "10" << "5" << "12.5" << "5" << true;
    QTest::newRow("empty real: default and box") << "Float" << 1 << "" << "" << "2.5" << "" << "2.5" << true;
}

void TestFieldRules::evaluate()
{
    QFETCH(QString, content);
    QFETCH(int, decVals);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, def);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, box);

    const fieldrules_Outcome out =
        fieldrules_evaluate(numberRules(content, decVals, min, max, def), typed);
    QCOMPARE(orNone(out.text), written);
    // Comparing presence first matters: a failed QCOMPARE leaves the function, so the box is not
    // dereferenced below when it is missing.
    QCOMPARE(out.errorBox.has_value(), box);
    if (box)
        QCOMPARE(*out.errorBox, QStringLiteral("Invalid value!\nResetting to default value: ") + def);
    // A cut belongs to texts that are too long, as in choicesAndNames(); none of the number rows
    // may ask for one.
    QVERIFY(!out.cutTo);
}

void TestFieldRules::linkedLimitThatIsNoNumber()
{
    fieldrules_Rules r = numberRules(QStringLiteral("Int"), 1, QString(), QStringLiteral("10"),
                                     QStringLiteral("1"));
    r.maxLinked = QStringLiteral("2.5");   // not whole: the linked limit wins and fails
    // The same unusable limit is reported in two ways: evaluating throws, while a step returns no
    // outcome at all.
    QVERIFY_THROWS_EXCEPTION(vgui_LimitError, fieldrules_evaluate(r, QStringLiteral("4")));
    QVERIFY(!fieldrules_step(r, QStringLiteral("4"), true));
    r.maxLinked = QStringLiteral("8");
    // The step is added to the linked limit: 8 - 1 = 7. Typing 9 tells the cases apart, as the
    // plain limit of 10 would let it pass and the linked limit without the step would give 8.
    r.upperLimitStep = ParamValue(-1);
    QCOMPARE(orNone(fieldrules_evaluate(r, QStringLiteral("9")).text), QStringLiteral("7"));
}

void TestFieldRules::choicesAndNames()
{
    fieldrules_Rules choice;
    choice.content = QStringLiteral("Values");
    choice.opts = std::make_shared<QStringList>(QStringList{"Off", "On"});
    choice.defaultValue = ParamValue(QStringLiteral("Off"));
    // An exact match needs no rewriting, so no text comes back. "on" below differs in case alone
    // and falls back to the default.
    QVERIFY(!fieldrules_evaluate(choice, QStringLiteral("On")).text);
    QCOMPARE(orNone(fieldrules_evaluate(choice, QStringLiteral("on")).text), QStringLiteral("Off"));

    fieldrules_Rules name;
    name.content = QStringLiteral("Text");
    // For a text field the upper limit is a length, and its fraction is dropped: 4.7 allows 4
    // characters. Rounded to 5, it would let the five-character text below through.
    name.maxVal = ParamValue(4.7);
    const fieldrules_Outcome fits = fieldrules_evaluate(name, QStringLiteral("abcd"));
    QVERIFY(!fits.text && !fits.errorBox && !fits.cutTo);
    const fieldrules_Outcome tooLong = fieldrules_evaluate(name, QStringLiteral("abcdé"));
    QVERIFY(!tooLong.text);
    QCOMPARE(orNone(tooLong.errorBox), QStringLiteral("Too Many Characters Inserted!"));
    // The outcome carries no replacement text, just the length to keep: 4 leaves "abcd".
    QCOMPARE(tooLong.cutTo, std::optional<qsizetype>(4));
    // An infinite limit means any length is accepted. It needs its own handling, because
    // converting infinity to an integer is undefined in C++.
    name.maxVal = ParamValue(std::numeric_limits<double>::infinity());
    QVERIFY(!fieldrules_evaluate(name, QString(300, QLatin1Char('x'))).errorBox);
}

void TestFieldRules::step_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("decVals");
    QTest::addColumn<QString>("stepText");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("written");

    // 25 - 10 = 15 falls below 20, so the limit is written instead.
    QTest::newRow("down onto the lower limit") << "Int" << 1 << "10" << "20" << "850" << "25" << false << "20";
    // 850 + 10 = 860 passes the upper limit and is kept, because the lower limit is missing. The
    // rows that clamp have both limits.
    QTest::newRow("one limit clamps nothing") << "Int" << 1 << "10" << "" << "850" << "850" << true << "860";
    QTest::newRow("rounds before stepping") << "Float" << 1 << "0.1" << "" << "" << "1.26" << false << "1.2";
    QTest::newRow("whole limit shown as real") << "Float" << 1 << "1" << "0" << "850" << "849.5" << true << "850.0";
    // The step is not made whole for a whole-number field: 2 + 0.5 is written as 2.5.
    QTest::newRow("whole field, fractional step") << "Int" << 1 << "0.5" << "" << "" << "2" << true << "2.5";
    // Both the text and the result exceed 64 bits, and the carry adds a digit.
    QTest::newRow("big whole number")
        << "Int" << 1 << "1" << "" << "" << "99999999999999999999" << true << "100000000000000000000";
    QTest::newRow("across zero") << "Int" << 1 << "5" << "" << "" << "3" << false << "-2";
    QTest::newRow("negative limit clamps") << "Int" << 1 << "2" << "-5" << "10" << "-4" << false << "-5";
    // 4 + 1 = 5 is not below the lower end of 5, so the upper end, 3, is taken.
    QTest::newRow("crossed, otherwise the upper end") << "Int" << 1 << "1" << "5" << "3" << "4" << true << "3";
    // An angle minimum at or above 0 and below a target of 0: the upper end, -1, is no angle.
    QTest::newRow("crossed, upper end below zero, down") << "Int" << 1 << "1" << "0" << "-1" << "5" << false << kNone;
    // 0 + 1 = 1 is not below the lower end, which leaves the upper end, -1, and that is not
    // written.
    QTest::newRow("crossed, upper end below zero, up") << "Int" << 1 << "1" << "0" << "-1" << "0" << true << kNone;
    // 0 - 1 = -1 is below the lower end of 0, so 0 is written. The result equals the upper end,
    // yet the lower end decides first.
    QTest::newRow("crossed, upper end below zero, below the lower end")
        << "Int" << 1 << "1" << "0" << "-1" << "0" << false << "0";
}

void TestFieldRules::step()
{
    QFETCH(QString, content);
    QFETCH(int, decVals);
    QFETCH(QString, stepText);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, text);
    QFETCH(bool, up);
    QFETCH(QString, written);

    // The rows have no default of their own; the check of an invalid text at the end relies on
    // this "0".
    fieldrules_Rules r = numberRules(content, decVals, min, max, QStringLiteral("0"));
    // Dereferenced without a check, so each row must give a step text that is not empty.
    r.step = *limit(stepText);
    const auto out = fieldrules_step(r, text, up);
    QVERIFY(out);
    QCOMPARE(orNone(out->text), written);
    QVERIFY(!out->errorBox);

    // Under the same rules, a text that is no number still yields an outcome: the default and the
    // box, with no step applied to the default.
    const auto invalid = fieldrules_step(r, QStringLiteral("x"), up);
    QVERIFY(invalid && invalid->errorBox);
    QCOMPARE(orNone(invalid->text), QStringLiteral("0"));
}

// A field that shows tenths of its values (a value of 433 shows as 43.3) and compares the values
// themselves: its shown-unit limits would round, the values do not.
void TestFieldRules::scaled_data()
{
    QTest::addColumn<QString>("text");
    // The limits are in values while the texts are in shown units: 433.0 here corresponds to
    // "43.3" there.
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("press");      // 0 evaluate, -1 decrement, +1 increment
    QTest::addColumn<QString>("written");

    QTest::newRow("on the lower limit stays") << "43.3" << 433.0 << 500.0 << 0 << "43.3";
    QTest::newRow("below goes to the lower limit as it shows") << "10.0" << 433.0 << 500.0 << 0 << "43.3";
    QTest::newRow("above goes to the upper limit") << "99.0" << 433.0 << 500.0 << 0 << "50.0";
    QTest::newRow("put in the field's decimals first") << "43.3000" << 433.0 << 500.0 << 0 << "43.3";
    // -9.0 stands for -90, below -5, but a negative end is not written and the text stays as
    // typed.
    QTest::newRow("a negative limit is not written") << "-9.0" << -5.0 << 500.0 << 0 << "<nothing>";
    // 43.3 - 0.1 = 43.2 stands for 432, below 433, so the press ends where it began.
    QTest::newRow("arrow below the lower limit") << "43.3" << 433.0 << 500.0 << -1 << "43.3";
    QTest::newRow("arrow within") << "43.3" << 433.0 << 500.0 << 1 << "43.4";
    QTest::newRow("arrow above the upper limit") << "50.0" << 433.0 << 500.0 << 1 << "50.0";
    // Ends that cross hold the value at the lower end, once and for all.
    QTest::newRow("crossed, above both") << "45.0" << 433.0 << 400.0 << 0 << "43.3";
    // 42.0 stands for 420, between the crossed ends 400 and 433. With a scale the lower end wins
    // here and above both ends, where the plain limits of evaluate_data() give the upper end.
    QTest::newRow("crossed, between") << "42.0" << 433.0 << 400.0 << 0 << "43.3";
    QTest::newRow("crossed, on the lower end") << "43.3" << 433.0 << 400.0 << 0 << "43.3";
    QTest::newRow("crossed, arrow") << "43.3" << 433.0 << 400.0 << 1 << "43.3";
    // 0.0 + 0.1 stands for 1, above -1. The end it would go to is negative, so nothing is written.
    QTest::newRow("arrow onto an end below zero") << "0.0" << -5.0 << -1.0 << 1 << "<nothing>";
    // Beyond every double: to the end exactly, as the finite numbers beyond it.
    QTest::newRow("inf to the upper limit") << "inf" << 433.0 << 500.0 << 0 << "50.0";
    QTest::newRow("1e400 to the upper limit") << "1e400" << 433.0 << 500.0 << 0 << "50.0";
    QTest::newRow("-inf to the lower limit") << "-inf" << 433.0 << 500.0 << 0 << "43.3";
    QTest::newRow("-1e400 to the lower limit") << "-1e400" << 433.0 << 500.0 << 0 << "43.3";
    // The typed number is finite, but valueOf multiplies it by 10 and the value overflows to
    // infinity. It must still land on the upper limit.
    QTest::newRow("1e308 to the upper limit") << "1e308" << 433.0 << 500.0 << 0 << "50.0";
    QTest::newRow("crossed, inf") << "inf" << 433.0 << 400.0 << 0 << "43.3";
}

void TestFieldRules::scaled()
{
    QFETCH(QString, text);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, press);
    QFETCH(QString, written);

    // Plain limits that would round the other way, to show they are not used.
    fieldrules_Rules r = numberRules("Float", 1, "44.0", "45.0", "0.5");
    r.step = ParamValue(0.1);
    auto scale = std::make_shared<fieldrules_Scale>();
    scale->valueOf = [](const QString &t) -> std::optional<double> { return t.toDouble() * 10; };
    // The inverse of valueOf, with one decimal: 433 / 10 is shown as "43.3".
    scale->textOf = [](double v) { return QString::number(v / 10, 'f', 1); };
    scale->lower = lower;
    scale->upper = upper;
    r.scale = scale;
    // Evaluating returns a plain outcome and stepping an optional one, so the first is wrapped to
    // give both branches one type.
    const auto out = press == 0 ? std::optional(fieldrules_evaluate(r, text)) : fieldrules_step(r, text, press > 0);
    QVERIFY(out);
    QCOMPARE(orNone(out->text), written);
    QVERIFY(!out->errorBox);

    // A text that is no number goes back to the default, as in every field.
    const fieldrules_Outcome invalid = fieldrules_evaluate(r, QStringLiteral("abc"));
    QCOMPARE(orNone(invalid.text), QStringLiteral("0.5"));
    QVERIFY(invalid.errorBox);
    // So do "nan", and a number beyond every double with no end to go to.
    for (const char *text : {"nan", "-NaN"}) {
        const fieldrules_Outcome out = fieldrules_evaluate(r, QString(text));
        QCOMPARE(orNone(out.text), QStringLiteral("0.5"));
        QVERIFY(out.errorBox);
    }
    // The rules share this object, so the change reaches r. With the lower end now negative, -inf
    // has no end that may be written and falls back to the default.
    scale->lower = -5.0;
    const fieldrules_Outcome below = fieldrules_evaluate(r, QStringLiteral("-inf"));
    QCOMPARE(orNone(below.text), QStringLiteral("0.5"));
    QVERIFY(below.errorBox);
}

void TestFieldRules::refusedInsteadOfClamped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("box");
    const QString refused = QStringLiteral("Out of range: 0 to 65535.");
    QTest::newRow("within") << "65535" << "65535" << "";
    QTest::newRow("above") << "65536" << "1234" << refused;
    // Too big for 64 bits, but still a number out of range: the held text comes back, not the
    // default.
    QTest::newRow("far above") << "99999999999999999999" << "1234" << refused;
    QTest::newRow("below") << "-1" << "1234" << refused;
    // A text that is no number takes the default, 0, and not the held 1234; the refusal covers
    // numbers outside the limits.
    QTest::newRow("no number: the default") << "12a" << "0" << "Invalid value!\nResetting to default value: 0";
}

void TestFieldRules::refusedInsteadOfClamped()
{
    // A number that must not be clamped (a passcode) goes back to the one held before.
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, box);
    fieldrules_Rules r = numberRules("Int", 1, "0", "65535", "0");
    // The first text is what the field goes back to, the second is the box's message. Without
    // this, 65536 would be clamped to 65535 like any other whole number.
    r.refusal = fieldrules_Refusal{QStringLiteral("1234"), QStringLiteral("Out of range: 0 to 65535.")};
    const fieldrules_Outcome out = fieldrules_evaluate(r, typed);
    QCOMPARE(orNone(out.text), written);
    // An absent box becomes an empty text, which is how the "within" row, with its empty box
    // column, expects no message.
    QCOMPARE(out.errorBox.value_or(QString()), box);
}

// Runs the tests without creating an application object, so the code they call must not depend on
// one.
QTEST_APPLESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
