#pragma once
// Statistics of the final torques received since the terminal opened: count, target with USL
// and LSL, average, extremes, spread, sample standard deviation, machine capability C_m and
// its index C_mk; the "Info" texts; and the statistics report file.
//
// Threads: the polling worker collects and updates after each result, the GUI updates on a
// change of tolerance and reads for "Info" and the report. The owner keeps tessel_StatisticsState
// behind one lock, taken for a whole collect-and-update or update or read, so the texts shown
// and the texts saved always agree.
//
// Numbers are read with a strict decimal grammar and shown correctly rounded from the exact
// double, ties to even, with a point whatever the locale.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Targets of the results: numbers (equal numbers count once) and the marker of an angle target.
struct tessel_TargetSet {
    std::set<double> numbers;
    bool hasDeg = false;

    std::size_t size() const { return numbers.size() + (hasDeg ? 1 : 0); }
    bool empty() const { return size() == 0; }
    bool operator==(const tessel_TargetSet &) const = default;
};

// The texts of the "Statistics" frame, as shown.
struct tessel_StatisticsTexts {
    std::string SL = "5%";   // the tolerance chosen in the list
    std::string targetTorque_for_label = "N/A";
    std::string USL = "N/A";
    std::string LSL = "N/A";
    std::string N = "0";
    std::string avg = "N/A";
    std::string min = "N/A";
    std::string max = "N/A";
    std::string spread = "N/A";
    std::string stdev = "N/A";
    std::string Cm = "N/A";
    std::string Cmk = "N/A";
    bool operator==(const tessel_StatisticsTexts &) const = default;
};

// The tolerance list's items.
inline constexpr const char *TESSEL_STATISTICS_TOLERANCES[] = {"3%", "4%", "5%", "6%",
                                                               "7%", "8%", "9%", "10%"};

struct tessel_StatisticsState {
    std::vector<double> tessel_statistics_FinalTorques;   // in order of arrival
    tessel_TargetSet tessel_statistics_TargetTorques;
    bool tessel_statistics_hasNOK = false;
    tessel_StatisticsTexts texts;

    // Back to the state of a fresh terminal: nothing collected, the initial texts.
    void reset() { *this = tessel_StatisticsState(); }
};

// A plain decimal number: optional blanks, an optional sign, digits with at most one point
// and at least one digit ("1.20", "-3", ".5", "7."). No exponent, no '_', no inf or nan.
std::optional<double> tessel_parseDecimal(std::string_view text);

// Reads the target and the final torque back from a print string into the collections. The
// target is added before the final torque is read, so a failure after it keeps the target.
// Returns false when a label is missing or a value is not a plain decimal number.
bool tessel_statistics_parse(std::string_view printString, tessel_StatisticsState &state);

// "Nm", "Kgfcm", "Lbfin" or "Ozfin": the torque caption without "TORQUE [" and "]".
std::string tessel_statistics_unitWord(std::string_view torqueCaption);

// Recomputes every shown text from the collections and the tolerance. torqueCaption is the
// caption read when the worker started; without it the computation fails: C_mk shows "N/A"
// and the texts set before the failure stay.
void _terminal_update_statistics(tessel_StatisticsState &state,
                                 const std::optional<std::string> &torqueCaption);

// What the worker does for each new result: a NOK result raises the flag, then the parse (a
// failure shows C_mk "N/A") and the update. Returns the outcome of the parse.
bool tessel_statistics_addResult(std::string_view printString, tessel_StatisticsState &state,
                                 const std::optional<std::string> &torqueCaption);

// Title and text of the "Info" box for the targets collected.
inline constexpr const char *TESSEL_STATISTICS_INFO_TITLE = "Statistics info";
std::string tessel_statisticsInfoText(const tessel_TargetSet &targets);

// Save dialog and boxes of the statistics file.
inline constexpr const char *TESSEL_STATISTICS_DIALOG_TITLE = "Save As";
inline constexpr const char *TESSEL_STATISTICS_FILE_TYPE = "CSV (comma delimited)";
inline constexpr const char *TESSEL_STATISTICS_FILE_EXTENSION = ".csv";
inline constexpr const char *TESSEL_STATISTICS_SAVED_TEXT = "Statistics report file saved correctly.";

// A report needs two results at least.
inline constexpr int TESSEL_STATISTICS_MIN_RESULTS = 2;

// The statistics report: summary, the NOTE line after a NOK result, twelve "name,value" lines
// from the shown texts, then "Rundown results" and every print string (CR LF made LF).
std::string tessel_buildStatisticsReport(const tessel_StatisticsTexts &texts,
                                         std::string_view unitWord, bool hasNOK,
                                         const std::vector<std::string> &printStrings);
