#pragma once
// The two curves of a result, from the controller's torque-time and torque-angle chart blocks.
//
// A chart block is 71 words: the x-interval in milliseconds, then 70 unsigned samples; a curve
// shorter than 70 samples is padded with zeros. Torque samples are in mNm for the small
// screwdriver models and in cNm otherwise; angle samples are degrees.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/TerminalRegs.h"

using tessel_ChartBlock = std::array<int, TESSEL_CHART_BLOCK_WORDS>;

// The 71 words of a chart payload; none when the payload is not exactly 142 bytes.
std::optional<tessel_ChartBlock> tessel_decodeChartBlock(std::span<const std::uint8_t> payload);

// The curve columns added to a result's CSV line: ",", the x-interval, the 70 torque words,
// the x-interval again and the 70 angle words, comma-separated (142 columns). Both
// x-intervals are the torque-angle block's; the words are the raw samples.
std::string tessel_chartCsvColumns(const tessel_ChartBlock &torqueTime,
                                   const tessel_ChartBlock &torqueAngle);

// One result's curves, of equal length (1 to 70 samples).
struct tessel_ResultCurves {
    std::vector<double> times;     // seconds
    std::vector<double> torques;   // display unit
    std::vector<int> angles;       // degrees
};

// Times from the torque-angle block's x-interval; torques to Nm (mNm when the print string
// names a small model, else cNm); both curves kept up to the earlier of their last non-zero
// samples (sample 0 always stays); then the torques converted to the display unit code.
tessel_ResultCurves tessel_buildResultCurves(const tessel_ChartBlock &torqueTime,
                                             const tessel_ChartBlock &torqueAngle,
                                             std::string_view printString, int displayUnit);
