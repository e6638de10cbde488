/*
 * Converts torque values between units, rounds and scales them, packs integers into byte lists and
 * reads them back, and prints diagnostics. Values travel as a UtilityValue, an integer, a double
 * or a text; numberOf() turns the first two into a double and throws on a text. Unit conversions
 * meet in cNm, and those that start from Nm first cut to whole cNm, except on the high-precision
 * path. The arithmetic helpers throw on what they cannot represent, while the unit conversions
 * that take a UtilityValue catch this and hand back the input. No state is kept between calls.
 */
#include "core/Utility.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <iostream>
#include <string_view>

#include "core/NumberText.h"

namespace {

// ----- numbers --------------------------------------------------------------------------------

double numberOf(const UtilityValue &v)
{
    // An integer beyond 2^53 may lose its lowest digits here, as a double has only 53 bits of
    // precision.
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    throw std::invalid_argument("value is not a number: \"" + std::get<QString>(v).toStdString()
                                + "\"");
}

// 10^n as the double the stored-value arithmetic multiplies by: the nearest double to the
// exact power for n >= 0, the library power for the (unused) negative exponents.
double powerOfTen(int n)
{
    // Where parseReal gives no value for a large n, the power becomes HUGE_VAL. A product with it
    // is infinite or NaN, which truncFinite then refuses.
    if (n < 0)
        return std::pow(10.0, static_cast<double>(n));
    // "1e<n>" is read with correct rounding, so 10^23 and beyond come out as the nearest double.
    return numtext::parseReal("1e" + numtext::formatInt(n)).value_or(HUGE_VAL);
}

// Whole part of x, toward zero. A non-finite value has none: cutting a NaN or an infinite
// torque to whole cNm would otherwise be undefined once the result becomes an integer.
double truncFinite(double x)
{
    if (std::isnan(x))
        throw std::domain_error("cannot cut NaN to a whole number");
    if (std::isinf(x))
        throw std::range_error(std::string("cannot cut ") + (x < 0 ? "-" : "")
                               + "infinity to a whole number");
    return std::trunc(x);
}

std::int64_t truncToInt64(double x)
{
    const double t = truncFinite(x);
    // The range is checked before the cast, because casting a double that does not fit is
    // undefined. NaN and infinity have already been refused by truncFinite.
    if (!numtext::fitsInt64(t))
        throw std::range_error("whole number out of the 64-bit range: " + numtext::formatDouble(t));
    return static_cast<std::int64_t>(t);
}

// Whole-cNm cut of a value in Nm.
double toWholeCNm(double nm)
{
    // The fraction of a cNm is dropped, not rounded: 1.239 Nm becomes 123.
    return utility_approx_FloatToDecInt(nm, 2);
}

// FLOOR and CEIL at numDec decimals, stepping on the value's shortest decimal text so that a
// value typed as 1.13 stays 1.13 rather than falling to 1.12 through its binary form.
double stepDecimals(double val, int numDec, bool up)
{
    // numDec must not be negative, as it is used as an unsigned length below; utility_approx_float
    // lets only 0 to 3 through.
    if (!std::isfinite(val))
        return val;
    const std::string text = numtext::formatDouble(val);   // plain notation, e.g. "-1.234"
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view body = std::string_view(text).substr(negative ? 1 : 0);
    const auto point = body.find('.');
    const std::string_view whole = body.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : body.substr(point + 1);

    std::string digits(whole);
    // digits ends up as the whole part followed by exactly numDec decimals, without the point.
    // 1.131 at 2 decimals gives "113", and 2.5 at 3 decimals is padded to "2500".
    const auto kept = std::min<std::size_t>(fraction.size(), static_cast<std::size_t>(numDec));
    digits.append(fraction.substr(0, kept));
    digits.append(static_cast<std::size_t>(numDec) - kept, '0');
    // Only a nonzero digit in the dropped tail makes the value inexact; without one, FLOOR and
    // CEIL both keep it as it stands.
    const bool cut = fraction.substr(kept).find_first_not_of('0') != std::string_view::npos;

    // Rounding up a positive value, or down a negative one, moves away from zero.
    if (cut && up != negative) {
        // Adds one to the last kept digit and carries through nines. 9.99 raised at 1 decimal
        // starts as "99", turns to "00", gains a leading 1 and reads back as 10.0. A negative
        // floor goes the same way: -1.234 at 2 decimals becomes -1.24.
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    std::string result = negative ? "-" : "";
    // The point is placed by counting numDec digits from the right, so it stays correct when the
    // carry has made the whole part longer.
    result.append(digits, 0, digits.size() - static_cast<std::size_t>(numDec));
    if (numDec > 0)
        result.append(".").append(digits, digits.size() - static_cast<std::size_t>(numDec));
    const double r = numtext::parseReal(result).value_or(val);
    return r == 0.0 ? 0.0 : r;   // no "-0.0" for a value that rounds to zero
}

// ----- byte codecs ----------------------------------------------------------------------------

template <class Element>
std::int64_t readValue(std::span<const Element> array, std::int64_t startInd, int valueByteSpan,
                       std::optional<int> nms)
{
    // With no source given, several bytes are read high byte first; from
    // UTILITY_BYTES_SOURCE_QTUFILE, low byte first. The bytes 0x12 0x34 give 0x1234 in the first
    // case and 0x3412 in the second. With another source, or a span other than 2 or 4, a single
    // element is read.
    const bool fileOrder = nms && *nms == UTILITY_BYTES_SOURCE_QTUFILE;
    int count = 1;
    if ((!nms || fileOrder) && (valueByteSpan == 4 || valueByteSpan == 2))
        count = valueByteSpan;

    // The order of the tests matters: a negative index is caught before it is cast to unsigned,
    // and an index past the end before the subtraction, which would otherwise wrap.
    if (startInd < 0 || static_cast<std::uint64_t>(startInd) >= array.size()
        || array.size() - static_cast<std::size_t>(startInd) < static_cast<std::size_t>(count)) {
        throw utility_BytesRangeError("reading " + numtext::formatInt(count) + " bytes from index "
                                      + numtext::formatInt(startInd) + " of a list of "
                                      + numtext::formatInt(static_cast<std::int64_t>(array.size()))
                                      + " bytes");
    }
    // Shifts on the unsigned form: list elements are bytes, but the one-byte file field may
    // hold any value, and that must not become undefined behaviour here.
    const auto at = [&](int k) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(
            array[static_cast<std::size_t>(startInd) + static_cast<std::size_t>(k)]));
    };
    std::uint64_t v = at(0);
    if (count == 4)
        v = fileOrder ? (at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24)
                      : (at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3));
    else if (count == 2)
        v = fileOrder ? (at(0) | at(1) << 8) : (at(0) << 8 | at(1));
    // Bytes are not sign-extended: two bytes of 0xFF read as 65535, not -1. A single element comes
    // back with the value it has in the list.
    return static_cast<std::int64_t>(v);
}

// ----- diagnostics ----------------------------------------------------------------------------

std::string strippedSourceLine(const char *fileName, std::uint_least32_t line)
{
    std::ifstream in(fileName);
    // Lines count from 1, so 0 stands for no known line. When the file cannot be opened or is
    // shorter than the line asked for, the result is an empty text and the caller prints its
    // message without the source line.
    if (!in || line == 0)
        return {};
    std::string text;
    for (std::uint_least32_t n = 0; n < line; ++n) {
        if (!std::getline(in, text))
            return {};
    }
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void writeOut(const std::string &text)
{
    // Flushed at once, so that the line is out even if the program stops right after it.
    std::cout << text << std::flush;
}

} // namespace

// ===== byte codecs ============================================================================

void utility_appendValBytes(std::int64_t value, int valueByteSpan, UtilityByteList &array)
{
    // The controller takes registers big-endian. The thresholds only skip leading zero bytes
    // for non-negative values; a negative value keeps just its low byte.
    if (valueByteSpan == 4) {
        // Above 0xFFFFF all four bytes are computed; below that the top byte is zero anyway. 70000
        // is 0x11170 and goes out as 0, 1, 0x11, 0x70 through the next branch. Bits above the low
        // 32 are dropped.
        if (value > 1048575) {
            array.push_back((value & 0xFF000000) >> 24);
            array.push_back((value & 0xFF0000) >> 16);
            array.push_back((value & 0xFF00) >> 8);
            array.push_back(value & 0xFF);
        } else if (value > 65535) {
            array.push_back(0);
            array.push_back((value & 0xFF0000) >> 16);
            array.push_back((value & 0xFF00) >> 8);
            array.push_back(value & 0xFF);
        } else if (value > 255) {
            array.push_back(0);
            array.push_back(0);
            array.push_back((value & 0xFF00) >> 8);
            array.push_back(value & 0xFF);
        } else {
            array.push_back(0);
            array.push_back(0);
            array.push_back(0);
            array.push_back(value & 0xFF);
        }
    } else if (valueByteSpan == 2) {
        // 300 is 0x012C and goes out as 1, 44. A value above 65535 keeps only its low 16 bits. A
        // span other than 2 or 4 appends nothing at all, unlike utility_appendEepromBytes.
        if (value > 255) {
            array.push_back((value & 0xFF00) >> 8);
            array.push_back(value & 0xFF);
        } else {
            array.push_back(0);
            array.push_back(value & 0xFF);
        }
    }
}

void utility_appendEepromBytes(std::int64_t value, int eepromByteSpan, UtilityByteList &array)
{
    // Low byte first, the order readValue expects for UTILITY_BYTES_SOURCE_QTUFILE: 300 in two
    // bytes is 44, 1. A negative value keeps its two's complement over the whole field, so -2 is
    // stored as 0xFE, 0xFF and reads back as 65534.
    if (eepromByteSpan == 4) {
        array.push_back(value & 0xFF);
        array.push_back((value & 0xFF00) >> 8);
        array.push_back((value & 0xFF0000) >> 16);
        array.push_back((value & 0xFF000000) >> 24);
    } else if (eepromByteSpan == 2) {
        array.push_back(value & 0xFF);
        array.push_back((value & 0xFF00) >> 8);
    } else {
        // One-byte fields go in as they are; the file writer checks the range.
        array.push_back(value);
    }
}

// Both overloads go through readValue, so lists of wide elements and raw byte buffers follow the
// same rules on order, span and range. Either throws utility_BytesRangeError when the field does
// not fit in the list.
std::int64_t utility_getValFrombytes(std::span<const std::int64_t> array, std::int64_t startInd,
                                     int valueByteSpan, std::optional<int> nms)
{
    return readValue(array, startInd, valueByteSpan, nms);
}

std::int64_t utility_getValFrombytes(std::span<const std::uint8_t> array, std::int64_t startInd,
                                     int valueByteSpan, std::optional<int> nms)
{
    return readValue(array, startInd, valueByteSpan, nms);
}

// ===== torque units ===========================================================================
// The constants are the controller's own (0.10197, not 0.101972), and the order of operations
// is kept as the controller tools have always computed it: the displayed limits and stored
// values of existing configurations depend on the last bit.

double utility_conversion_FromKgfcmToCNm(double value)
{
    // The constant is kgf cm per cNm, hence the division in this direction: 10 kgf cm come to
    // about 98.07 cNm.
    return value / 0.10197;
}

double utility_conversion_FromKgfcmToNm(double value)
{
    // Multiplies by 0.01 where the lbf in and ozf in versions divide by 100. The two can differ in
    // the last bit, so they must not be made alike.
    return utility_conversion_FromKgfcmToCNm(value) * 0.01;
}

double utility_conversion_FromCNmToKgfc(double value)
{
    return value * 0.10197;
}

double utility_conversion_FromNmToToKgfc(double value)
{
    // The cut to whole cNm comes first and shows in the result: 1.239 Nm counts as 123 cNm and
    // gives about 12.54, not 12.63. NaN and infinity throw from the cut.
    return utility_conversion_FromCNmToKgfc(toWholeCNm(value));
}

double utility_conversion_FromLbfinToCNm(double value)
{
    return value / 0.0885074;
}

double utility_conversion_FromLbfinToNm(double value)
{
    return utility_conversion_FromLbfinToCNm(value) / 100;
}

double utility_conversion_FromCNmToLbfin(double value)
{
    return value * 0.0885074;
}

double utility_conversion_FromNmToLbfin(double value)
{
    // Cuts to whole cNm first, so all inputs within the same cNm give the same result.
    return utility_conversion_FromCNmToLbfin(toWholeCNm(value));
}

double utility_conversion_FromCNmToOzIn(double value)
{
    // This constant is cNm per ozf in, the other way round from the kgf cm and lbf in ones, so
    // here cNm are divided and ozf in multiplied: 70.615 cNm is 100 ozf in.
    return value / 0.70615;
}

double utility_conversion_FromNmToOzIn(double value)
{
    return utility_conversion_FromCNmToOzIn(toWholeCNm(value));
}

double utility_conversion_FromOzInToCNm(double value)
{
    return value * 0.70615;
}

double utility_conversion_FromOzInToNm(double value)
{
    return utility_conversion_FromOzInToCNm(value) / 100;
}

namespace {

// The conversion matrix; empty where the value passes through unchanged.
std::optional<double> convert(const UtilityValue &val, int from_, int to_)
{
    // numberOf() is called only inside a matching pair, so a text value with equal or unknown
    // units passes through without an exception. Pairs without Nm or cNm chain two steps through
    // cNm, with no cut between them.
    switch (from_) {
    case UTILITY_UNIT_NM:
        switch (to_) {
        case UTILITY_UNIT_KGFCM: return utility_conversion_FromNmToToKgfc(numberOf(val));
        case UTILITY_UNIT_LBFIN: return utility_conversion_FromNmToLbfin(numberOf(val));
        case UTILITY_UNIT_OZIN: return utility_conversion_FromNmToOzIn(numberOf(val));
        case UTILITY_UNIT_CNM: return toWholeCNm(numberOf(val));
        default: return std::nullopt;
        }
    case UTILITY_UNIT_KGFCM:
        switch (to_) {
        case UTILITY_UNIT_NM: return utility_conversion_FromKgfcmToNm(numberOf(val));
        case UTILITY_UNIT_LBFIN:
            return utility_conversion_FromCNmToLbfin(utility_conversion_FromKgfcmToCNm(numberOf(val)));
        case UTILITY_UNIT_OZIN:
            return utility_conversion_FromCNmToOzIn(utility_conversion_FromKgfcmToCNm(numberOf(val)));
        case UTILITY_UNIT_CNM: return utility_conversion_FromKgfcmToCNm(numberOf(val));
        default: return std::nullopt;
        }
    case UTILITY_UNIT_LBFIN:
        switch (to_) {
        case UTILITY_UNIT_NM: return utility_conversion_FromLbfinToNm(numberOf(val));
        case UTILITY_UNIT_KGFCM:
            return utility_conversion_FromCNmToKgfc(utility_conversion_FromLbfinToCNm(numberOf(val)));
        case UTILITY_UNIT_OZIN:
            return utility_conversion_FromCNmToOzIn(utility_conversion_FromLbfinToCNm(numberOf(val)));
        case UTILITY_UNIT_CNM: return utility_conversion_FromLbfinToCNm(numberOf(val));
        default: return std::nullopt;
        }
    case UTILITY_UNIT_OZIN:
        switch (to_) {
        case UTILITY_UNIT_NM: return utility_conversion_FromOzInToNm(numberOf(val));
        case UTILITY_UNIT_KGFCM:
            return utility_conversion_FromCNmToKgfc(utility_conversion_FromOzInToCNm(numberOf(val)));
        case UTILITY_UNIT_LBFIN:
            return utility_conversion_FromCNmToLbfin(utility_conversion_FromOzInToCNm(numberOf(val)));
        case UTILITY_UNIT_CNM: return utility_conversion_FromOzInToCNm(numberOf(val));
        default: return std::nullopt;
        }
    case UTILITY_UNIT_CNM:
        switch (to_) {
        // Keeps the fraction, unlike the way from Nm to cNm: 123.9 cNm gives 1.239 Nm.
        case UTILITY_UNIT_NM: return numberOf(val) / 100;
        case UTILITY_UNIT_KGFCM: return utility_conversion_FromCNmToKgfc(numberOf(val));
        case UTILITY_UNIT_LBFIN: return utility_conversion_FromCNmToLbfin(numberOf(val));
        case UTILITY_UNIT_OZIN: return utility_conversion_FromCNmToOzIn(numberOf(val));
        default: return std::nullopt;
        }
    case UTILITY_UNIT_MNM:
        // mNm is a source only, and only towards Nm: 1500 gives 1.5. No other row accepts it as a
        // target.
        if (to_ == UTILITY_UNIT_NM)
            return numberOf(val) / 1000;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<double> convertHighPrecision(double val, int to_)
{
    // val is in Nm; multiplying by 100 gives cNm with the fraction kept, where convert() would cut
    // it. Nm as the target falls to the default and so leaves the value as it is.
    switch (to_) {
    case UTILITY_UNIT_KGFCM: return utility_conversion_FromCNmToKgfc(val * 100);
    case UTILITY_UNIT_LBFIN: return utility_conversion_FromCNmToLbfin(val * 100);
    // Half a cNm is added before the cut, which rounds a positive reading to the nearest cNm:
    // 1.236 Nm becomes 1.241 and gives 124, while 1.234 gives 123.
    case UTILITY_UNIT_CNM: return toWholeCNm(val + 0.005);
    case UTILITY_UNIT_OZIN: return utility_conversion_FromCNmToOzIn(val * 100);
    default: return std::nullopt;
    }
}

} // namespace

// A conversion yields a double even from an integer input. When the pair has no conversion, or the
// conversion throws, the caller gets val back with its own type, so the result alone does not tell
// whether anything was converted.
UtilityValue utility_conversion_FromTo(const UtilityValue &val, int from_, int to_)
{
    try {
        if (const auto converted = convert(val, from_, to_))
            return *converted;
    } catch (const std::exception &e) {
        // A torque that cannot be converted is shown as it was; the line tells why. The
        // message may quote a text value, whose own line breaks must not split the line.
        std::string message;
        for (const char c : std::string_view(e.what())) {
            if (c == '\n')
                message += "\\n";
            else if (c == '\r')
                message += "\\r";
            else
                message += c;
        }
        writeOut(message + "\n");
    } catch (...) {
        writeOut("unknown error in torque conversion\n");
    }
    return val;
}

double utility_conversion_FromTo(double val, int from_, int to_)
{
    // The get cannot fail: a double goes in, and both a converted and an unconverted result are
    // doubles.
    return std::get<double>(utility_conversion_FromTo(UtilityValue(val), from_, to_));
}

UtilityValue utility_conversion_FromNmToVal_HighPrecision(const UtilityValue &val, int to_)
{
    try {
        // numberOf() is inside the try, so a text comes back untouched. Nothing is printed here,
        // unlike in utility_conversion_FromTo.
        if (const auto converted = convertHighPrecision(numberOf(val), to_))
            return *converted;
    } catch (...) {
        // The terminal shows the reading as received.
    }
    return val;
}

double utility_conversion_FromNmToVal_HighPrecision(double val, int to_)
{
    return std::get<double>(utility_conversion_FromNmToVal_HighPrecision(UtilityValue(val), to_));
}

// ===== rounding and scaling ===================================================================

UtilityValue utility_approx_float(const UtilityValue &val, int numDec, int ceilOrFloor)
{
    // Outside 0 to 3 decimals the value is returned before its type is looked at, so even a text
    // passes. Within the range a text makes numberOf() throw, and nothing here catches it.
    if (numDec < 0 || numDec > 3)
        return val;
    switch (ceilOrFloor) {
    // FLOOR and CEIL return a double even for an integer input, while ROUND below hands an integer
    // back as an integer.
    case UTILITY_APPROX_FLOOR: return stepDecimals(numberOf(val), numDec, false);
    case UTILITY_APPROX_CEIL: return stepDecimals(numberOf(val), numDec, true);
    case UTILITY_APPROX_ROUND: {
        if (std::holds_alternative<std::int64_t>(val))
            return val;
        const double v = numberOf(val);
        if (!std::isfinite(v))
            return v;
        return numtext::roundToDecimals(v, numDec);
    }
    default:
        return val;
    }
}

double utility_approx_float(double val, int numDec, int ceilOrFloor)
{
    // Each branch returns a double when given one, so the get holds for any numDec and mode.
    return std::get<double>(utility_approx_float(UtilityValue(val), numDec, ceilOrFloor));
}

// Returns the scaled whole number as a double: 1.5 with nDec 2 gives 150. The cut works on the
// binary product, not on the decimal text as stepDecimals does, so 0.29 with nDec 2 multiplies to
// just under 29 and gives 28.
double utility_approx_FloatToDecInt(double floatVal, int nDec)
{
    // A finite double beyond the 64-bit range is already whole, so only NaN and infinity
    // have no whole part to keep.
    return truncFinite(floatVal * powerOfTen(nDec));
}

// Scales and cuts like utility_approx_FloatToDecInt, but the result must also fit 64 bits, or a
// range_error is thrown. 12.346 with 2 decimals gives 1234.
std::int64_t utility_fromFloatToIntVal(double floatVal, int nDecimals)
{
    return truncToInt64(floatVal * powerOfTen(nDecimals));
}

UtilityValue utility_evalMultipliedValue(const UtilityValue &value, double multiplier,
                                         const QString &valueType, std::optional<int> ndecs)
{
    if (valueType == QLatin1String("Float")) {
        const double product = numberOf(value) * multiplier;
        if (!ndecs)
            return product;
        // Only 1 and 2 are taken as given; any other count, 0 included, rounds to 3 places.
        // Without a count the product stays unrounded.
        const int places = *ndecs == 1 ? 1 : *ndecs == 2 ? 2 : 3;
        return numtext::roundToDecimals(product, places);
    }
    // Cut toward zero and returned as an integer, with ndecs ignored: 7 times 0.5 gives 3. Any
    // other type name returns the value unmultiplied, so a text is accepted there.
    if (valueType == QLatin1String("Int"))
        return truncToInt64(numberOf(value) * multiplier);
    return value;
}

std::int64_t utility_GetDecimals(double val)
{
    // The whole part is taken first, which also refuses NaN and infinity before the subtraction.
    // The fraction keeps its sign and four decimals: 2.5 gives 5000 and -2.5 gives -5000.
    const double whole = truncFinite(val);
    return truncToInt64((val - whole) * 10000);
}

// The fraction goes above bit 16 and the whole part below: 2 and 5000 pack to 5000 * 65536 + 2 =
// 327680002. The two stay apart only while integers lies between 0 and 65535, since higher bits
// would be ORed into the fraction.
std::int64_t utility_CombineFloatValue(std::int64_t integers, std::int64_t decimals)
{
    // On the unsigned form, so that a negative fraction packs as its two's complement.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(decimals) << 16
                                     | static_cast<std::uint64_t>(integers));
}

bool utility_detail::sameValue(const UtilityValue &a, const UtilityValue &b)
{
    const auto *ta = std::get_if<QString>(&a);
    const auto *tb = std::get_if<QString>(&b);
    // A text equals only the same text, so "1" and the number 1 differ.
    if (ta || tb)
        return ta && tb && *ta == *tb;
    const auto *ia = std::get_if<std::int64_t>(&a);
    const auto *ib = std::get_if<std::int64_t>(&b);
    // Two integers are compared as integers, because as doubles neighbours above 2^53 could look
    // equal.
    if (ia && ib)
        return *ia == *ib;
    if (!ia && !ib)
        return std::get<double>(a) == std::get<double>(b);
    // An integer and a double: equal only when the double is exactly that whole number.
    const std::int64_t i = ia ? *ia : *ib;
    const double d = ia ? std::get<double>(b) : std::get<double>(a);
    // The double is turned into an integer, not the reverse: 2^53 + 1 as a double would round to
    // 2^53 and match it wrongly. The range test must come before the cast, and NaN fails the trunc
    // comparison.
    if (!numtext::fitsInt64(d) || std::trunc(d) != d)
        return false;
    return static_cast<std::int64_t>(d) == i;
}

// ===== diagnostics ============================================================================

void utility_except_print(bool enabled, std::source_location where)
{
    if (!enabled)
        return;
    std::string line;
    try {
        // Meant to be called from inside a catch block. Elsewhere the pointer is null, and the
        // logic_error thrown below turns into the FAIL line of the outer handler.
        const std::exception_ptr current = std::current_exception();
        if (!current)
            throw std::logic_error("no exception is being handled");
        std::string message;
        try {
            // Rethrowing is the way to reach the text of an exception held only by pointer; the
            // inner handlers catch it again at once.
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            message = e.what();
        } catch (...) {
            message = "unknown exception";
        }
        line = "Exception in " + std::string(where.file_name()) + ", line "
               + numtext::formatInt(where.line()) + " "
               + strippedSourceLine(where.file_name(), where.line()) + ": " + message + "\n";
    } catch (const std::exception &e) {
        line = std::string("UTILITY EXCEPT PRINT FAIL: ") + e.what() + "\n";
    } catch (...) {
        line = "UTILITY EXCEPT PRINT FAIL: unknown error\n";
    }
    // The write has its own try because it stands outside the handlers above. Whatever went wrong
    // there, line already holds either the report or the FAIL text.
    try {
        writeOut(line);
    } catch (...) {
        // Diagnostics must never break the handler that asked for them.
    }
}

void utility_log(bool enabled, const std::optional<std::string> &moduleName,
                 const std::optional<std::string> &funcName, const std::optional<std::string> &msg,
                 const std::optional<std::string> &dataToPrint)
{
    if (!enabled)
        return;
    try {
        // The whole entry is built before anything is written, so a failure while building leaves
        // no half line. Missing names get a placeholder, while a missing message or data stays
        // empty; the second line feed leaves a blank line between entries.
        std::string line = "- CUSTOM LOG - MODULE:" + moduleName.value_or("UNKNOWN")
                           + ", FUNCTION:" + funcName.value_or("UNKWNON")
                           + ", MSG:" + msg.value_or("") + ", DATA:" + dataToPrint.value_or("")
                           + "\n\n";
        writeOut(line);
    } catch (const std::exception &e) {
        // Reporting the failure may itself throw, and a throw inside a handler is not caught by
        // its sibling handlers, so it needs a try of its own to keep the caller undisturbed.
        try {
            writeOut(std::string("UTILITY LOG FAIL: ") + e.what() + "\n");
        } catch (...) {
        }
    } catch (...) {
        try {
            writeOut("UTILITY LOG FAIL: unknown error\n");
        } catch (...) {
        }
    }
}
