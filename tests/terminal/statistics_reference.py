#!/usr/bin/env python3
"""Independent reference for the terminal's statistics.

Reads one case per line on standard input:
    <tolerance percent> <target> <final torque> <final torque> ...
(all as decimal texts) and prints one line per case, tab-separated:
    count, target, USL, LSL, average, minimum, maximum, spread, std.dev, C_m, C_mk
computed exactly with fractions (the square root to 60 significant digits) and rounded to 2
decimals (4 for the standard deviation), ties to even. A value whose exact number lies within
1e-9 of a rounding boundary is printed as "?" followed by its text: a double computation may
fall on either side of it.
"""

import sys
from decimal import Decimal, getcontext, ROUND_FLOOR
from fractions import Fraction

getcontext().prec = 60
NEAR = Fraction(1, 10**9)


def exact_sqrt(value):
    """Square root of a non-negative Fraction as a Fraction accurate to ~60 digits."""
    root = (Decimal(value.numerator) / Decimal(value.denominator)).sqrt()
    return Fraction(root)


def shown(value, decimals):
    scale = 10**decimals
    scaled = value * scale
    floor = scaled.numerator // scaled.denominator
    rest = scaled - floor
    half = Fraction(1, 2)
    if rest > half or (rest == half and floor % 2 == 1):
        floor += 1
    negative = value < 0
    digits = str(abs(floor)).rjust(decimals + 1, "0")
    text = digits[:-decimals] + "." + digits[-decimals:]
    if negative:
        text = "-" + text
    # Distance from the exact value to the nearest rounding boundary (k + 1/2) / scale.
    boundary = (Fraction(scaled.numerator // scaled.denominator) + half) / scale
    lower_boundary = boundary - Fraction(1, scale)
    near = min(abs(value - boundary), abs(value - lower_boundary)) < NEAR
    return ("?" if near else "") + text


def case(words):
    tolerance = Fraction(words[0])
    target = Fraction(words[1])
    torques = [Fraction(w) for w in words[2:]]
    n = len(torques)
    interval = target * (tolerance / 100)
    usl = target + interval
    lsl = target - interval
    mean = sum(torques, Fraction(0)) / n
    low, high = min(torques), max(torques)
    variance = sum(((t - mean) ** 2 for t in torques), Fraction(0)) / (n - 1)
    if variance == 0:
        sigma_text, cm_text, cmk_text = shown(Fraction(0), 4), "inf", "inf"
    else:
        sigma = exact_sqrt(variance)
        sigma_text = shown(sigma, 4)
        cm_text = shown((usl - lsl) / (6 * sigma), 2)
        cmk_text = shown(min(usl - mean, mean - lsl) / (3 * sigma), 2)
    return [str(n), shown(target, 2), shown(usl, 2), shown(lsl, 2), shown(mean, 2),
            shown(low, 2), shown(high, 2), shown(high - low, 2), sigma_text, cm_text, cmk_text]


def main():
    for line in sys.stdin:
        words = line.split()
        if words:
            print("\t".join(case(words)))


if __name__ == "__main__":
    main()
