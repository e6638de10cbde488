#include "programs/Progs.h"

#include "core/NumberText.h"
#include "programs/ProgsDict.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

// ===== module state ===========================================================================

std::vector<progs_ProgData> progs_Programs;
TkVarPtr progs_CurrentProgramUpdVar;
std::atomic<int> progs_TorqueLimitInd{0};

int progs_TorqueUnitPos()
{
    const int ind = progs_TorqueLimitInd.load();
    return ind >= 0 && ind < int(progs_UnitMeasures.size()) ? ind : 0;
}

int progs_TorqueUnitCode()
{
    return progs_UnitMeasures[std::size_t(progs_TorqueUnitPos())];
}

void progs_InitPrograms()
{
    progs_CurrentProgramUpdVar = TkVar::newString(QStringLiteral("1"));
    progsdict_InitModule();
    // Records are built while the descriptors read their defaults in Nm.
    const int unitBefore = progs_TorqueLimitInd.exchange(0);
    progs_Programs.clear();
    progs_Programs.reserve(progs_ProgramsNum);
    for (int n = 1; n <= progs_ProgramsNum; ++n)
        progs_Programs.emplace_back(n);
    progs_TorqueLimitInd = unitBefore;
}

progs_ProgData *progs_CurrentProgram()
{
    if (!progs_CurrentProgramUpdVar)
        return nullptr;
    const auto n = numtext::parseWhole(progs_CurrentProgramUpdVar->get().toStdString());
    const auto value = n ? n->toInt64() : std::nullopt;
    if (!value || *value < 1 || *value > std::int64_t(progs_Programs.size()))
        return nullptr;
    return &progs_Programs[std::size_t(*value - 1)];
}

// ===== screwdriver limits =====================================================================

namespace {

ParamValue toParamValue(const UtilityValue &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return ParamValue(static_cast<long long>(*i));
    if (const auto *d = std::get_if<double>(&v))
        return ParamValue(*d);
    return ParamValue(std::get<QString>(v));
}

UtilityValue toUtilityValue(const ParamValue &v)
{
    if (const auto *i = v.intValue())
        return *i;
    if (const auto *d = v.realValue())
        return *d;
    return *v.textValue();
}

} // namespace

ModelLimits::ModelLimits(const ModelLimitsDict &dict)
    : _TorqueMin_Nm(dict.TorqueMinLimit),
      _TorqueMax_Nm(dict.TorqueMaxLimit),
      _SpeedMin_Rpm(dict.SpeedMinLimit),
      _SpeedMax_Rpm(dict.SpeedMaxLimit)
{
    for (const int unit : _UnitMeasures) {
        _Torques_Max.push_back(toParamValue(
            utility_conversion_FromTo(toUtilityValue(_TorqueMax_Nm), UTILITY_UNIT_NM, unit)));
        _Torques_Min.push_back(toParamValue(
            utility_conversion_FromTo(toUtilityValue(_TorqueMin_Nm), UTILITY_UNIT_NM, unit)));
    }
}

const ModelLimitsDict NxdNull_Dict = {0, 72, 20, 850};
const ModelLimits NxdNull_LimitsObj(NxdNull_Dict);

// ===== combined torque value ==================================================================

bool progs_IsTorqueCombinable(double cNm)
{
    return std::isfinite(cNm) && cNm >= 0.0 && cNm < 65536.0;
}

std::int64_t progs_CombineTorqueVal(double cNm)
{
    if (!progs_IsTorqueCombinable(cNm))
        throw std::out_of_range("torque " + numtext::formatDouble(cNm)
                                + " cNm cannot be held as a combined value");
    // The fraction digits are taken from the shortest text of the value, so 12.5 packs 5000
    // and 0.1 + 0.2 packs 3000, not the digits of its binary expansion.
    const std::string text = numtext::formatDouble(cNm + 0.0);   // -0.0 becomes 0.0
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    fraction.resize(4, '0');
    return std::stoll(fraction) << 16 | std::stoll(whole);
}

UtilityValue progs_CombineTorqueVal(const UtilityValue &val, long long valInd)
{
    double number = 0.0;
    if (const auto *i = std::get_if<std::int64_t>(&val))
        number = double(*i);
    else if (const auto *d = std::get_if<double>(&val))
        number = *d;
    else
        throw std::invalid_argument("a torque must be a number, not \""
                                    + std::get<QString>(val).toStdString() + "\"");
    if (!progsdict_IsValATorque(valInd))
        return val;
    return progs_CombineTorqueVal(number);
}

double progs_GetTorqueValFromCombnined(std::int64_t value)
{
    const std::int64_t whole = value & 0xFFFF;
    const std::int64_t fraction = (value & 0xFFFF0000LL) >> 16;
    std::string digits = numtext::formatInt(fraction);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return *numtext::parseReal(numtext::formatInt(whole) + "." + digits);
}

UtilityValue progs_UncombineTorqueVal(const UtilityValue &value, long long valInd)
{
    if (!progsdict_IsValATorque(valInd))
        return value;
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return progs_GetTorqueValFromCombnined(*i);
    throw std::invalid_argument("a combined torque value must be a whole number");
}

// ===== torque as shown and stored =============================================================

namespace {

int unitCodeAt(int unitPos)
{
    return unitPos >= 0 && unitPos < int(progs_UnitMeasures.size())
               ? progs_UnitMeasures[std::size_t(unitPos)]
               : UTILITY_UNIT_NM;
}

} // namespace

double progs_TorqueShownValue(double cNm, int unitPos)
{
    const double converted = utility_conversion_FromTo(cNm, UTILITY_UNIT_CNM, unitCodeAt(unitPos));
    return utility_approx_float(converted, 2, UTILITY_APPROX_ROUND);
}

std::optional<double> progs_TorqueStoredValue(double shown, int unitPos)
{
    if (!std::isfinite(shown))
        return std::nullopt;
    const int unit = unitCodeAt(unitPos);
    // A field clamped to the screwdriver's limit shows the limit rounded to two decimals;
    // read back through the conversion it would fall short of the limit.
    const double limitCNm = utility_approx_FloatToDecInt(NxdNull_LimitsObj._TorqueMax_Nm.toDouble(), 2);
    if (shown == progs_TorqueShownValue(limitCNm, unitPos))
        return limitCNm;
    double cNm = 0.0;
    if (unit == UTILITY_UNIT_NM) {
        // The conversion cuts v x 100 toward zero, and 1.13 x 100 is 112.99999999999999: the
        // nearest whole cNm is the one that shows as the same two decimals.
        cNm = std::nearbyint(numtext::roundToDecimals(shown, 2) * 100.0);
    } else {
        cNm = utility_conversion_FromTo(shown, unit, UTILITY_UNIT_CNM);
    }
    cNm += 0.0;   // no negative zero
    if (!progs_IsTorqueCombinable(cNm))
        return std::nullopt;
    return cNm;
}

// ===== program record =========================================================================

namespace {

QString contentOf(const ParamDesc &d)
{
    return d.wdgContent.value_or(QString());
}

QString currentText(const ParamDesc &d)
{
    return d.updateVar ? d.updateVar->get() : progsdict_DefaultText(d);
}

int roundingPlaces(const ParamDesc &d)
{
    const int dec = d.decVals.value_or(1);
    return dec == 1 ? 1 : dec == 2 ? 2 : 3;
}

std::optional<double> readReal(const QString &text)
{
    const auto v = numtext::parseReal(text.toStdString());
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> readWhole(const QString &text)
{
    const auto v = numtext::parseWhole(text.toStdString());
    return v ? v->toInt64() : std::nullopt;
}

int optionPosition(const ParamDesc &d, const QString &text)
{
    return d.opts ? int(d.opts->indexOf(text)) : -1;
}

// The entry a fresh record takes from a descriptor's text; empty when the text does not read
// as the descriptor's kind.
std::optional<UtilityValue> entryFromText(const ParamDesc &d, int index, const QString &text)
{
    const QString content = contentOf(d);
    if (content == QLatin1String("Float")) {
        const auto v = readReal(text);
        if (!v)
            return std::nullopt;
        if (progsdict_IsValATorque(index)) {
            const double cNm = utility_approx_FloatToDecInt(*v, 2);
            if (!progs_IsTorqueCombinable(cNm))
                return std::nullopt;
            return progs_CombineTorqueVal(cNm);
        }
        return numtext::roundToDecimals(*v, 2);
    }
    if (content == QLatin1String("Int")) {
        if (const auto v = readWhole(text))
            return *v;
        return std::nullopt;
    }
    if (content == QLatin1String("Values")) {
        if (&d == &progsdict_Zorb05DriverDict)
            return std::int64_t(0);
        const int pos = optionPosition(d, text);
        if (pos < 0)
            return std::nullopt;
        return std::int64_t(pos);
    }
    return text;
}

QString trimTrailing(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != QChar(0))
            break;
        --end;
    }
    return text.left(end);
}

// The text a field shows for a record entry; throws when the entry cannot be shown.
QString shownText(const ParamDesc &d, int index, const UtilityValue &entry)
{
    const QString content = contentOf(d);
    if (content == QLatin1String("Float")) {
        if (progsdict_IsValATorque(index)) {
            return progs_TorqueText(std::get<double>(progs_UncombineTorqueVal(entry, index)));
        }
        double v = 0.0;
        if (const auto *i = std::get_if<std::int64_t>(&entry))
            v = double(*i);
        else if (const auto *r = std::get_if<double>(&entry))
            v = *r;
        else
            throw std::invalid_argument("a text where a number is held");
        if (!std::isfinite(v))
            throw std::invalid_argument("a value that is not finite: " + numtext::formatDouble(v));
        return QString::fromStdString(numtext::formatDouble(numtext::roundToDecimals(v, roundingPlaces(d))));
    }
    if (content == QLatin1String("Int")) {
        if (const auto *i = std::get_if<std::int64_t>(&entry))
            return QString::fromStdString(numtext::formatInt(*i));
        throw std::invalid_argument("a whole number is expected");
    }
    if (content == QLatin1String("Values")) {
        const auto *pos = std::get_if<std::int64_t>(&entry);
        if (!pos)
            throw std::invalid_argument("an option position is expected");
        if (!d.opts || *pos < 0 || *pos >= d.opts->size())
            throw std::out_of_range("option position " + numtext::formatInt(*pos)
                                    + " outside the list");
        return d.opts->at(qsizetype(*pos));
    }
    if (const auto *t = std::get_if<QString>(&entry))
        return trimTrailing(*t);
    throw std::invalid_argument("a text is expected");
}

} // namespace

// ===== torques bound to each other ===========================================================

namespace {

constexpr int kTorqueTarg = 0, kTorqueMax = 1, kTorqueMin = 2, kStartAtVal = 6,
              kDownshiftTorque = 9, kRevTorque = 35, kRunningTorqueMin = 55,
              kRunningTorqueMax = 56;

double nmToCNm(const ParamValue &nm)
{
    return utility_approx_FloatToDecInt(nm.toDouble(), 2);
}

// A record's torque in cNm; empty when the entry is no combined value.
std::optional<double> recordTorque(const progs_ProgData &record, int index)
{
    if (index < 0 || index >= int(record.valuesArray.size()))
        return std::nullopt;
    try {
        return std::get<double>(progs_UncombineTorqueVal(record.valuesArray[std::size_t(index)], index));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<double> torqueOfText(int index, const QString &text, const progs_ProgData &record, int depth);

// The end of a range, its bounding field read following that field's own range `depth` links
// deep. The links go both ways (the target's lower end is the minimum, the minimum's upper end
// the target), so the depth ends the chain.
std::optional<double> boundAt(const progs_TorqueBound &bound, const progs_ProgData &record, int depth)
{
    if (bound.linked < 0)
        return bound.cNm;
    const auto linked = torqueOfText(bound.linked, currentText(progsdict_Dictionaries[std::size_t(bound.linked)]),
                                     record, depth);
    if (!linked)
        return std::nullopt;
    return *linked + bound.cNm;
}

std::optional<double> torqueOfText(int index, const QString &text, const progs_ProgData &record, int depth)
{
    const auto typed = readReal(text);
    if (!typed)
        return std::nullopt;
    const auto own = recordTorque(record, index);
    if (own && progs_TorqueText(*own) == text)
        return own;
    if (depth > 0) {
        if (const auto range = progs_TorqueRangeOf(index, progs_AngleControlShown())) {
            for (const auto &bound : {range->lower, range->upper}) {
                const auto end = boundAt(bound, record, depth - 1);
                if (end && progs_IsTorqueCombinable(*end) && progs_TorqueText(*end) == text)
                    return end;
            }
        }
    }
    return progs_TorqueStoredValue(*typed, progs_TorqueUnitPos());
}

// How far the ends of ranges are followed. A torque's range ends are read from their bounding
// fields, and a bounding field clamped to an end of its own range is read as that end exactly
// (the maximum held one above a target that is held one above the minimum); the ends of that
// range are read from their fields as they show.
constexpr int kLinkDepth = 2;

} // namespace

std::optional<progs_TorqueRange> progs_TorqueRangeOf(int index, bool angleControl)
{
    const progs_TorqueBound tMin{-1, nmToCNm(NxdNull_LimitsObj._TorqueMin_Nm)};
    const progs_TorqueBound tMax{-1, nmToCNm(NxdNull_LimitsObj._TorqueMax_Nm)};
    // Under torque control the minimum, start-at and downshift torques stay below the target
    // and the maximum above it; under angle control minimum and maximum keep 2 cNm apart and
    // the others stay below the maximum.
    switch (index) {
    case kTorqueTarg:
        return progs_TorqueRange{{kTorqueMin, 1}, {kTorqueMax, -1}};
    case kTorqueMin:
        return progs_TorqueRange{tMin, angleControl ? progs_TorqueBound{kTorqueMax, -2}
                                                    : progs_TorqueBound{kTorqueTarg, -1}};
    case kTorqueMax:
        return progs_TorqueRange{angleControl ? progs_TorqueBound{kTorqueMin, 2}
                                              : progs_TorqueBound{kTorqueTarg, 1},
                                 tMax};
    case kStartAtVal:
        // Its lower end is its descriptor's own.
        return progs_TorqueRange{{-1, nmToCNm(progsdict_StartAtValDict.minVal.value_or(ParamValue(0.0)))},
                                 angleControl ? progs_TorqueBound{kTorqueMax, -1}
                                              : progs_TorqueBound{kTorqueTarg, -1}};
    case kDownshiftTorque:
        return progs_TorqueRange{tMin, angleControl ? progs_TorqueBound{kTorqueMax, -1}
                                                    : progs_TorqueBound{kTorqueTarg, -1}};
    case kRunningTorqueMin:
        return progs_TorqueRange{tMin, {kRunningTorqueMax, -2}};
    case kRunningTorqueMax:
        return progs_TorqueRange{{kRunningTorqueMin, 2}, tMax};
    case kRevTorque:
        return progs_TorqueRange{tMin, tMax};
    default:
        return std::nullopt;
    }
}

bool progs_AngleControlShown()
{
    return currentText(progsdict_TAControlDict) == QLatin1String("Angle Control");
}

QString progs_TorqueText(double cNm)
{
    return QString::fromStdString(numtext::formatDouble(progs_TorqueShownValue(cNm, progs_TorqueUnitPos())));
}

double progs_TorqueDefaultCNm(int index)
{
    if (index < 0 || index >= int(progsdict_Dictionaries.size()))
        return 0;
    const auto &def = progsdict_Dictionaries[std::size_t(index)].default_;
    return def && (def->realValue() || def->intValue()) ? nmToCNm(*def) : 0;
}

std::optional<double> progs_TorqueOfText(int index, const QString &text, const progs_ProgData &record)
{
    return torqueOfText(index, text, record, kLinkDepth);
}

std::optional<double> progs_TorqueBoundOf(const progs_TorqueBound &bound, const progs_ProgData &record)
{
    return boundAt(bound, record, kLinkDepth - 1);
}

progs_ProgData::progs_ProgData(int number) : progNumber(number)
{
    valuesArray.reserve(progsdict_Dictionaries.size());
    for (int i = 0; i < int(progsdict_Dictionaries.size()); ++i) {
        const ParamDesc &d = progsdict_Dictionaries[std::size_t(i)];
        auto entry = entryFromText(d, i, currentText(d));
        if (!entry)   // a text typed into a field since start-up: the default instead
            entry = entryFromText(d, i, progsdict_DefaultText(d));
        valuesArray.push_back(entry.value_or(UtilityValue(std::int64_t(0))));
        if (&d == &progsdict_DescProgDict)
            valuesArray.back() = QStringLiteral("Program ") + QString::number(progNumber);
        else if (&d == &progsdict_NrScrewsDict)
            valuesArray.back() = std::int64_t(progNumber);
    }
}

std::optional<QString> progs_ShownText(int index, const UtilityValue &entry)
{
    if (index < 0 || index >= int(progsdict_Dictionaries.size()))
        return std::nullopt;
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(index)];
    try {
        return shownText(d, index, entry);
    } catch (const std::exception &) {
        return progsdict_DefaultText(d);   // what a load shows in its place
    }
}

void progs_ProgData::LoadAllValues() const
{
    for (int i = 0; i < int(progsdict_Dictionaries.size()); ++i) {
        const ParamDesc &d = progsdict_Dictionaries[std::size_t(i)];
        if (!d.updateVar)
            continue;
        QString text;
        try {
            if (i >= int(valuesArray.size()))
                throw std::out_of_range("no value in the record");
            text = shownText(d, i, valuesArray[std::size_t(i)]);
        } catch (const std::exception &e) {
            // The field must not go on showing another program's value.
            text = progsdict_DefaultText(d);
            const std::string line = "Program " + std::to_string(progNumber) + ", "
                                     + d.wdgName.value_or(QString()).toStdString()
                                     + ": cannot show the stored value (" + e.what()
                                     + "); showing the default\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
        d.updateVar->set(text);
    }
}

int progs_ProgData::SaveValue(const ParamDesc &dictionary, const StoredFn &torqueStored,
                              const ShowsDefaultFn &showsDefault)
{
    const int ind = dictionary.index.value_or(int(&dictionary - progsdict_Dictionaries.data()));
    if (ind < 0 || ind >= int(valuesArray.size()))
        return ind;
    const QString text = currentText(dictionary);
    const QString content = contentOf(dictionary);
    UtilityValue &entry = valuesArray[std::size_t(ind)];

    if (content == QLatin1String("Float") && progsdict_IsValATorque(ind)) {
        // A field its evaluation has set back to its default gives the record the default
        // itself, not the default as the unit shown rounds it.
        const double byDefault = progs_TorqueDefaultCNm(ind);
        const auto cNm = showsDefault && showsDefault(ind) && progs_TorqueText(byDefault) == text
                             ? std::optional<double>(byDefault)
                             : progs_TorqueOfText(ind, text, *this);
        if (!cNm)
            return ind;
        // The same torque keeps its entry as it is (a fraction field the packing would write
        // otherwise, from a controller or a file).
        if (recordTorque(*this, ind) != cNm)
            entry = progs_CombineTorqueVal(*cNm);
        if (torqueStored)
            torqueStored(ind);
        return progs_SaveValueOk;
    }

    // What the entry shows as now: nothing was typed over it, and it stays exactly.
    if (progs_ShownText(ind, entry) == text)
        return progs_SaveValueOk;

    if (content == QLatin1String("Float")) {
        const auto v = readReal(text);
        if (!v)
            return ind;
        entry = numtext::roundToDecimals(*v, roundingPlaces(dictionary));
    } else if (content == QLatin1String("Int")) {
        const auto v = readWhole(text);
        if (!v)
            return ind;
        entry = *v;
    } else if (content == QLatin1String("Values")) {
        const int pos = optionPosition(dictionary, text);
        if (pos >= 0)
            entry = std::int64_t(pos);
    } else {
        entry = text;
    }
    return progs_SaveValueOk;
}

int progs_ProgData::SaveAllValues(const StoredFn &torqueStored, const ShowsDefaultFn &showsDefault)
{
    int result = progs_SaveValueOk;
    for (const ParamDesc &d : progsdict_Dictionaries) {
        const int answer = SaveValue(d, torqueStored, showsDefault);
        if (answer != progs_SaveValueOk && result == progs_SaveValueOk)
            result = answer;
    }
    return result;
}

// ===== limit checks of stored programs ========================================================

namespace {

struct NotANumber {};

// The decimals a value's field shows: a "Float" field its decVals, a whole-number field none.
std::optional<int> shownDecimals(int paramInd)
{
    if (paramInd < 0 || paramInd >= int(progsdict_Dictionaries.size()))
        return std::nullopt;
    const ParamDesc &d = progsdict_Dictionaries[std::size_t(paramInd)];
    if (contentOf(d) == QLatin1String("Float"))
        return roundingPlaces(d);
    return 0;
}

double atDecimals(double v, std::optional<int> places)
{
    return places && std::isfinite(v) ? numtext::roundToDecimals(v, *places) : v;
}

double numberAt(const std::vector<UtilityValue> &values, int pos)
{
    if (pos < 0 || pos >= int(values.size()))
        throw NotANumber{};
    const UtilityValue &v = values[std::size_t(pos)];
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return double(*i);
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    throw NotANumber{};
}

// A value as its record holds it: a whole number for a whole-number field.
UtilityValue storedAs(int paramInd, double v)
{
    const auto places = shownDecimals(paramInd);
    if (places && *places == 0 && std::isfinite(v)
        && std::fabs(v) < 9.0e15)
        return std::int64_t(std::llround(v));
    return atDecimals(v, places);
}

bool below(double v, double bound, std::optional<int> places)
{
    return atDecimals(v, places) < atDecimals(bound, places);
}

bool above(double v, double bound, std::optional<int> places)
{
    return atDecimals(v, places) > atDecimals(bound, places);
}

// Where a value above the upper bound goes: the upper bound, unless it lies below the lower
// bound (a PVT time held to a run time of 0, a PVT angle to a target angle of 0); the lower
// bound is the field's own limit, the nearest value it accepts.
double heldAbove(double lower, double upper, std::optional<int> places)
{
    return below(upper, lower, places) ? lower : upper;
}

} // namespace

progs_StoredLimits progs_StoredLimitsFor(bool runTimeOn)
{
    progs_StoredLimits limits;
    if (runTimeOn) {
        limits.maxTimeLowerStep = 0;
        limits.minTimeUpperStep = -0.1;
        limits.preValTimeUpperStep = 0;
    }
    return limits;
}

void progs_checkSimpleValueWithLimits(int prgInd, int paramInd, double minVal, double maxVal)
{
    if (prgInd < 0 || prgInd >= int(progs_Programs.size()))
        return;
    auto &values = progs_Programs[std::size_t(prgInd)].valuesArray;
    double val = 0;
    try {
        val = numberAt(values, paramInd);
    } catch (const NotANumber &) {
        return;
    }
    const auto places = shownDecimals(paramInd);
    if (below(val, minVal, places))
        values[std::size_t(paramInd)] = storedAs(paramInd, minVal);
    else if (above(val, maxVal, places))
        values[std::size_t(paramInd)] = storedAs(paramInd, heldAbove(minVal, maxVal, places));
}

void progs_checkSinglePrgValuesWithLimits(int prgInd)
{
    if (prgInd < 0 || prgInd >= int(progs_Programs.size()))
        return;
    constexpr int kAngleTarg = 3, kAngleMax = 4, kTaControl = 11, kRunTimeOnOff = 15;
    constexpr int kRamp = 27, kRunTime = 28, kMinTime = 29, kMaxTime = 30, kPreValTime = 32,
                  kPreValAngle = 33;
    auto &r = progs_Programs[std::size_t(prgInd)].valuesArray;
    try {
        // The program's own switch chooses its bounds, not the switch the editor shows.
        const progs_StoredLimits limits = progs_StoredLimitsFor(numberAt(r, kRunTimeOnOff) == 1);
        progs_checkSimpleValueWithLimits(prgInd, kRamp, limits.rampMin, limits.rampMax);

        double minTime = numberAt(r, kMinTime);
        double maxTime = numberAt(r, kMaxTime);
        double preValTime = numberAt(r, kPreValTime);
        double runTime = numberAt(r, kRunTime);

        double maxTimeMin = 0, minTimeMax = 0, preValTimeMax = 0;
        if (numberAt(r, kRunTimeOnOff) == 1) {
            maxTimeMin = limits.maxTimeMax;
            minTimeMax = runTime + limits.minTimeUpperStep;
            preValTimeMax = runTime;
        } else {
            maxTimeMin = minTime + limits.maxTimeLowerStep;
            minTimeMax = maxTime + limits.minTimeUpperStep;
            preValTimeMax = maxTime + limits.preValTimeUpperStep;
        }

        const auto timeDec = shownDecimals(kMinTime);
        const bool outside = below(minTime, limits.minTimeMin, timeDec)
                             || above(minTime, minTimeMax, timeDec)
                             || below(maxTime, maxTimeMin, timeDec)
                             || above(maxTime, limits.maxTimeMax, timeDec);
        if (outside) {
            minTime = limits.minTimeMin;
            maxTime = limits.maxTimeMax;
        }
        if (below(runTime, minTime, timeDec))
            runTime = minTime;
        else if (above(runTime, maxTime, timeDec))
            runTime = maxTime;

        // The PVT time's bound comes from the times as stored; where their correction lowered
        // it (a maximum time above 20, a run time above the maximum), the corrected times bound
        // it too, or the PVT time would stay beyond the time it must precede.
        const double correctedPvtMax =
            numberAt(r, kRunTimeOnOff) == 1 ? runTime : maxTime + limits.preValTimeUpperStep;
        preValTimeMax = std::min(preValTimeMax, correctedPvtMax);

        const auto pvtDec = shownDecimals(kPreValTime);
        if (below(preValTime, limits.preValTimeMin, pvtDec))
            preValTime = limits.preValTimeMin;
        else if (above(preValTime, preValTimeMax, pvtDec))
            preValTime = heldAbove(limits.preValTimeMin, preValTimeMax, pvtDec);

        // A corrected value is stored as its field would hold it; the others stay exactly as
        // they were read, so an unchanged program goes back to the controller unchanged.
        const auto store = [&r](int pos, double v) {
            if (v != numberAt(r, pos))
                r[std::size_t(pos)] = storedAs(pos, v);
        };
        store(kMinTime, minTime);
        store(kMaxTime, maxTime);
        store(kPreValTime, preValTime);
        store(kRunTime, runTime);

        const int angleBound = numberAt(r, kTaControl) == 1 ? kAngleTarg : kAngleMax;
        progs_checkSimpleValueWithLimits(prgInd, kPreValAngle, limits.preValAngleMin,
                                         numberAt(r, angleBound));
    } catch (const NotANumber &) {
        // A value that is not a number stops the check; what was corrected stays.
    }
}

void progs_checkAllProgramsValuesWithLimits()
{
    for (int i = 0; i < int(progs_Programs.size()); ++i)
        progs_checkSinglePrgValuesWithLimits(i);
}

// ===== checks across the programs =============================================================

namespace {

// A barcode as the controller and the file receive it: trailing NULs are the padding.
QString storedBarcode(const UtilityValue &entry)
{
    const auto *text = std::get_if<QString>(&entry);
    if (!text)
        return QString();
    qsizetype end = text->size();
    while (end > 0 && text->at(end - 1) == QChar(0))
        --end;
    return text->left(end);
}

} // namespace

std::vector<int> progs_PrgBarcode_Check()
{
    const std::size_t barcodeInd = std::size_t(progsdict_PrgBarCodeDict.index.value_or(45));
    std::vector<QString> found;
    std::vector<int> linked;
    const int count = std::min(progs_ProgramsNum, int(progs_Programs.size()));
    for (int i = 0; i < count; ++i) {
        const auto &values = progs_Programs[std::size_t(i)].valuesArray;
        if (barcodeInd >= values.size())
            continue;
        const QString barcode = storedBarcode(values[barcodeInd]);
        if (barcode.isEmpty())
            continue;
        found.push_back(barcode);
        linked.push_back(i + 1);
    }
    std::set<int> matched;
    for (std::size_t x = 0; x < found.size(); ++x) {
        for (std::size_t y = 0; y < found.size(); ++y) {
            if (x != y && found[x] == found[y]) {
                matched.insert(linked[x]);
                matched.insert(linked[y]);
            }
        }
    }
    return {matched.begin(), matched.end()};
}

std::vector<int> progs_PrgSocket_Check()
{
    return {};
}
