#pragma once
// Core routines shared by the editors, the transfers, the configuration files and the terminal:
// register and file byte codecs, torque unit conversions through cNm, the rounding and scaling
// of stored values, the combined torque value, and the diagnostics lines on standard output.
//
// Values that a field or a record may hold as a whole number, a decimal or a text travel as a
// UtilityValue, so that a routine that hands a value back unchanged keeps its kind (the integer
// 1500 stays 1500, not 1500.0). Plain double overloads serve callers that only hold numbers.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <QString>

using UtilityValue = std::variant<std::int64_t, double, QString>;

// ---------------------------------------------------------------------------------------------
// Byte codecs
// ---------------------------------------------------------------------------------------------

// Byte list owned by the caller. Encoded elements are bytes 0..255, except the one-byte file
// field, which is appended unchanged and checked by the file writer.
using UtilityByteList = std::vector<std::int64_t>;

// Byte-order selector of utility_getValFrombytes: little-endian, as in a .qtu file.
inline constexpr int UTILITY_BYTES_SOURCE_QTUFILE = 1;

// Thrown by utility_getValFrombytes when the value would extend past the end of the list (or
// the start index is negative). Nothing outside the list is read and no value is returned.
class utility_BytesRangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Big-endian, for controller registers: width 4 or 2 bytes; any other width appends nothing.
// Negative values keep only their low byte behind zero bytes (-1 -> 00 00 00 FF).
void utility_appendValBytes(std::int64_t value, int valueByteSpan, UtilityByteList &array);

// Little-endian, for the configuration file: width 4 or 2 bytes; any other width appends the
// value itself as one element.
void utility_appendEepromBytes(std::int64_t value, int eepromByteSpan, UtilityByteList &array);

// The unsigned value stored from startInd on: big-endian when nms is absent, little-endian with
// UTILITY_BYTES_SOURCE_QTUFILE. Widths other than 2 and 4, and any other selector, read one
// element. Throws utility_BytesRangeError when the elements to read are not all in the list.
std::int64_t utility_getValFrombytes(std::span<const std::int64_t> array, std::int64_t startInd,
                                     int valueByteSpan, std::optional<int> nms = std::nullopt);
std::int64_t utility_getValFrombytes(std::span<const std::uint8_t> array, std::int64_t startInd,
                                     int valueByteSpan, std::optional<int> nms = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Torque units and conversions
// ---------------------------------------------------------------------------------------------

inline constexpr int UTILITY_UNIT_NM = 0;
inline constexpr int UTILITY_UNIT_KGFCM = 1;
inline constexpr int UTILITY_UNIT_LBFIN = 2;
inline constexpr int UTILITY_UNIT_OZIN = 3;
inline constexpr int UTILITY_UNIT_CNM = 4;
inline constexpr int UTILITY_UNIT_MNM = 5;   // raw curve samples only; nothing converts into it

double utility_conversion_FromKgfcmToCNm(double value);
double utility_conversion_FromKgfcmToNm(double value);
double utility_conversion_FromCNmToKgfc(double value);
double utility_conversion_FromNmToToKgfc(double value);
double utility_conversion_FromLbfinToCNm(double value);
double utility_conversion_FromLbfinToNm(double value);
double utility_conversion_FromCNmToLbfin(double value);
double utility_conversion_FromNmToLbfin(double value);
double utility_conversion_FromCNmToOzIn(double value);
double utility_conversion_FromNmToOzIn(double value);
double utility_conversion_FromOzInToCNm(double value);
double utility_conversion_FromOzInToNm(double value);

// val converted from unit from_ to unit to_, always through cNm; a value in Nm is first cut to
// whole cNm. Where no conversion applies (same unit, into mNm, unknown codes) val comes back
// as it was, kind included. Never throws: a value that cannot be converted (a text, a
// non-finite Nm value) comes back unchanged and the error's message is printed as one line on
// standard output.
UtilityValue utility_conversion_FromTo(const UtilityValue &val, int from_, int to_);
double utility_conversion_FromTo(double val, int from_, int to_);

// val in Nm converted to to_ without cutting it to whole cNm first (the terminal's readings);
// into cNm it rounds to the nearest whole cNm by adding 0.005 Nm. Never throws and prints
// nothing: a value that cannot be converted comes back unchanged.
UtilityValue utility_conversion_FromNmToVal_HighPrecision(const UtilityValue &val, int to_);
double utility_conversion_FromNmToVal_HighPrecision(double val, int to_);

// ---------------------------------------------------------------------------------------------
// Rounding, scaling and the combined torque value
// ---------------------------------------------------------------------------------------------

inline constexpr int UTILITY_APPROX_CEIL = 0;
inline constexpr int UTILITY_APPROX_FLOOR = 1;
inline constexpr int UTILITY_APPROX_ROUND = 2;

// val rounded at numDec (0..3) decimals; any other numDec or mode gives val unchanged. ROUND
// rounds the exact binary value, ties to even, and leaves an integer as it is. FLOOR and CEIL
// step on the value's shortest decimal text (1.13 rounded down at 2 decimals stays 1.13).
// Throws std::invalid_argument for a text when a rounding is due.
UtilityValue utility_approx_float(const UtilityValue &val, int numDec, int ceilOrFloor);
double utility_approx_float(double val, int numDec, int ceilOrFloor);

// The routines below that cut a value to a whole number throw std::domain_error for NaN and
// std::range_error for infinity; those that return an integer also throw std::range_error when
// the whole number lies outside the 64-bit range.

// floatVal x 10^nDec truncated toward zero, kept a double (1.13, 2 -> 112.0: no correction).
double utility_approx_FloatToDecInt(double floatVal, int nDec);

// The same truncated product as an integer.
std::int64_t utility_fromFloatToIntVal(double floatVal, int nDecimals);

// A raw stored value scaled back to what a field shows: "Float" gives value x multiplier as a
// double, rounded at ndecs decimals when given (1 -> 1, 2 -> 2, any other -> 3); "Int" gives
// the product truncated to an integer; any other type gives value unchanged.
// Throws std::invalid_argument for a text value with "Float" or "Int".
UtilityValue utility_evalMultipliedValue(const UtilityValue &value, double multiplier,
                                         const QString &valueType,
                                         std::optional<int> ndecs = std::nullopt);

// The first four decimal digits of val's fraction, as an integer (negative for a negative val).
std::int64_t utility_GetDecimals(double val);

// The combined torque value: decimals in the high 16 bits, integers in the low 16 bits. Neither
// is masked, as the file layout has always packed them.
std::int64_t utility_CombineFloatValue(std::int64_t integers, std::int64_t decimals);

namespace utility_detail {
// Equal by value as the records compare them: the integer 1 equals the double 1.0, a text
// equals only the same text.
bool sameValue(const UtilityValue &a, const UtilityValue &b);
template <class A, class B>
bool sameValue(const A &a, const B &b)
{
    if constexpr (std::is_same_v<A, UtilityValue> && !std::is_same_v<B, UtilityValue>)
        return sameValue(a, UtilityValue(b));
    else if constexpr (!std::is_same_v<A, UtilityValue> && std::is_same_v<B, UtilityValue>)
        return sameValue(UtilityValue(a), b);
    else
        return a == b;
}
} // namespace utility_detail

// True when both lists have the same length and equal elements at every index.
template <class List1, class List2>
bool utility_compareArraysByVal(const List1 &array1, const List2 &array2)
{
    if (std::size(array1) != std::size(array2))
        return false;
    auto it2 = std::begin(array2);
    for (auto it1 = std::begin(array1); it1 != std::end(array1); ++it1, ++it2) {
        if (!utility_detail::sameValue(*it1, *it2))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------------------------

// Call from inside a catch handler. When enabled, prints
//   "Exception in {file}, line {line} {source line}: {message}"
// on standard output for the exception being handled. The place defaults to the call itself,
// i.e. the catch handler; a handler that knows the failing statement passes its
// std::source_location (captured with std::source_location::current() on that statement).
// The source line is read from the file when it is at hand, else left empty. With no
// exception being handled it prints "UTILITY EXCEPT PRINT FAIL: {reason}". Never throws.
void utility_except_print(bool enabled,
                          std::source_location where = std::source_location::current());

// When enabled, prints "- CUSTOM LOG - MODULE:{0}, FUNCTION:{1}, MSG:{2}, DATA:{3}\n" and a
// line break on standard output; an absent module reads "UNKNOWN", an absent function
// "UNKWNON", absent message and data are empty. Never throws.
void utility_log(bool enabled, const std::optional<std::string> &moduleName = std::nullopt,
                 const std::optional<std::string> &funcName = std::nullopt,
                 const std::optional<std::string> &msg = std::nullopt,
                 const std::optional<std::string> &dataToPrint = std::nullopt);
