#pragma once

// The literal roundings that the fast conversion falls back to wherever its faster forms cannot
// prove the same result.

#include <algorithm>
#include <cstdint>

namespace vokora::fast {

// A filter term exactly as FILTR<double>::process forms it: the product in extended precision,
// added to acc in extended precision, the result rounded to double. A feedback term is the same
// with the coefficient negated (negation is exact, and a - b is a + (-b)).
inline double filterTerm(double acc, double c, double v) {
    return static_cast<double>(static_cast<long double>(acc) +
                               static_cast<long double>(c) * static_cast<long double>(v));
}

// Restores the level: clip(trunc(y * rateRatio)), the product formed in extended precision.
// x87 conversion to an integer rounds by the control word, and changing that word for every
// sample stalls the pipeline; so the product is rounded to the nearest double d, truncated,
// and the truncation corrected where rounding carried d across a whole number: for v >= 0,
// trunc(d) exceeds trunc(v) only if it exceeds v; for v < 0 symmetrically.
inline std::int16_t restoreLevel(double y, double rateRatio) {
    const long double v = static_cast<long double>(y) * rateRatio;
    const double d = std::clamp(static_cast<double>(v), -40000.0, 40000.0);
    int t = static_cast<int>(d);
    if (v >= 0.0L) {
        if (static_cast<long double>(t) > v) --t;
    } else if (static_cast<long double>(t) < v) {
        ++t;
    }
    return static_cast<std::int16_t>(std::clamp(t, -32768, 32767));
}

}  // namespace vokora::fast
