#pragma once
// Program records as a controller or a file may hand them over, drawn at random from a fixed
// seed: values at their limits and between, with more decimals than a field shows, every
// option of every selector, texts with padding. And a record compared with another, kind and
// value, doubles bit for bit.

#include "core/Utility.h"

#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <vector>

namespace recordstest {

// A combined torque value: whole cNm and four decimal digits.
std::int64_t combined(std::int64_t whole, std::int64_t fraction);

std::vector<UtilityValue> randomRecord(QRandomGenerator &rng);

bool same(const UtilityValue &a, const UtilityValue &b);

// "slot i: a became b; ..." for every slot that differs; empty when the records are the same.
QString differences(const std::vector<UtilityValue> &before, const std::vector<UtilityValue> &after);

// The values of all 64 programs.
std::vector<std::vector<UtilityValue>> snapshot();

} // namespace recordstest
