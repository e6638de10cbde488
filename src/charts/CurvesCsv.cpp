/*
 * Builds the text of the curves file in memory and hands failures back as messages; it writes no
 * file. Both the single block and the whole text get their rows from appendBlock, so a result
 * reads the same in either. Reals pass through tessel_curvesCsvReal, which takes the shortest
 * digits from std::to_chars and lays them out itself, independent of the locale.
 */
#include "charts/CurvesCsv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

std::string intText(int v)
{
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room.
    // to_chars writes no terminating zero; res.ptr marks the end.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Print strings end in the controller's line end; the row carries the text alone. A line break
// inside the text (a controller set to TXT may send one) becomes a blank, so that every row of
// the file stays one line.
std::string withoutLineEnds(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            // A carriage return and line feed pair counts as one break, so "A\r\nB" becomes "A B"
            // with a single blank.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::string tessel_curvesCsvReal(double v)
{
    // NaN and infinity leave here because their text has no exponent for the parsing below to
    // find.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";

    // The shortest digits that read back as v, as d.ddde±x; laid out again below.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    // atoi accepts the sign and leading zeros, so "-02" gives -2. It reads from sci, which is
    // zero-terminated, unlike buf.
    const int exponent = std::atoi(sci.c_str() + e + 1);

    std::string sign;
    // The sign is set aside so that digits holds digits alone and its size can place the point.
    // Negative zero keeps its sign and comes out as "-0.0".
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const int mag = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        // Pads the exponent to at least two digits: 0.00005 gives "5e-05", while 1e100 gives
        // "1e+100".
        if (mag < 10)
            out += '0';
        return out + intText(mag);
    }
    // 0.015 arrives as digits "15" with exponent -2: one zero goes after the point, giving
    // "0.015".
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    // 1200 arrives as digits "12" with exponent 3, so two zeros fill up the four integer places:
    // "1200.0". With more digits than places, as in 12.345, the point goes between them.
    if (digits.size() <= intDigits)
        return sign + digits + std::string(intDigits - digits.size(), '0') + ".0";
    return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

std::string tessel_curvesCsvHeader(const std::string &torqueCaption)
{
    return TESSEL_CURVES_CSV_HEADER_START + torqueCaption + TESSEL_CURVES_CSV_HEADER_END + '\n';
}

namespace {

// Adds result r's block to text; the reason when its curves are missing or incomplete.
std::optional<std::string> appendBlock(const tessel_CurvesCsvInput &curves, int r, std::string &text)
{
    const auto i = static_cast<std::size_t>(r);
    // Nothing is indexed before this test passes, so a negative r, which wraps to a huge i, is
    // turned away. Messages count results from 1.
    if (r < 0 || i >= curves.times.size() || i >= curves.angles.size() || i >= curves.torques.size()
        || i >= curves.printStrings.size())
        return "Result " + intText(r + 1) + " has no curves.";
    const std::vector<double> &times = curves.times[i];
    const std::vector<int> &angles = curves.angles[i];
    const std::vector<double> &torques = curves.torques[i];
    // The times set the number of rows: longer angle or torque lists are accepted and their
    // surplus is left out.
    if (angles.size() < times.size() || torques.size() < times.size())
        return "The curves of result " + intText(r + 1) + " are incomplete.";
    for (std::size_t s = 0; s < times.size(); ++s) {
        // The empty line is added with the first sample, so a result without samples adds nothing
        // at all and is no failure.
        if (s == 0)
            text += '\n';
        text += tessel_curvesCsvReal(times[s]);
        text += ',';
        text += intText(angles[s]);
        text += ',';
        text += tessel_curvesCsvReal(torques[s]);
        text += ',';
        text += s == 0 ? withoutLineEnds(curves.printStrings[i]) : TESSEL_CURVES_CSV_NO_PRINT;
        text += '\n';
    }
    return std::nullopt;
}

} // namespace

tessel_CurvesCsvText tessel_curvesCsvBlock(const tessel_CurvesCsvInput &curves, int r)
{
    tessel_CurvesCsvText out;
    out.failure = appendBlock(curves, r, out.text);
    if (out.failure)
        out.text.clear();
    return out;
}

tessel_CurvesCsvText tessel_buildCurvesCsv(const tessel_CurvesCsvInput &curves, int firstResult)
{
    tessel_CurvesCsvText out;
    std::string text;
    if (firstResult == 0) {
        // The caption is needed for the header alone; a text that starts at a later result is
        // built without it.
        if (!curves.torqueCaption) {
            out.failure = "The torque unit of the results is not known.";
            return out;
        }
        text += tessel_curvesCsvHeader(*curves.torqueCaption);
    }
    // resultCount follows the torques, so a surplus print string is not visited. A firstResult at
    // or past the count gives an empty text without a failure.
    for (int r = firstResult < 0 ? 0 : firstResult; r < curves.resultCount(); ++r) {
        // The rows gathered so far are in the local text, so returning here hands back the reason
        // without a partial file.
        if (auto failure = appendBlock(curves, r, text)) {
            out.failure = std::move(failure);
            return out;
        }
    }
    out.text = std::move(text);
    return out;
}
