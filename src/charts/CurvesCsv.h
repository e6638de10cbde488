#pragma once
// The curves CSV file: one row per curve sample (time, angle, torque), each result's print
// string on its first row, an empty line before each result, and a header line when the file
// starts with the first result. Nothing is quoted: a comma in a print string adds fields.
//
// Numbers never take the locale's decimal comma. Reals (times, torques) are the shortest text
// that reads back as the same double, with a point and at least one decimal ("0.0", "0.015"),
// in exponent form below 1e-4 and from 1e16 ("5e-05", "1e+16"); angles are whole numbers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// First words of the header line; the torque caption and " ,PRINT STRING" follow.
inline constexpr const char *TESSEL_CURVES_CSV_HEADER_START = "TIME [ sec ], ANGLE [ deg ] ,";
inline constexpr const char *TESSEL_CURVES_CSV_HEADER_END = " ,PRINT STRING";
// The fourth field of every row of a result but its first.
inline constexpr const char *TESSEL_CURVES_CSV_NO_PRINT = "----";

// A real number as the curves file writes it (see above); "inf", "-inf", "nan" when not finite.
std::string tessel_curvesCsvReal(double v);

// The curves of the results, oldest first; index r of every list belongs to result r. The
// print list may hold one entry more (a result listed whose curves are still being read).
struct tessel_CurvesCsvInput {
    std::vector<std::string> printStrings;
    std::vector<std::vector<double>> times;     // seconds
    std::vector<std::vector<double>> torques;   // display unit
    std::vector<std::vector<int>> angles;       // degrees
    std::optional<std::string> torqueCaption;   // "TORQUE [Nm]", ...; none: unit not known

    int resultCount() const { return static_cast<int>(torques.size()); }
};

struct tessel_CurvesCsvText {
    std::string text;                  // line feeds only; the writer turns them into line ends
    std::optional<std::string> failure;  // why no text could be built (nothing to write then)
};

// The header line for a torque caption, with its line feed.
std::string tessel_curvesCsvHeader(const std::string &torqueCaption);

// The block of result r: an empty line, then its rows, each with its line feed. A result whose
// lists are missing or shorter than its times gives a failure and no text.
tessel_CurvesCsvText tessel_curvesCsvBlock(const tessel_CurvesCsvInput &curves, int r);

// The text from result firstResult to the newest, with the header line when firstResult is 0.
// A result whose lists are missing or shorter than its times, or a header without a known
// torque unit, gives a failure and no text.
tessel_CurvesCsvText tessel_buildCurvesCsv(const tessel_CurvesCsvInput &curves, int firstResult);
