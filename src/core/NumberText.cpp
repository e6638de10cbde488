/*
 * Converts numbers to decimal text and back, and does exact arithmetic on whole numbers of
 * unlimited length held as a sign and a string of digits. Both parsers trim blanks, take one
 * optional sign and gather digits through readDigits; parseWhole keeps the digits, while parseReal
 * builds a plain text for std::from_chars. Comparison and arithmetic on WholeNumber rely on digits
 * without leading zeros and on zero not being negative, the form that parseWhole, fromInt64 and
 * the operators produce. Malformed text gives no value instead of a partial one.
 */
#include "core/NumberText.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace numtext {

namespace {

// Spelled out by hand so that the result does not depend on the locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads a run of digits in which a single '_' may stand between two digits; appends the
// digits (without underscores) to out. Returns the number of characters consumed, or
// npos when an underscore is misplaced. A run may be empty (0 consumed).
std::size_t readDigits(std::string_view s, std::size_t pos, std::string &out)
{
    const std::size_t start = pos;
    while (pos < s.size()) {
        if (isDigit(s[pos])) {
            out.push_back(s[pos]);
            ++pos;
        } else if (s[pos] == '_') {
            // The test against start also covers a run that begins after a point or an exponent
            // mark. So "1_000" yields "1000" with 5 characters consumed, while "_1", "1_", "1__0"
            // and the fraction in "1._5" are refused.
            if (pos == start || !isDigit(s[pos - 1]) || pos + 1 >= s.size() || !isDigit(s[pos + 1]))
                return std::string_view::npos;
            ++pos;
        } else {
            break;
        }
    }
    return pos - start;
}

// Only a is folded to lower case, and only its ASCII letters; lowerWord must already be lower
// case.
bool equalsNoCase(std::string_view a, std::string_view lowerWord)
{
    if (a.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// An empty or all-zero string becomes "0", so the result always has at least one digit: "007"
// gives "7" and "000" gives "0".
std::string stripLeadingZeros(std::string digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    digits.erase(0, first);
    return digits;
}

// Compares two magnitudes given as digit strings without leading zeros.
int compareMagnitude(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // With equal lengths, character order is numeric order. Leading zeros would break the length
    // test above, making "010" larger than "9" for the wrong reason and "007" larger than "8".
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string addMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    int carry = 0;
    // Digits are produced from the lowest place up and reversed at the end. The loop runs once
    // more for a leftover carry: 99 + 1 pushes 0, 0, then 1, which reverses to "100".
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size())
            d += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            d += b[b.size() - 1 - i] - '0';
        out.push_back(char('0' + d % 10));
        carry = d / 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// a - b for magnitudes a >= b.
std::string subMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size())
            d -= b[b.size() - 1 - i] - '0';
        // d lies between -10 and 9, so adding 10 before the remainder keeps the digit
        // non-negative. For 100 - 1 the steps push 9, 9 and 0, and the trailing 0, a leading zero
        // once reversed, is dropped to leave "99".
        borrow = d < 0;
        out.push_back(char('0' + (d + 10) % 10));
    }
    // The last digit stays even when it is 0, so equal magnitudes give "0" and not an empty
    // string.
    while (out.size() > 1 && out.back() == '0')
        out.pop_back();
    std::reverse(out.begin(), out.end());
    return out;
}

std::string nonFinite(double v)
{
    if (std::isnan(v))
        return "nan";
    // Infinity keeps its sign, whereas the sign of a NaN is dropped above.
    return v < 0 ? "-inf" : "inf";
}

} // namespace

std::string formatDouble(double v)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    // The largest double in plain notation has 309 digits before the point, the smallest
    // subnormal some 330 after it.
    char buf[512];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // here without an exponent.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    // A whole value comes out with no point, so 3.0 would read "3"; the suffix makes it "3.0",
    // still recognisable as a real number.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string formatInt(std::int64_t v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string formatFixed(double v, int n)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    if (n < 0)
        n = 0;
    // 400 characters cover the sign, up to 309 whole digits and the point, leaving n for the
    // decimals.
    std::string buf(static_cast<std::size_t>(n) + 400, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v,
                                   std::chars_format::fixed, n);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

double roundToDecimals(double v, int n)
{
    if (!std::isfinite(v))
        return v;
    // Rounding goes through decimal text, so it follows the value the double really holds and
    // avoids the error of scaling by a power of ten. 2.675 is stored slightly below that figure,
    // so two decimals give 2.67. A negative n rounds to a whole number, as in formatFixed.
    const std::string text = formatFixed(v, n);
    double out = v;
    std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::fixed);
    return out;
}

// ---- WholeNumber --------------------------------------------------------------------------

std::string WholeNumber::text() const
{
    return negative ? "-" + digits : digits;
}

std::optional<std::int64_t> WholeNumber::toInt64() const
{
    // The largest int64 has 19 digits, and any 19-digit number fits in a uint64, so the parse
    // below cannot overflow.
    if (digits.size() > 19)
        return std::nullopt;
    std::uint64_t mag = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
    if (res.ec != std::errc())
        return std::nullopt;
    constexpr std::uint64_t maxPos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (mag > maxPos)
            return std::nullopt;
        return static_cast<std::int64_t>(mag);
    }
    if (mag > maxPos + 1)
        return std::nullopt;
    // The negative range reaches one further than the positive. This value is returned directly
    // because its magnitude does not fit in an int64 and could not be negated there.
    if (mag == maxPos + 1)
        return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(mag);
}

double WholeNumber::toDouble() const
{
    double mag = 0.0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), mag,
                                     std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range)
        mag = std::numeric_limits<double>::infinity();
    return negative ? -mag : mag;
}

int WholeNumber::compare(const WholeNumber &other) const
{
    if (negative != other.negative)
        return negative ? -1 : 1;
    const int mag = compareMagnitude(digits, other.digits);
    // Among negatives the larger magnitude is the smaller number: for -5 against -3 the magnitudes
    // give 1, which becomes -1.
    return negative ? -mag : mag;
}

int WholeNumber::compare(double other) const
{
    // 2 means unordered. A caller that only tests for a result above zero would take a NaN as
    // smaller than this number.
    if (std::isnan(other))
        return 2;
    if (std::isinf(other))
        return other > 0 ? -1 : 1;
    const bool otherNegative = other < 0;   // -0.0 counts as zero
    const bool thisZero = digits == "0";
    if (thisZero && other == 0.0)
        return 0;
    // Signs differ (zero on either side handled by its sign test).
    if (!thisZero && other == 0.0)
        return negative ? -1 : 1;
    if (thisZero)
        return otherNegative ? 1 : -1;
    if (negative != otherNegative)
        return negative ? -1 : 1;

    // Same sign, both non-zero: compare magnitudes exactly. The whole part of a double is
    // an integer the double holds exactly, so its fixed text with no decimals is exact.
    const double mag = std::fabs(other);
    const double whole = std::trunc(mag);
    const bool hasFraction = whole != mag;
    const std::string wholeDigits = stripLeadingZeros(formatFixed(whole, 0));
    int c = compareMagnitude(digits, wholeDigits);
    // Equal whole parts leave the fraction to decide: 3 against 3.5 becomes -1, and -3 against
    // -3.5 becomes 1 once the sign is applied. When the whole parts differ, the fraction cannot
    // change the order. Working on digits also tells 9007199254740993 from 9007199254740992.0,
    // which converting this number to double would not.
    if (c == 0 && hasFraction)
        c = -1;
    return negative ? -c : c;
}

WholeNumber WholeNumber::fromInt64(std::int64_t v)
{
    WholeNumber w;
    w.negative = v < 0;
    // The minus is cut from the text instead of negating v, which would overflow for the smallest
    // int64.
    std::string text = formatInt(v);
    if (w.negative)
        text.erase(0, 1);
    w.digits = text;
    return w;
}

// ---- parsing --------------------------------------------------------------------------------

std::optional<WholeNumber> parseWhole(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::string digits;
    const std::size_t used = readDigits(s, 0, digits);
    // The consumed count includes underscores, so it equals the length only when nothing else
    // follows. The check for empty digits refuses blank text and a lone sign; a blank after the
    // sign also fails.
    if (used == std::string_view::npos || used != s.size() || digits.empty())
        return std::nullopt;
    WholeNumber w;
    w.digits = stripLeadingZeros(std::move(digits));
    // "-0" becomes plain zero, so zero has one form and compare() can trust the sign.
    w.negative = negative && w.digits != "0";
    return w;
}

std::optional<double> parseReal(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (equalsNoCase(s, "inf") || equalsNoCase(s, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    if (equalsNoCase(s, "nan")) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return negative ? -nan : nan;
    }

    std::string intPart, fracPart, expDigits;
    std::size_t pos = 0;
    std::size_t used = readDigits(s, pos, intPart);
    if (used == std::string_view::npos)
        return std::nullopt;
    pos += used;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        used = readDigits(s, pos, fracPart);
        if (used == std::string_view::npos)
            return std::nullopt;
        pos += used;
    }
    // One side of the point may be empty, so "5." and ".5" pass, but "." and "e5" do not.
    if (intPart.empty() && fracPart.empty())
        return std::nullopt;
    bool expNegative = false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            expNegative = s[pos] == '-';
            ++pos;
        }
        // An exponent mark needs digits after it: "1e" and "1e+" are refused, not read as 1.
        used = readDigits(s, pos, expDigits);
        if (used == std::string_view::npos || expDigits.empty())
            return std::nullopt;
        pos += used;
    }
    if (pos != s.size())
        return std::nullopt;

    // Canonical form for from_chars, which takes no leading '+' and no bare point.
    std::string canon = intPart.empty() ? std::string("0") : intPart;
    // Underscores are already gone and missing whole digits have become "0": "1_000.5E+3" turns
    // into "1000.5e3", and ".5" into "0.5".
    if (!fracPart.empty())
        canon += "." + fracPart;
    if (!expDigits.empty())
        canon += (expNegative ? "e-" : "e") + expDigits;

    double value = 0.0;
    const auto res = std::from_chars(canon.data(), canon.data() + canon.size(), value,
                                     std::chars_format::general);
    // from_chars reports overflow and underflow with the same code and leaves value unchanged, so
    // the text itself must show which one happened.
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range either way: the decimal exponent of the first significant digit
        // tells whether the value is huge or tiny.
        const std::string mantissa = intPart + fracPart;
        const auto firstSig = mantissa.find_first_not_of('0');
        // Exponent digits may be enormous: a long exponent is simply "big".
        const std::string expTrim = stripLeadingZeros(expDigits.empty() ? std::string("0") : expDigits);
        bool huge;
        if (firstSig == std::string::npos) {
            // With no significant digit the number is zero, whatever its exponent.
            huge = false;
        } else if (expTrim.size() > 9) {
            // Ten or more exponent digits outweigh the mantissa's length in practice, so the
            // exponent's sign decides, and e below always fits.
            huge = !expNegative;
        } else {
            long long e = 0;
            std::from_chars(expTrim.data(), expTrim.data() + expTrim.size(), e);
            if (expNegative)
                e = -e;
            // Position of the first significant digit relative to the point.
            const long long lead = static_cast<long long>(intPart.size()) - static_cast<long long>(firstSig);
            // For "1e400", lead is 1 - 0 = 1 and the sum 401, so the result is infinity. For
            // "0.001e-400", the mantissa "0001" has its first significant digit at 3, lead is 1 -
            // 3 = -2 and the sum -402, so the result is zero.
            huge = e + lead > 0;
        }
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != canon.data() + canon.size()) {
        return std::nullopt;
    }
    // The sign is applied last, so "-0" and negative values too small to hold give -0.0.
    return negative ? -value : value;
}

WholeNumber WholeNumber::operator+(const WholeNumber &y) const
{
    WholeNumber r;
    if (negative == y.negative) {
        r.digits = addMagnitude(digits, y.digits);
        r.negative = negative;
    } else {
        const int c = compareMagnitude(digits, y.digits);
        if (c == 0)
            return WholeNumber{};
        // With opposite signs the smaller magnitude is taken from the larger, as subMagnitude
        // requires, and the larger one's sign wins: 5 + -8 computes 8 - 5 and gives -3.
        r.digits = c > 0 ? subMagnitude(digits, y.digits) : subMagnitude(y.digits, digits);
        r.negative = c > 0 ? negative : y.negative;
    }
    if (r.digits == "0")
        r.negative = false;
    return r;
}

WholeNumber WholeNumber::operator-() const
{
    WholeNumber r = *this;
    // Negating zero leaves it non-negative, as the comparisons expect.
    r.negative = !negative && digits != "0";
    return r;
}

} // namespace numtext
