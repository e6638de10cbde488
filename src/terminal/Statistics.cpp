/*
 * Collects target and final torques from print strings and turns them into the capability figures
 * shown on screen and in the report. Each new result goes through tessel_statistics_addResult,
 * which parses the string into the shared state and then recomputes the texts from all torques
 * gathered so far, not incrementally. The tolerance text SL is an input held among those texts, so
 * it must be set before a recomputation. The report is built from the finished texts rather than
 * from the numbers, so it repeats their rounding and their "N/A" entries.
 */
#include "terminal/Statistics.h"

#include "core/NumberText.h"
#include "terminal/ResultLines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares with fixed characters, so neither the locale nor a negative char value affects the
// result.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string removeAll(std::string text, std::string_view word)
{
    // An empty word would match at every position and erase nothing, so the loop below would not
    // end.
    if (word.empty())
        return text;
    std::size_t pos = 0;
    // The search resumes at the cut, not before it, so a word formed by joining the two sides is
    // left: removing "ab" from "aabb" gives "ab".
    while ((pos = text.find(word, pos)) != std::string::npos)
        text.erase(pos, word.size());
    return text;
}

// The text after the first label, up to a second one if there is one; none without the label.
std::optional<std::string_view> afterLabel(std::string_view text, std::string_view label)
{
    const std::size_t at = text.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(at + label.size());
    const std::size_t next = rest.find(label);
    return next == std::string_view::npos ? rest : rest.substr(0, next);
}

std::string_view cutAt(std::string_view text, std::string_view label)
{
    const std::size_t at = text.find(label);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// The unit words a result line may carry, removed in this order.
std::optional<double> readTorque(std::string_view text)
{
    // The unit is dropped, not converted: " 2.05 Nm " becomes 2.05 and "12.5 lbf.in" becomes 12.5.
    // Any other word left in the text makes the parse fail.
    std::string s(text);
    for (const std::string_view unit : {"Nm", "Kgf.cm", "lbf.in", "in.oz"})
        s = removeAll(std::move(s), unit);
    return tessel_parseDecimal(s);
}

std::string withUnit(double v, const std::string &unit)
{
    return numtext::formatFixed(v, 2) + " " + unit;
}

// Ends the computation early; _terminal_update_statistics catches it, so it does not leave this
// file.
struct StatisticsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Steps after the count and the calculability test; may fail part-way through.
void computeShownTexts(tessel_StatisticsState &state, const std::optional<std::string> &caption)
{
    // Needs at least one torque, since the average divides by n; the caller returns before this
    // for an empty list. Texts are written as they become known, so a throw leaves the later ones
    // with their previous values.
    tessel_StatisticsTexts &t = state.texts;
    const std::vector<double> &torques = state.tessel_statistics_FinalTorques;
    const double n = static_cast<double>(torques.size());

    if (!caption)
        throw StatisticsError("the torque unit has not been read");
    const std::string unit = tessel_statistics_unitWord(*caption);
    if (state.tessel_statistics_TargetTorques.numbers.size() != 1)
        throw StatisticsError("no single target torque");
    const double target = *state.tessel_statistics_TargetTorques.numbers.begin();
    t.targetTorque_for_label = withUnit(target, unit);

    // The last character is dropped without a look at it, so SL has to end with its percent sign:
    // "10%" is read as 10.
    const std::string_view tolText = t.SL.empty() ? std::string_view()
                                                  : std::string_view(t.SL).substr(0, t.SL.size() - 1);
    const std::optional<double> tolerance = tessel_parseDecimal(tolText);
    if (!tolerance)
        throw StatisticsError("tolerance is not a number: " + t.SL);
    // With a target of 2.00 and a tolerance of 10 the interval is 0.20, which gives limits of 2.20
    // and 1.80.
    const double interval = target * (*tolerance / 100);
    const double usl = target + interval;
    const double lsl = target - interval;
    t.USL = withUnit(usl, unit);
    t.LSL = withUnit(lsl, unit);

    double sum = 0;
    for (const double v : torques)
        sum += v;
    const double average = sum / n;
    t.avg = withUnit(average, unit);

    // The sample deviation divides by n - 1, which is zero for a single result. The remaining
    // texts keep what they held before.
    if (torques.size() == 1)
        return;

    const auto [lo, hi] = std::minmax_element(torques.begin(), torques.end());
    t.min = withUnit(*lo, unit);
    t.max = withUnit(*hi, unit);
    t.spread = withUnit(*hi - *lo, unit);

    double squaredDiffSum = 0;
    for (const double v : torques)
        squaredDiffSum += (v - average) * (v - average);
    // For torques 2.0, 2.1 and 2.2 the average is 2.1 and the squared differences sum to 0.02;
    // divided by 2 that is 0.01, so the deviation is 0.1.
    const double sd = std::sqrt(squaredDiffSum / (n - 1));
    t.stdev = numtext::formatFixed(sd, 4);

    // Exact test, as the capability has always been judged: a deviation left by rounding of the
    // average gives very large values rather than "inf".
    if (sd == 0) {
        t.Cmk = "inf";
        t.Cm = "inf";
        return;
    }
    // Cm compares the width of the limits with the scatter and ignores where the average lies:
    // limits 1.80 and 2.20 with a deviation of 0.1 give 0.4 / 0.6, shown as 0.67.
    const double cm = (usl - lsl) / (6 * sd);
    t.Cm = numtext::formatFixed(cm, 2);
    const double cmkUpper = (usl - average) / (3 * sd);
    const double cmkLower = (average - lsl) / (3 * sd);
    // The nearer limit decides. With an average of 2.1 in the same example the upper side gives
    // 0.1 / 0.3 and the lower 0.3 / 0.3, so Cmk is 0.33 although Cm is 0.67.
    t.Cmk = numtext::formatFixed(cmkLower < cmkUpper ? cmkLower : cmkUpper, 2);
}

} // namespace

// Checks the whole text before converting it: an optional sign, digits and at most one point, with
// blanks around them ignored. "5." and ".5" pass the check, while "1e3", "1,5" and "2.0 x" give no
// value.
std::optional<double> tessel_parseDecimal(std::string_view text)
{
    const std::string_view s = trimmed(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i]))
            digits = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    // Rejects an empty text, a lone sign and a lone point, which the loop lets through.
    if (!digits)
        return std::nullopt;
    return numtext::parseReal(s);
}

// Traced on "Target: 2.00 Nm ST: 1.5 T: 2.05 Nm A: 300": the target is 2.00 and the final torque
// 2.05. The target is recorded before the final torque is looked for, so a string that fails later
// can still have changed the target set.
bool tessel_statistics_parse(std::string_view printString, tessel_StatisticsState &state)
{
    const auto afterTarget = afterLabel(printString, "Target:");
    if (!afterTarget)
        return false;
    const std::string_view targetText = cutAt(*afterTarget, "ST:");
    // An angle target has no torque to store; the flag alone makes the update show "N/A". The
    // final torque is still read and counted.
    if (targetText.find("deg") != std::string_view::npos) {
        state.tessel_statistics_TargetTorques.hasDeg = true;
    } else {
        const auto target = readTorque(targetText);
        if (!target)
            return false;
        state.tessel_statistics_TargetTorques.numbers.insert(*target);
    }

    // "ST:" itself contains "T:", so the torque label is searched for only behind it; a search
    // over the whole string would stop inside "ST:".
    const auto afterDuration = afterLabel(printString, "ST:");
    if (!afterDuration)
        return false;
    const auto afterTorque = afterLabel(*afterDuration, "T:");
    if (!afterTorque)
        return false;
    const auto finalTorque = readTorque(cutAt(*afterTorque, "A:"));
    if (!finalTorque)
        return false;
    state.tessel_statistics_FinalTorques.push_back(*finalTorque);
    return true;
}

// "TORQUE [Nm]" gives "Nm"; a caption without these pieces comes back unchanged.
std::string tessel_statistics_unitWord(std::string_view torqueCaption)
{
    return removeAll(removeAll(std::string(torqueCaption), "TORQUE ["), "]");
}

void _terminal_update_statistics(tessel_StatisticsState &state,
                                 const std::optional<std::string> &torqueCaption)
{
    tessel_StatisticsTexts &t = state.texts;
    const std::size_t count = state.tessel_statistics_FinalTorques.size();
    // Set ahead of the tests below, so the count stays a number even when the other texts become
    // "N/A".
    t.N = std::to_string(count);

    const tessel_TargetSet &targets = state.tessel_statistics_TargetTorques;
    // The limits derive from one torque target, so results with targets 2.0 and 2.5, or with an
    // angle target, have no common limits to be judged against.
    if (targets.hasDeg || targets.size() > 1 || count == 0) {
        t.USL = t.LSL = t.avg = t.stdev = t.Cmk = t.min = t.max = t.spread = t.Cm =
            t.targetTorque_for_label = "N/A";
        return;
    }

    // How much is refreshed depends on where the computation stops: a missing caption leaves the
    // other texts as they were, while an unreadable tolerance comes after the target label has
    // been renewed.
    try {
        computeShownTexts(state, torqueCaption);
    } catch (const std::exception &) {
        // The texts set so far stay; the index cannot be trusted.
        t.Cmk = "N/A";
    }
}

bool tessel_statistics_addResult(std::string_view printString, tessel_StatisticsState &state,
                                 const std::optional<std::string> &torqueCaption)
{
    // Only ever raised here, never lowered, and a NOK result still goes into the figures; the
    // report uses the flag to print its note.
    if (tessel_isNokPrintString(printString))
        state.tessel_statistics_hasNOK = true;
    const bool parsed = tessel_statistics_parse(printString, state);
    if (!parsed)
        state.texts.Cmk = "N/A";
    // Runs after a failed parse too, because that string may have added a second target or an
    // angle target, which turns the texts to "N/A".
    _terminal_update_statistics(state, torqueCaption);
    return parsed;
}

std::string tessel_statisticsInfoText(const tessel_TargetSet &targets)
{
    if (targets.empty())
        return "C_m and C_mk are the machine capability and machine capability index, "
               "respectively.\nThey are six-sigma measures of the precision of the screwdriver. "
               "Perform at least two rundowns in torque control mode to obtain values for C_m and "
               "C_mk.";
    // Tested before the number of targets, so a mix of angle results and several torque targets
    // gets the angle explanation.
    if (targets.hasDeg)
        return "C_m and C_mk statistics are not available for angle control tightening mode.";
    if (targets.size() > 1)
        return "C_m and C_mk statistics are only available if all results have the same target "
               "torque.";
    return "\nThe C_m and C_mk values displayed are not representative of the Drivon system "
           "capability if:\n  - testing on a static joint (always use a joint simulator)\n  - the "
           "screwdriving program is not optimally configured\n  - the number of results is too "
           "low\n\nAre your C_m or C_mk values unsatisfactory?\nContact your representative for "
           "technical advice, or refer to the operator manual for the optimal configuration of "
           "the screwdriving program parameters";
}

std::string tessel_buildStatisticsReport(const tessel_StatisticsTexts &texts,
                                         std::string_view unitWord, bool hasNOK,
                                         const std::vector<std::string> &printStrings)
{
    const std::string unit(unitWord);
    // Values are written without quoting, so a comma inside one would start another column.
    auto line = [](std::string_view name, std::string_view value) {
        return std::string(name) + "," + std::string(value) + "\n";
    };
    // The unit stands in the row's name, so it is taken out of the value. It must be the word the
    // texts were made with, otherwise it stays in; the blank before it remains. "N/A" passes
    // through unchanged with a unit such as "Nm".
    auto bare = [&unit](const std::string &shown) { return removeAll(shown, unit); };

    std::string report = "Statistical summary\n";
    if (hasNOK)
        report += "NOTE: one or more Screw NOK results were included in the statistics!\n";
    report += line("Tolerance %", removeAll(texts.SL, "%"));
    report += line("Target Torque " + unit, bare(texts.targetTorque_for_label));
    report += line("USL " + unit, bare(texts.USL));
    report += line("LSL " + unit, bare(texts.LSL));
    report += line("Screwdriving results count", texts.N);
    report += line("Average Torque " + unit, bare(texts.avg));
    report += line("Min Torque " + unit, bare(texts.min));
    report += line("Max Torque " + unit, bare(texts.max));
    report += line("Torque Spread " + unit, bare(texts.spread));
    report += line("Sample Standard Deviation", bare(texts.stdev));
    report += line("C_m (machine capability)", texts.Cm);
    report += line("C_mk (machine capability index)", texts.Cmk);
    report += "\nRundown results\n";
    // No line feed is added here, so each print string has to bring its own to stand on a separate
    // line.
    for (const std::string &p : printStrings)
        report += tessel_crlfToLf(p);
    return report;
}
