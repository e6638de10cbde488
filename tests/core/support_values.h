#pragma once
// Values as the tests compare them: a double as its shortest round-trip text (so
// "10.197000000000001" is checked to the last bit), an integer as its digits, a text quoted.
// The kind is part of the text: 1500 and 1500.0 differ.

#include <string>
#include <variant>

#include <QString>

#include "core/NumberText.h"
#include "core/Utility.h"

inline QString shownDouble(double v)
{
    return QString::fromStdString(numtext::formatDouble(v));
}

inline QString shown(const UtilityValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return QString::fromStdString(numtext::formatInt(*i));
    if (const auto *d = std::get_if<double>(&v))
        return shownDouble(*d);
    return QLatin1Char('"') + std::get<QString>(v) + QLatin1Char('"');
}
