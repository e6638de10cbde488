/*
 * Checks and decodes chart payloads, then gives a pair of blocks two forms: raw words as CSV
 * columns, and curves in physical units. Both forms take their x-interval from the torque-angle
 * block. The curves are trimmed while the torques are in Nm and converted to the display unit
 * last.
 */
#include "terminal/ResultCurves.h"

#include "core/Utility.h"
#include "terminal/ResultLines.h"

#include <algorithm>

namespace {

// Highest index from 69 down to 1 whose sample is not zero; 0 when there is none.
template <class T>
std::size_t lastNonZero(const std::vector<T> &samples)
{
    // The comparison comes before the decrement, so the body sees size - 1 down to 1 and an empty
    // vector skips the loop.
    for (std::size_t i = samples.size(); i-- > 1;) {
        if (samples[i] != 0)
            return i;
    }
    return 0;
}

void appendWords(std::string &out, const tessel_ChartBlock &block, int xInterval)
{
    out += ',';
    out += std::to_string(xInterval);
    // Starts at 1 because word 0 is the block's own x-interval, which the caller's value replaces.
    for (int i = 1; i < TESSEL_CHART_BLOCK_WORDS; ++i) {
        out += ',';
        out += std::to_string(block[static_cast<std::size_t>(i)]);
    }
}

} // namespace

std::optional<tessel_ChartBlock> tessel_decodeChartBlock(std::span<const std::uint8_t> payload)
{
    // The exact size is tested first, as the copy below indexes all the words without a check of
    // its own.
    if (payload.size() != 2 * static_cast<std::size_t>(TESSEL_CHART_BLOCK_WORDS))
        return std::nullopt;
    const std::vector<int> words = tessel_payloadWords(payload);
    tessel_ChartBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = words[i];
    return block;
}

std::string tessel_chartCsvColumns(const tessel_ChartBlock &torqueTime,
                                   const tessel_ChartBlock &torqueAngle)
{
    // The torque-time block's own x-interval is not used: the block read last gives both.
    const int xInterval = torqueAngle[0];
    std::string out;
    appendWords(out, torqueTime, xInterval);
    appendWords(out, torqueAngle, xInterval);
    return out;
}

tessel_ResultCurves tessel_buildResultCurves(const tessel_ChartBlock &torqueTime,
                                             const tessel_ChartBlock &torqueAngle,
                                             std::string_view printString, int displayUnit)
{
    const int xInterval = torqueAngle[0];
    const int rawUnit = tessel_namesSmallModel(printString) ? UTILITY_UNIT_MNM : UTILITY_UNIT_CNM;

    std::vector<double> times, torques;
    std::vector<int> angles;
    for (int i = 0; i < TESSEL_CHART_SAMPLES; ++i) {
        // Milliseconds to seconds: sample 3 at an interval of 5 gives 15 / 1000 = 0.015. The cast
        // keeps the division from truncating.
        times.push_back(static_cast<double>(i * xInterval) / 1000);
        const auto word = static_cast<std::size_t>(i + 1);
        torques.push_back(utility_conversion_FromTo(static_cast<double>(torqueTime[word]), rawUnit,
                                                    UTILITY_UNIT_NM));
        angles.push_back(torqueAngle[word]);
    }

    // Last non-zero samples at 40 for torque and 35 for angle keep 36 entries, 0 to 35. If either
    // curve is all zeros, only sample 0 stays.
    const std::size_t keep = std::min(lastNonZero(torques), lastNonZero(angles)) + 1;
    times.resize(keep);
    torques.resize(keep);
    angles.resize(keep);

    if (displayUnit != UTILITY_UNIT_NM) {
        for (double &t : torques)
            t = utility_conversion_FromNmToVal_HighPrecision(t, displayUnit);
    }
    return {std::move(times), std::move(torques), std::move(angles)};
}
