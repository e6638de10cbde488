// The diagnostics lines on standard output: the exception print and the custom log line.

#include <QtTest>

#include <source_location>
#include <stdexcept>
#include <string>

#include "core/NumberText.h"
#include "core/Utility.h"
#include "support_stdout.h"

// Lets the optional text serve as a test-data column, which log_data fills and log fetches.
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {
// Turns the line of a captured location into the decimal text the expected messages contain, so
// that no test has to spell out a line number.
std::string lineNumber(const std::source_location &at)
{
    return numtext::formatInt(at.line());
}
} // namespace

class TestUtilityDiagnostics : public QObject {
    Q_OBJECT

private slots:
    void exceptPrintDisabledPrintsNothing();
    void exceptPrintNamesTheFailingStatement();
    void exceptPrintDefaultsToTheHandler();
    void exceptPrintOfAForeignException();
    void exceptPrintOutsideAHandler();
    void log_data();
    void log();
    void logDisabledPrintsNothing();
};

void TestUtilityDiagnostics::exceptPrintDisabledPrintsNothing()
{
    CoutCapture out;
    try {
        throw std::runtime_error("register read failed");
    } catch (...) {
        // An exception is live here, so the silence comes from the flag alone. The second call
        // below runs with none, the case in which an enabled print reports its own failure (see
        // exceptPrintOutsideAHandler).
        utility_except_print(false);
    }
    utility_except_print(false);
    QCOMPARE(out.text(), std::string());
}

void TestUtilityDiagnostics::exceptPrintNamesTheFailingStatement()
{
    CoutCapture out;
    std::source_location at;
    try {
        // The assignment and the throw share one line so that at names the line of the throw. The
        // print quotes the text of that line without its indentation, so the literal in expected
        // repeats it character by character; splitting or reformatting this line breaks the test.
        at = std::source_location::current(); throw std::runtime_error("register read failed");
    } catch (...) {
        utility_except_print(true, at);
    }
    const std::string expected = "Exception in " + std::string(at.file_name()) + ", line "
        + lineNumber(at)
        + " at = std::source_location::current(); throw std::runtime_error(\"register read "
          "failed\");: register read failed\n";
    QCOMPARE(out.text(), expected);
}

void TestUtilityDiagnostics::exceptPrintDefaultsToTheHandler()
{
    CoutCapture out;
    std::source_location handler;
    try {
        throw std::out_of_range("index 9");
    } catch (const std::exception &) {
        // Without a location argument the print reports its own call site, so handler is taken on
        // the same line as the call. The quoted text is again the whole line, both statements
        // included.
        handler = std::source_location::current(); utility_except_print(true);
    }
    const std::string expected = "Exception in " + std::string(handler.file_name()) + ", line "
        + lineNumber(handler)
        + " handler = std::source_location::current(); utility_except_print(true);: index 9\n";
    QCOMPARE(out.text(), expected);
}

void TestUtilityDiagnostics::exceptPrintOfAForeignException()
{
    CoutCapture out;
    try {
        // An int has no what(), so a general wording takes the place of the message. Only the
        // beginning and the end are compared, which leaves the location out.
        throw 42;
    } catch (...) {
        utility_except_print(true);
    }
    const std::string text = out.text();
    QVERIFY2(text.rfind("Exception in ", 0) == 0, text.c_str());
    QVERIFY2(text.ends_with(": unknown exception\n"), text.c_str());
}

void TestUtilityDiagnostics::exceptPrintOutsideAHandler()
{
    CoutCapture out;
    utility_except_print(true);
    const std::string text = out.text();
    QVERIFY2(text.rfind("UTILITY EXCEPT PRINT FAIL: ", 0) == 0, text.c_str());
    QVERIFY(text.ends_with("\n"));
    // One newline in total, together with the ending checked above, means the failure takes
    // exactly one line. The wording after the prefix is left open.
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 1);
}

void TestUtilityDiagnostics::log_data()
{
    using Text = std::optional<std::string>;
    QTest::addColumn<Text>("module");
    QTest::addColumn<Text>("function");
    QTest::addColumn<Text>("message");
    QTest::addColumn<Text>("data");
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << Text() << Text() << Text() << Text()
                              << "- CUSTOM LOG - MODULE:UNKNOWN, FUNCTION:UNKWNON, MSG:, DATA:\n\n";
    QTest::newRow("all given") << Text("Mb") << Text("preparePdu") << Text("built") << Text("[3, 7360]")
                               << "- CUSTOM LOG - MODULE:Mb, FUNCTION:preparePdu, MSG:built, "
                                  "DATA:[3, 7360]\n\n";
    // Defaults apply field by field: function and message are absent here, while module and data
    // keep the given text.
    QTest::newRow("module only") << Text("Progs") << Text() << Text() << Text("12")
                                 << "- CUSTOM LOG - MODULE:Progs, FUNCTION:UNKWNON, MSG:, "
                                    "DATA:12\n\n";
}

void TestUtilityDiagnostics::log()
{
    using Text = std::optional<std::string>;
    QFETCH(Text, module);
    QFETCH(Text, function);
    QFETCH(Text, message);
    QFETCH(Text, data);
    QFETCH(QString, expected);
    CoutCapture out;
    utility_log(true, module, function, message, data);
    QCOMPARE(QString::fromStdString(out.text()), expected);
}

void TestUtilityDiagnostics::logDisabledPrintsNothing()
{
    CoutCapture out;
    utility_log(false);
    utility_log(false, "Mb", "preparePdu", "built", "data");
    QCOMPARE(out.text(), std::string());
}

QTEST_GUILESS_MAIN(TestUtilityDiagnostics)
#include "tst_utility_diagnostics.moc"
