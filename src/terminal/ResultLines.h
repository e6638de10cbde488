#pragma once
// Result lines: the controller's result string turned into the one-line summary the terminal
// lists (the print string) and the controller's own comma-separated record (the CSV line).
//
// The controller sends a result either as a record of comma-separated fields or as a plain
// text line, following its "Results Format" setting; the number of fields alone tells them
// apart. A record shorter than the layout needs shows its missing fields as empty text: every
// result gives a pair, so the result lists keep one entry per result.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The local date and time of a record that carries none: the locale's date, a blank, the
// locale's time ("%x %X"). Tests give a fixed text.
using tessel_LocalDateTimeSource = std::function<std::string()>;

// The desktop's clock, formatted in the process locale.
std::string tessel_localDateTimeNow();

struct tessel_PrintStringPair {
    std::string printString;                // ends with exactly one line feed
    std::optional<std::string> csvLine;     // none for a result sent as a text line
    bool operator==(const tessel_PrintStringPair &) const = default;
};

// Records with fewer fields than this come as text lines.
inline constexpr int TESSEL_RESULT_MIN_CSV_FIELDS = 10;

// The print string and CSV line of a result string (the data bytes of the result registers).
tessel_PrintStringPair buildPrintStrings(std::span<const std::uint8_t> modbusRecvBuf,
                                         const tessel_LocalDateTimeSource &localDateTime
                                         = tessel_localDateTimeNow);

// A listed result is not OK when its print string starts with "NOK", or starts with the
// barcode piece and holds the word " NOK ".
bool tessel_isNokPrintString(std::string_view printString);

// The log's number in front of a print string: "n)" filled with blanks to 5 characters.
std::string tessel_logLinePrefix(int resultNumber);

// The chart window's text of a result: its number, ")" and the print string, without blanks
// between them and without trailing line feeds.
std::string tessel_chartResultText(int resultNumber, std::string_view printString);

// The models whose torque curves arrive in mNm, found anywhere in the print string.
bool tessel_namesSmallModel(std::string_view printString);

// Every carriage return + line feed pair reduced to a line feed.
std::string tessel_crlfToLf(std::string_view text);
