/*
 * Turns doubles into scaled whole numbers and texts into fixed-width bytes, and words the failures
 * of both. Scaling works on decimal digits as text, never by multiplying the double, and ends in a
 * range check. Encoding first splits the text into code points, so that lengths and positions
 * count characters. Failures travel in the returned struct, which the matching describe overload
 * turns into a message.
 */
#include "core/ScaledValue.h"

#include "core/NumberText.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace scaled {

namespace {

// 10^18 fits a signed 64-bit integer and 10^19 does not, so 1.0 can still be stored at this limit.
constexpr int kMaxDecVals = 18;

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

ScaledInt toStored(double value, int decVals, std::int64_t minStored, std::int64_t maxStored)
{
    if (decVals < 0 || decVals > kMaxDecVals)
        return {0, ScaleError::BadDecimals};
    if (!std::isfinite(value))
        return {0, ScaleError::NotFinite};

    // The shortest round-trip text is the decimal the value was typed or shown as; its digits
    // are exact, so shifting the point by decVals places cannot lose the last unit.
    const std::string text = numtext::formatDouble(value);
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view body = std::string_view(text).substr(negative ? 1 : 0);
    const auto point = body.find('.');
    const std::string_view whole = body.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : body.substr(point + 1);

    std::string digits(whole);
    // Cuts or pads the fraction to exactly decVals digits: with 3 decimals, 1.5 becomes "1" + "5"
    // + "00" = 1500, while 1.0019 keeps "001" and becomes 1001.
    const auto kept = std::min<std::size_t>(fraction.size(), static_cast<std::size_t>(decVals));
    digits.append(fraction.substr(0, kept));
    digits.append(static_cast<std::size_t>(decVals) - kept, '0');

    // WholeNumber allows no leading zeros, so 0.05 with 2 decimals goes from "005" to "5". When
    // nothing but zeros is left, as for -0.001 with 2 decimals, number stays at its default and no
    // negative zero arises.
    const auto first = digits.find_first_not_of('0');
    numtext::WholeNumber number;
    if (first != std::string::npos) {
        number.digits = digits.substr(first);
        number.negative = negative;
    }
    // Empty when the digits exceed 64 bits, so this must be tested before the value is compared
    // with the limits.
    const auto stored = number.toInt64();
    if (!stored || *stored < minStored || *stored > maxStored)
        return {0, ScaleError::OutOfRange};
    return {*stored, ScaleError::None};
}

QString describe(ScaleError error, std::int64_t minStored, std::int64_t maxStored)
{
    switch (error) {
    case ScaleError::None:
        return QString();
    case ScaleError::NotFinite:
        return QStringLiteral("not a finite number");
    case ScaleError::OutOfRange:
        return QStringLiteral("stored value outside %1 to %2")
            .arg(qs(numtext::formatInt(minStored)), qs(numtext::formatInt(maxStored)));
    case ScaleError::BadDecimals:
        return QStringLiteral("number of decimals outside 0 to %1").arg(kMaxDecVals);
    }
    return QString();
}

EncodedText encodeLatin1(const QString &text, int width)
{
    EncodedText out;
    if (width < 0)
        width = 0;

    // Characters, not UTF-16 units: a character outside the basic plane is still one.
    std::vector<char32_t> codes;
    codes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate without its partner takes the other branch with its own code, which is above
        // 0xFF and so ends as NotLatin1 below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codes.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            codes.push_back(c.unicode());
        }
    }

    // Checked before the characters, so a text that is both too long and not Latin-1 reports
    // TooLong. It also keeps every index in the loop below within bytes.
    if (codes.size() > static_cast<std::size_t>(width)) {
        out.error = TextError::TooLong;
        out.length = static_cast<qsizetype>(codes.size());
        return out;
    }
    QByteArray bytes(width, '\0');
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] > 0xFF) {
            out.error = TextError::NotLatin1;
            out.position = static_cast<qsizetype>(i);
            out.code = codes[i];
            return out;
        }
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(static_cast<unsigned char>(codes[i]));
    }
    out.bytes = bytes;
    return out;
}

QString describe(const EncodedText &encoded, int width)
{
    switch (encoded.error) {
    case TextError::None:
        return QString();
    case TextError::TooLong:
        return QStringLiteral("%1 characters, at most %2 fit").arg(encoded.length).arg(width);
    case TextError::NotLatin1: {
        // Padded to at least four digits; a code beyond U+FFFF shows all of its digits.
        const QString hex =
            QStringLiteral("%1").arg(static_cast<uint>(encoded.code), 4, 16, QLatin1Char('0')).toUpper();
        return QStringLiteral("character U+%1 at position %2 is not in ISO 8859-1")
            .arg(hex)
            .arg(encoded.position + 1);
    }
    }
    return QString();
}

QString decodeLatin1(std::span<const std::uint8_t> bytes)
{
    // The size is passed explicitly so that a zero byte does not end the text.
    return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()),
                               static_cast<qsizetype>(bytes.size()));
}

} // namespace scaled
