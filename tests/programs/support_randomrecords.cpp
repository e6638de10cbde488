/*
 * Makes random program records and compares records slot by slot, for tests that need to show what
 * a step changed. randomRecord picks each slot's kind of value from the parameter's dictionary
 * entry, mixing chosen edge values with evenly spread ones. All randomness comes from the caller's
 * generator, so the same seed gives the same record.
 */
#include "support_randomrecords.h"

#include "core/support_values.h"
#include "programs/Progs.h"
#include "programs/ProgsDict.h"

#include <QStringList>

#include <cmath>
#include <cstring>

namespace recordstest {

namespace {

// The list must not be empty, since an element is always read.
template <class T>
T pick(QRandomGenerator &rng, std::initializer_list<T> list)
{
    return *(list.begin() + rng.bounded(int(list.size())));
}

} // namespace

// Packs two numbers into one, the whole part in the low 16 bits: combined(50, 147) is 50 + 9633792
// = 9633842.
std::int64_t combined(std::int64_t whole, std::int64_t fraction)
{
    return whole + 65536 * fraction;
}

// Doubles are compared by their bytes, so 0.0 and -0.0 count as different and a NaN equals its
// exact copy.
bool same(const UtilityValue &a, const UtilityValue &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

QString differences(const std::vector<UtilityValue> &before, const std::vector<UtilityValue> &after)
{
    QStringList out;
    // after must have at least as many slots as before.
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!same(before[i], after[i]))
            out << QString("slot %1: %2 became %3").arg(i).arg(shown(before[i]), shown(after[i]));
    return out.join("; ");
}

namespace {

QString randomText(QRandomGenerator &rng, int width)
{
    QString t;
    const int length = rng.bounded(width + 1);
    // Adding k % 3 varies the characters, so 'A' can become 'B' or 'C', and 0xFF can pass the end
    // of Latin-1.
    for (int k = 0; k < length; ++k)
        t += QChar(char16_t(pick<int>(rng, {' ', 'A', 'z', '0', '-', 0xE9, 0xFF}) + (k % 3)));
    // The padding a controller or a file leaves, or trailing blanks typed long ago.
    const int pad = width - int(t.size());
    // The padding fills at most what is left, so the text never exceeds width.
    if (pad > 0 && rng.bounded(2))
        t += QString(rng.bounded(pad + 1), rng.bounded(2) ? QChar(0) : QChar(' '));
    return t;
}

} // namespace

std::vector<UtilityValue> randomRecord(QRandomGenerator &rng)
{
    // Assigned in place: each slot keeps one value of its own kind.
    std::vector<UtilityValue> r(PROGSDICT_PARAMS_NUM, UtilityValue(std::int64_t(0)));
    for (int i = 0; i < PROGSDICT_PARAMS_NUM; ++i) {
        const ParamDesc &d = progsdict_Dictionaries[std::size_t(i)];
        const QString content = d.wdgContent.value_or(QString());
        // Asked first, so a torque always gets an integer, whatever its widget content says.
        if (progsdict_IsValATorque(i)) {
            switch (rng.bounded(3)) {
            case 0:
                r[std::size_t(i)] = pick<std::int64_t>(rng, {0, 7200, combined(7188, 6731), combined(1, 6141), 433,
                                                                  50, 100, 300, combined(50, 147), combined(7199, 9629)});
                break;
            case 1:
                r[std::size_t(i)] = std::int64_t(rng.bounded(7201));
                break;
            default:
                r[std::size_t(i)] = combined(rng.bounded(7200), rng.bounded(10000));
            }
        } else if (content == "Float") {
            // A missing decVals counts as one place; values other than 1 and 2 give three.
            const int places = d.decVals.value_or(1) == 1 ? 1 : d.decVals.value_or(1) == 2 ? 2 : 3;
            const double unit = std::pow(10.0, -places);
            switch (rng.bounded(3)) {
            case 0:
                r[std::size_t(i)] = pick<double>(rng, {0.0, 0.1, 0.25, 0.3, 3.0, 20.0, 1.0005, 19.9, 0.5, 1.5});
                break;
            case 1:   // as a reader scales a stored integer
                r[std::size_t(i)] = double(rng.bounded(2001)) * unit;
                break;
            default:
                r[std::size_t(i)] = rng.generateDouble() * 20.0;
            }
        } else if (content == "Int") {
            if (rng.bounded(2))
                r[std::size_t(i)] = pick<std::int64_t>(rng, {0, 1, 20, 99, 180, 850, 900, 29999, 30000, 30100});
            else
                r[std::size_t(i)] = std::int64_t(rng.bounded(30001));
        } else if (content == "Values") {
            // An index into the options, or 0 when there are none.
            r[std::size_t(i)] = std::int64_t(rng.bounded(int(d.opts ? d.opts->size() : 1)));
        } else {
            r[std::size_t(i)] = randomText(rng, int(d.maxVal ? d.maxVal->toDouble() : 16));
        }
    }
    return r;
}

// Copies the values, so later edits to the programs leave the snapshot unchanged.
std::vector<std::vector<UtilityValue>> snapshot()
{
    std::vector<std::vector<UtilityValue>> all;
    for (const auto &p : progs_Programs)
        all.push_back(p.valuesArray);
    return all;
}

} // namespace recordstest
