#include "core/FieldRules.h"

#include "core/NumberText.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

const QString kInt = QStringLiteral("Int");
const QString kFloat = QStringLiteral("Float");
const QString kValues = QStringLiteral("Values");
const QString kText = QStringLiteral("Text");

using numtext::WholeNumber;

// A value as the field compares and writes it: a whole number of any size, or a double.
struct Num {
    bool whole = true;
    WholeNumber w;
    double d = 0.0;

    static Num ofWhole(WholeNumber v)
    {
        Num n;
        n.w = std::move(v);
        return n;
    }
    static Num ofReal(double v)
    {
        Num n;
        n.whole = false;
        n.d = v;
        return n;
    }
    static Num of(const ParamValue &p)
    {
        if (auto i = p.intValue())
            return ofWhole(WholeNumber::fromInt64(*i));
        if (auto r = p.realValue())
            return ofReal(*r);
        const std::string text = p.textValue()->toStdString();
        if (auto w = numtext::parseWhole(text))
            return ofWhole(*w);
        if (auto r = numtext::parseReal(text))
            return ofReal(*r);
        throw vgui_LimitError("a limit of the field is not a number");
    }

    double toDouble() const { return whole ? w.toDouble() : d; }
    QString text() const
    {
        return QString::fromStdString(whole ? w.text() : numtext::formatDouble(d));
    }
    Num negated() const { return whole ? ofWhole(-w) : ofReal(-d); }
};

// -1, 0, 1; 2 when unordered (a NaN on either side).
int compare(const Num &a, const Num &b)
{
    if (a.whole && b.whole)
        return a.w.compare(b.w);
    if (a.whole)
        return a.w.compare(b.d);
    if (b.whole) {
        const int c = b.w.compare(a.d);
        return c == 2 ? 2 : -c;
    }
    if (a.d < b.d)
        return -1;
    if (a.d > b.d)
        return 1;
    return a.d == b.d ? 0 : 2;
}

bool lt(const Num &a, const Num &b) { return compare(a, b) == -1; }
bool gt(const Num &a, const Num &b) { return compare(a, b) == 1; }
bool le(const Num &a, const Num &b) { const int c = compare(a, b); return c == -1 || c == 0; }
bool ge(const Num &a, const Num &b) { const int c = compare(a, b); return c == 1 || c == 0; }

Num add(const Num &a, const Num &b)
{
    if (a.whole && b.whole)
        return Num::ofWhole(a.w + b.w);
    return Num::ofReal(a.toDouble() + b.toDouble());
}

const Num &zero()
{
    static const Num z = Num::ofWhole(WholeNumber{});
    return z;
}

int decimals(const fieldrules_Rules &r)
{
    return r.decVals == 1 ? 1 : (r.decVals == 2 ? 2 : 3);
}

// A limit of the field: the linked field's value plus the offset (a linked limit wins), or the
// fixed limit, or none.
std::optional<Num> effectiveLimit(const std::optional<QString> &linked, const ParamValue &offset,
                                  const std::optional<ParamValue> &fixed, bool intContent,
                                  int decimals)
{
    if (linked) {
        const std::string text = linked->toStdString();
        if (intContent) {
            const auto w = numtext::parseWhole(text);
            if (!w)
                throw vgui_LimitError("linked limit \"" + text + "\" is not a whole number");
            return add(Num::ofWhole(*w), Num::of(offset));
        }
        const auto r = numtext::parseReal(text);
        if (!r)
            throw vgui_LimitError("linked limit \"" + text + "\" is not a number");
        return Num::ofReal(numtext::roundToDecimals(*r + Num::of(offset).toDouble(), decimals));
    }
    if (fixed)
        return Num::of(*fixed);
    return std::nullopt;
}

// Whether the number the field holds is `end`, as the field writes that end.
bool atEnd(const Num &v, const Num &end, bool isInt, int n)
{
    if (compare(v, end) == 0)
        return true;
    return !isInt && !v.whole && v.d == numtext::roundToDecimals(end.toDouble(), n);
}

// The typed number, a real rounded to the field's decimals; the text must be a number.
Num readNumber(const QString &text, bool isInt, int n)
{
    const std::string s = text.toStdString();
    return isInt ? Num::ofWhole(*numtext::parseWhole(s))
                 : Num::ofReal(numtext::roundToDecimals(*numtext::parseReal(s), n));
}

// A text that is no number: the default goes back, and the box says so.
fieldrules_Outcome defaultBack(const fieldrules_Rules &rules);

QString shown(const Num &num, bool rounded, bool isInt, int n)
{
    if (rounded && !isInt)
        return QString::fromStdString(
            numtext::formatDouble(numtext::roundToDecimals(num.toDouble(), n)));
    return num.text();
}

// A number in the unit of the field's scale. A number beyond every double (an infinity, or a
// decimal too large to read as a double) lies beyond every end in both units, so it is compared
// as it is and goes to an end exactly, as a finite number beyond that end does.
std::optional<double> scaledValue(const fieldrules_Scale &scale, const Num &number, const QString &typed)
{
    const double d = number.toDouble();
    if (std::isinf(d))
        return d;
    const auto v = scale.valueOf(typed);
    if (!v || std::isnan(*v))
        return std::nullopt;
    return v;
}

// The evaluation of a number in the unit of the field's scale; empty where the text does not
// stand for a value there (the plain rules then apply).
std::optional<fieldrules_Outcome> evaluateScaled(const fieldrules_Scale &scale, const QString &text, int n)
{
    const Num number = readNumber(text, false, n);
    const QString typed = shown(number, false, false, n);
    const auto v = scaledValue(scale, number, typed);
    if (!v)
        return std::nullopt;
    fieldrules_Outcome out;
    const auto &lower = scale.lower;
    const auto &upper = scale.upper;
    if (lower && upper && *lower > *upper) {
        // Ends that cross hold the value at the lower end, the nearest the value may come to
        // both: taking each end in turn, every evaluation would move it again.
        if (*v == *lower)
            out.text = typed;
        else if (*lower >= 0)
            out.text = scale.textOf(*lower);
    } else if (lower && upper) {
        // As in the plain rules, a negative limit is never written.
        if (*lower <= *v && *v <= *upper)
            out.text = typed;
        else if (*v < *lower && *lower >= 0)
            out.text = scale.textOf(*lower);
        else if (*v > *upper && *upper >= 0)
            out.text = scale.textOf(*upper);
    } else if (lower) {
        out.text = *v >= *lower ? typed : scale.textOf(*lower);
    } else if (upper) {
        out.text = *v >= *upper ? scale.textOf(*upper) : typed;
    } else {
        out.text = typed;
    }
    return out;
}

// One press of an arrow in the unit of the field's scale; empty as above.
std::optional<fieldrules_Outcome> stepScaled(const fieldrules_Scale &scale, const Num &next, int n)
{
    const QString typed = shown(next, true, false, n);
    const auto v = scaledValue(scale, next, typed);
    if (!v)
        return std::nullopt;
    fieldrules_Outcome out;
    if (scale.lower && scale.upper) {
        // Ends that cross hold the value at the lower end, as the evaluation does; an end
        // below zero is never written (such a value could not be stored).
        std::optional<double> end;
        if (*scale.lower > *scale.upper || *v < *scale.lower)
            end = scale.lower;
        else if (*v > *scale.upper)
            end = scale.upper;
        if (!end)
            out.text = typed;
        else if (*end >= 0)
            out.text = scale.textOf(*end);
    } else {
        out.text = typed;
    }
    return out;
}

} // namespace

QString fieldrules_invalidText(const QString &defaultText)
{
    return QStringLiteral("Invalid value!\nResetting to default value: ") + defaultText;
}

namespace {

fieldrules_Outcome defaultBack(const fieldrules_Rules &rules)
{
    const QString def = rules.defaultValue.text();
    return {def, fieldrules_invalidText(def), std::nullopt, true};
}

} // namespace

bool fieldrules_isNumber(const QString &content, const QString &text)
{
    if ((content == kInt || content == kFloat) && text.isEmpty())
        return false;
    if (content == kInt)
        return numtext::parseWhole(text.toStdString()).has_value();
    // "nan" reads as a double but is no value: it fails every comparison with a limit, and no
    // record, register or file can hold it.
    const auto v = numtext::parseReal(text.toStdString());
    return v && !std::isnan(*v);
}

namespace {

// What a number field ends with must be a number a record can hold: a number beyond every
// double that found no end to go to (no limit on that side, or one below zero, which is never
// written) is no more usable than a text that is no number.
fieldrules_Outcome finiteOrDefault(const fieldrules_Rules &rules, fieldrules_Outcome out, const QString &text)
{
    if (rules.content != kFloat)
        return out;
    const auto v = numtext::parseReal(out.text.value_or(text).toStdString());
    if (v && !std::isfinite(*v))
        return defaultBack(rules);
    return out;
}

} // namespace

fieldrules_Outcome fieldrules_evaluate(const fieldrules_Rules &rules, const QString &text)
{
    const bool isInt = rules.content == kInt;
    const int n = decimals(rules);
    if (rules.scale && rules.content == kFloat) {
        if (!fieldrules_isNumber(rules.content, text))
            return defaultBack(rules);
        if (auto out = evaluateScaled(*rules.scale, text, n))
            return finiteOrDefault(rules, *out, text);
    }
    const std::optional<Num> upper =
        effectiveLimit(rules.maxLinked, rules.upperLimitStep, rules.maxVal, isInt, n);
    const std::optional<Num> lower =
        effectiveLimit(rules.minLinked, rules.lowerLimitStep, rules.minVal, isInt, n);

    fieldrules_Outcome out;
    if (rules.content == kInt || rules.content == kFloat) {
        if (!fieldrules_isNumber(rules.content, text))
            return defaultBack(rules);
        const Num v = readNumber(text, isInt, n);
        if (rules.refusal && ((lower && lt(v, *lower)) || (upper && gt(v, *upper))))
            return {rules.refusal->heldText, rules.refusal->message, std::nullopt, false};
        if (lower && upper) {
            // A negative limit is never written: the value then stays as typed.
            if (le(*lower, v) && le(v, *upper))
                out.text = shown(v, false, isInt, n);
            else if (gt(*lower, *upper) && (atEnd(v, *lower, isInt, n) || atEnd(v, *upper, isInt, n)))
                // Ends that cross keep a value the field holds at either of them: taking each
                // end in turn, every evaluation (the store's, the focus leaving) would move it
                // again, and the record would hold the other end than the field shows.
                out.text = shown(v, false, isInt, n);
            else if (lt(v, *lower) && ge(*lower, zero()))
                out.text = shown(*lower, true, isInt, n);
            else if (gt(v, *upper) && ge(*upper, zero()))
                out.text = shown(*upper, true, isInt, n);
        } else if (lower) {
            if (ge(v, *lower))
                out.text = shown(v, false, isInt, n);
            else if (lt(v, *lower))
                out.text = shown(*lower, false, isInt, n);
        } else if (upper) {
            if (ge(v, *upper))
                out.text = shown(*upper, false, isInt, n);
            else if (lt(v, *upper))
                out.text = shown(v, false, isInt, n);
        } else {
            out.text = shown(v, false, isInt, n);
        }
        return finiteOrDefault(rules, out, text);
    } else if (rules.content == kValues) {
        if (!rules.opts || !rules.opts->contains(text))
            out.text = rules.defaultValue.text();
    } else if (rules.content == kText && upper) {
        // Compare as numbers first: a limit may be huge, infinite or not a number, and only a
        // limit the length really exceeds may be turned into a character count.
        const Num length = Num::ofWhole(WholeNumber::fromInt64(text.toUcs4().size()));
        if (gt(length, *upper)) {
            const double whole = std::trunc(upper->toDouble());
            out.errorBox = QStringLiteral("Too Many Characters Inserted!");
            out.cutTo = whole > 0 ? qsizetype(whole) : 0;
        }
    }
    return out;
}

std::optional<fieldrules_Outcome> fieldrules_step(const fieldrules_Rules &rules, const QString &text, bool up)
{
    const bool isInt = rules.content == kInt;
    const int n = decimals(rules);
    std::optional<Num> upper, lower;
    try {
        upper = effectiveLimit(rules.maxLinked, rules.upperLimitStep, rules.maxVal, isInt, n);
        lower = effectiveLimit(rules.minLinked, rules.lowerLimitStep, rules.minVal, isInt, n);
    } catch (const vgui_LimitError &) {
        return std::nullopt;
    }
    fieldrules_Outcome out;
    if (!fieldrules_isNumber(rules.content, text))
        return defaultBack(rules);
    const Num current = readNumber(text, isInt, n);
    const Num delta = Num::of(rules.step);
    const Num next = add(current, up ? delta : delta.negated());
    if (rules.scale && rules.content == kFloat) {
        if (auto scaled = stepScaled(*rules.scale, next, n))
            return *scaled;
    }
    if (lower && upper) {
        if (le(*lower, next) && le(next, *upper))
            out.text = shown(next, true, isInt, n);
        else if (lt(next, *lower))
            out.text = shown(*lower, true, isInt, n);
        else if (gt(next, *upper) && !(gt(*lower, *upper) && lt(*upper, zero())))
            out.text = shown(*upper, true, isInt, n);
        // An upper end below zero that crosses the lower end (an angle minimum below a target
        // of 0) is no value the field may hold, nor one its evaluation ever writes: the press
        // leaves the value as it is.
    } else {
        out.text = shown(next, true, isInt, n);
    }
    return out;
}
