#!/usr/bin/env python3
"""Prints the constants of analysis/log_level.cpp: ln 2 and, for each of the 256 subintervals
of z in [0x1.6p-1, 0x1.6p0), 1/c and ln c, each logarithm as a multiple of 2^-44 plus the
double nearest the rest. Exact rationals and 80-digit logarithms.

    scripts/log_level_table.py
"""
import struct
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 80
OFF = 0x3FE6000000000000  # bits of 0x1.6p-1
BITS = 8  # subintervals: 2^BITS
INVC_STEP = 19  # 1/c is a multiple of 2^-19
LOG_STEP = 44  # the leading double of a logarithm is a multiple of 2^-44


def as_double(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def split(value):
    """value (Decimal) as hi + lo: hi a multiple of 2^-LOG_STEP, lo the double nearest the rest."""
    hi = Fraction(round(Fraction(value) * 2**LOG_STEP), 2**LOG_STEP)
    lo = value - Decimal(hi.numerator) / Decimal(hi.denominator)
    return float(hi), float(lo)  # float(Decimal) rounds to nearest


def main():
    ln2_hi, ln2_lo = split(Decimal(2).ln())
    print(f"constexpr double kLn2Hi = {ln2_hi.hex()};")
    print(f"constexpr double kLn2Lo = {ln2_lo.hex()};")
    worst = Fraction(0)
    step = 2 ** (52 - BITS)
    for i in range(2**BITS):
        low = Fraction(as_double(OFF + i * step))
        high = Fraction(as_double(OFF + (i + 1) * step))
        scaled = round(Fraction(2**INVC_STEP) * 2 / (low + high))
        invc = Fraction(scaled, 2**INVC_STEP)
        worst = max(worst, abs(low * invc - 1), abs(high * invc - 1))
        log_hi, log_lo = split(-(Decimal(scaled) / Decimal(2**INVC_STEP)).ln())
        print(f"    {{{float(invc).hex()}, {log_hi.hex()}, {log_lo.hex()}}},")
    print(f"// |z / c - 1| <= {float(worst)!r} = {float(worst * 2**9)!r} * 2^-9")


if __name__ == "__main__":
    main()
