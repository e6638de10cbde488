/*
 * Converts a ParamValue to text, double or whole number by trying its alternatives in turn; the
 * last one is dereferenced untested, since the variant can then hold nothing else.
 */
#include "core/ParamDesc.h"

#include "core/NumberText.h"

#include <cmath>

QString ParamValue::text() const
{
    if (auto t = textValue())
        return *t;
    if (auto i = intValue())
        return QString::fromStdString(numtext::formatInt(*i));
    return QString::fromStdString(numtext::formatDouble(*realValue()));
}

double ParamValue::toDouble() const
{
    if (auto i = intValue())
        return double(*i);
    if (auto d = realValue())
        return *d;
    return numtext::parseReal(textValue()->toStdString()).value_or(0.0);
}

ParamValue::ParamValue(const ParamValue &other) = default;
ParamValue::ParamValue(ParamValue &&other) noexcept = default;
ParamValue &ParamValue::operator=(const ParamValue &other) = default;
ParamValue &ParamValue::operator=(ParamValue &&other) noexcept = default;
ParamValue::~ParamValue() = default;

std::int64_t ParamValue::toInt() const
{
    if (auto i = intValue())
        return *i;
    // Texts take this path too, so "12.9" gives 12 and -12.9 gives -12. The range test must
    // precede the cast, which is undefined for values outside it.
    const double t = std::trunc(toDouble());
    if (numtext::fitsInt64(t))
        return static_cast<std::int64_t>(t);
    return 0;
}

QStringList defaultParamOpts()
{
    return {QStringLiteral("Option-1"), QStringLiteral("Option-2"), QStringLiteral("Option-3")};
}
