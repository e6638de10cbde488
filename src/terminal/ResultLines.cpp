/*
 * Decodes a result payload to text, splits it at commas and, by the number of fields, either
 * passes it on as a text line or lays it out as a padded summary with the record kept beside it.
 * The remaining functions work on finished print strings: they number them, test them for a failed
 * result or a small model, and normalise line ends.
 */
#include "terminal/ResultLines.h"

#include "terminal/TerminalRegs.h"

#include <array>
#include <ctime>
#include <vector>

namespace {

std::vector<std::string> splitFields(const std::string &text)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Empty fields are kept so that positions stay true to the layout: "a,,b" gives three fields,
    // a trailing comma adds an empty one, and empty text gives one empty field.
    for (;;) {
        const std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) {
            fields.push_back(text.substr(from));
            return fields;
        }
        fields.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
}

std::string ljust(const std::string &s, std::size_t width, char fill = ' ')
{
    // Text already as wide as the column is returned whole, never cut, so a long value pushes the
    // rest of the line to the right.
    return s.size() >= width ? s : s + std::string(width - s.size(), fill);
}

std::string rjust(const std::string &s, std::size_t width, char fill = ' ')
{
    return s.size() >= width ? s : std::string(width - s.size(), fill) + s;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Going on behind the inserted text keeps a replacement from being searched again.
        pos += to.size();
    }
    return text;
}

bool isLeadingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

} // namespace

std::string tessel_localDateTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 256> buf{};
    const std::size_t n = std::strftime(buf.data(), buf.size(), "%x %X", &local);
    return std::string(buf.data(), n);
}

tessel_PrintStringPair buildPrintStrings(std::span<const std::uint8_t> modbusRecvBuf,
                                         const tessel_LocalDateTimeSource &localDateTime)
{
    const std::string record = tessel_decodeTerminalText(modbusRecvBuf);
    const std::vector<std::string> f = splitFields(record);

    // The text line gets its line feed here, and the missing CSV line tells later steps that there
    // is no record to extend.
    if (f.size() < TESSEL_RESULT_MIN_CSV_FIELDS)
        return {replaceAll(record, "TARGET:", "Target: ") + "\n", std::nullopt};

    // A record too short for the layout shows the fields it lacks as empty text.
    auto field = [&f](std::size_t i) -> std::string { return i < f.size() ? f[i] : std::string(); };
    // Index 31 holds the date, so 32 fields are enough; notes at index 32 may still be absent and
    // then read as empty.
    const bool hasDateAndNotes = f.size() > 31;

    std::string line;
    if (!field(0).empty())
        line += "BC: " + field(0) + " ";
    line += ljust(field(1), 4);
    line += "PR:" + ljust(field(2), 3);
    // With fields 12 to 14 as "A", "3" and "10" this adds "SEQ:A 03/10 "; an empty field 12 drops
    // the whole piece.
    if (!field(12).empty())
        line += "SEQ:" + field(12) + " " + rjust(field(13), 2, '0') + "/" + ljust(field(14), 2) + " ";
    line += ljust(field(4), 9);
    line += "s/n: " + ljust(field(5), 9);
    line += "Target:" + rjust(field(6), 5);
    line += ljust(field(7), 7);
    line += "ST: " + ljust(field(8), 6);
    line += "S: " + ljust(field(9), 3) + "rpm ";
    line += "Screw:" + rjust(field(10), 2) + "/" + ljust(field(11), 2) + " ";
    line += "T:" + rjust(field(15), 5) + ljust(field(27), 6) + " A: " + rjust(field(20), 5) + "deg ";
    // The record's own date wins. Otherwise the clock source is asked, and an empty std::function
    // gives no text instead of throwing.
    line += hasDateAndNotes ? field(31) : (localDateTime ? localDateTime() : std::string());
    line += " ";
    if (hasDateAndNotes) {
        const std::string notes = field(32);
        std::size_t start = 0;
        // Only blanks in front of the notes go; those inside or at the end stay.
        while (start < notes.size() && isLeadingBlank(notes[start]))
            ++start;
        line += notes.substr(start);
    }
    line += "\n";
    return {line, record};
}

bool tessel_isNokPrintString(std::string_view printString)
{
    if (printString.starts_with("NOK"))
        return true;
    // With a barcode piece in front the status is no longer at the start, so it is searched for as
    // a whole word between blanks.
    return printString.starts_with("BC:") && printString.find(" NOK ") != std::string_view::npos;
}

std::string tessel_logLinePrefix(int resultNumber)
{
    // Result 7 gives "7)" and three blanks; from 10000 on the prefix is longer than 5 characters
    // and gets no blank.
    return ljust(std::to_string(resultNumber) + ")", 5);
}

std::string tessel_chartResultText(int resultNumber, std::string_view printString)
{
    std::string text = std::to_string(resultNumber) + ")" + std::string(printString);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bool tessel_namesSmallModel(std::string_view printString)
{
    static constexpr std::array<std::string_view, 4> kSmallModels{"NXD-R6", "NXD-R10", "NXD-R15",
                                                                   "NXD-Q1.5"};
    for (const std::string_view model : kSmallModels) {
        if (printString.find(model) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string tessel_crlfToLf(std::string_view text)
{
    // A carriage return without a line feed behind it stays in the text.
    return replaceAll(std::string(text), "\r\n", "\n");
}
