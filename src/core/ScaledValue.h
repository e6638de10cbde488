#pragma once
// Values as the controller and the configuration file store them: the one place where a
// fractional value becomes a stored whole number, and where a text becomes one byte per
// character. Both the register transfers and the .qtu files go through here, so a value
// is stored the same way whichever road it takes.
//
// Scaling. A field with `decVals` d stores value x 10^d as a whole number. The value is taken
// as the decimal the user sees (the shortest text that reads back as the same double), not
// as its binary approximation: 1.001 with d = 3 stores 1001, where multiplying the double
// by 1000 would give 1000.9999999999999 and truncate to 1000. Digits beyond d are dropped
// toward zero (1.0019 -> 1001, -1.0019 -> -1001). A value that is not finite, or whose
// stored number would leave the given range (by default the 64-bit range), is a failure,
// never an undefined cast.
//
// Texts. One byte per character, the character's code (ISO 8859-1), then zero bytes up to the
// field's width. A text longer than the field, or a character above 255, is a failure; the
// failure says which, and where.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <span>

namespace scaled {

// ---------------------------------------------------------------------------------------------
// Fractional values
// ---------------------------------------------------------------------------------------------

enum class ScaleError {
    None,
    NotFinite,     // NaN or infinity
    OutOfRange,    // the stored number would leave the allowed range
    BadDecimals,   // decVals below 0 or above 18
};

struct ScaledInt {
    std::int64_t value = 0;
    ScaleError error = ScaleError::None;
    bool ok() const { return error == ScaleError::None; }
};

// The whole number that stores value with decVals decimals, within [minStored, maxStored].
ScaledInt toStored(double value, int decVals,
                   std::int64_t minStored = std::numeric_limits<std::int64_t>::min(),
                   std::int64_t maxStored = std::numeric_limits<std::int64_t>::max());

// A readable reason for a failure ("not a finite number", "outside 0 to 255", ...), naming
// the range that was asked for.
QString describe(ScaleError error, std::int64_t minStored, std::int64_t maxStored);

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

enum class TextError {
    None,
    TooLong,         // more characters than the field has bytes
    NotLatin1,       // a character whose code is above 255
};

struct EncodedText {
    QByteArray bytes;                  // exactly `width` bytes when ok()
    TextError error = TextError::None;
    qsizetype position = -1;           // NotLatin1: index of the first such character
    char32_t code = 0;                 // NotLatin1: its code point
    qsizetype length = 0;              // TooLong: the text's length in characters
    bool ok() const { return error == TextError::None; }
};

// text as `width` bytes: one byte per character, zero-filled after the last one.
EncodedText encodeLatin1(const QString &text, int width);

// A readable reason for a failed encoding, e.g. "31 characters, at most 30 fit" or
// "character U+20AC at position 4 is not in ISO 8859-1" (positions counted from 1).
QString describe(const EncodedText &encoded, int width);

// The field's bytes read back as a text of the field's full length: each byte the character
// of that code, zero bytes included as NUL characters.
QString decodeLatin1(std::span<const std::uint8_t> bytes);

} // namespace scaled
