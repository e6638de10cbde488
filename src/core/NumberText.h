#pragma once
// Numbers as text, independent of the process locale.
//
// Doubles are written as the shortest text that reads back as the same double, in plain
// notation with at least one digit after the point (2 -> "2.0", 0.25 -> "0.25").
// Whole numbers are written as their decimal digits. Typed numbers are read with a strict
// grammar: surrounding white space, an optional sign, ASCII digits, a single '_' between two
// digits; reals also take a point, an exponent and the words inf / infinity / nan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numtext {

// Shortest round-trip text of a double, plain notation, ".0" added to whole values.
// Non-finite values give "inf", "-inf" and "nan".
std::string formatDouble(double v);

// Decimal digits of a whole number.
std::string formatInt(std::int64_t v);

// "%.nf": fixed notation with exactly n digits after the point, correctly rounded from the
// exact binary value, an exact tie going to the even digit (2.675 -> "2.67"). n >= 0.
std::string formatFixed(double v, int n);

// formatFixed read back as a double: the value rounded to n decimals.
double roundToDecimals(double v, int n);

// Whether a double lies in the range a 64-bit integer holds, [-2^63, 2^63): only such values
// may be cast to std::int64_t (NaN and infinities never). -2^63 is a double, 2^63 is not held.
constexpr bool fitsInt64(double v)
{
    return v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

// A whole number of any size, as typed: kept exactly, compared by value.
struct WholeNumber {
    bool negative = false;
    std::string digits = "0";   // no leading zeros; "0" for zero (never negative zero)

    std::string text() const;                       // "-123", "0"
    std::optional<std::int64_t> toInt64() const;    // empty when out of range
    double toDouble() const;                        // nearest double (inf beyond range)
    int compare(const WholeNumber &other) const;    // -1, 0, 1
    int compare(double other) const;                // -1, 0, 1; NaN compares as unordered: 2
    static WholeNumber fromInt64(std::int64_t v);
    WholeNumber operator+(const WholeNumber &other) const;   // exact, any size
    WholeNumber operator-() const;
};

// Whole number grammar; empty result when the text is not a whole number.
std::optional<WholeNumber> parseWhole(std::string_view text);

// Real number grammar; read as the nearest double, a decimal beyond the range of a double
// reads as +-infinity. Empty result when the text is not a real number.
std::optional<double> parseReal(std::string_view text);

} // namespace numtext
