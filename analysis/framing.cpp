#include "analysis/framing.h"

#include <bit>
#include <cmath>

namespace vokora {
namespace {

// The cubic through y(-1), y(0), y(1), y(2) at fraction f of the way from y(0) to y(1), in
// double precision. `sixth` forms c3 from its bracket, which is always a whole number of at
// most 2^18 in magnitude (y(2) + 3 y(0) - 3 y(1) - y(-1) of 16-bit samples).
template <typename Sixth>
double cubic(double ym1, double y0, double y1, double y2, double f, Sixth sixth) {
    const double c2 = (ym1 + y1) * 0.5 - y0;
    const double d = y1 - ym1;
    const double c3 = sixth(y2 - y0 - 4 * c2 - d);
    const double c1 = d * 0.5 - c3;
    // Powers of f first, then the terms summed left to right.
    return y0 + c1 * f + c2 * (f * f) + c3 * (f * f * f);
}

// One sixth held in extended precision; the product is rounded to double where c3 is stored.
double sixthExtended(double bracket) {
    return static_cast<double>(bracket * (1.0L / 6));
}

// For every whole number of magnitude up to 2^18 this equals sixthExtended (checked
// exhaustively by the tests) without leaving double precision.
double sixthDouble(double bracket) {
    return bracket / 6.0;
}

double entry(std::span<const std::int16_t> block, long long k) {
    return k >= 0 && k < static_cast<long long>(block.size()) ? block[k] : 0.0;
}

// Whether s is exactly halfway between two neighbouring floats (s a double within the normal
// range of float): its 29 mantissa bits below float precision are 1000...0.
bool isFloatMidpoint(double s) {
    constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 28;
    return (std::bit_cast<std::uint64_t>(s) & kBelowFloat) == kHalf;
}

// Whether a finite double has at most `bits` significant bits.
bool fitsIn(double v, int bits) {
    const std::uint64_t below = (std::uint64_t{1} << (53 - bits)) - 1;
    return std::isfinite(v) && (std::bit_cast<std::uint64_t>(v) & below) == 0;
}

}  // namespace

float pointPosition(double centre, int j, int n, double pointStep) {
    // Extended precision: for n up to 4096 the offset (j - n/2) * pointStep is exact there
    // (|j - n/2| <= 2048 has at most 11 significant bits); the sum is rounded once, to single
    // precision.
    return static_cast<float>(centre + static_cast<long double>(j - n / 2) * pointStep);
}

double interpolateBlock(std::span<const std::int16_t> block, float x) {
    // Far outside any block: silence (also keeps the conversion to an integer defined).
    if (!(std::fabs(x) < 0x1p40f)) return 0.0;
    const auto i = static_cast<long long>(x);
    const double f = static_cast<double>(x) - static_cast<double>(i);  // exact
    return cubic(entry(block, i - 1), entry(block, i), entry(block, i + 1), entry(block, i + 2), f,
                 sixthExtended);
}

double analysisPoint(float window, double windowFill, double value) {
    // Formed left to right in extended precision, rounded once to double where it is stored.
    return static_cast<double>(static_cast<long double>(window) * windowFill * value);
}

void frameColumn(std::span<const std::int16_t> block, double centre, double pointStep,
                 double windowFill, std::span<const float> window, std::span<double> points) {
    const int n = static_cast<int>(window.size());
    for (int j = 0; j < n; ++j) {
        const double value = interpolateBlock(block, pointPosition(centre, j, n, pointStep));
        points[j] = analysisPoint(window[j], windowFill, value);
    }
}

Framer::Framer(std::span<const std::int16_t> block, double pointStep, double windowFill,
               std::span<const float> windowA, std::span<const float> windowB)
    : block_(block),
      pointStep_(pointStep),
      windowFill_(windowFill),
      windowA_(windowA),
      windowB_(windowB),
      n_(static_cast<int>(windowA.size())) {
    // (j - n/2) * pointStep is exact in double when pointStep has at most 42 significant bits
    // and n is at most 4096; the viewer's pointStep, 8 g / N with g in single precision, has 24.
    fastPositions_ =
        n_ <= 4096 && pointStep > 0x1p-100 && pointStep < 0x1p100 && fitsIn(pointStep, 42);
    // window * windowFill is exact in double when windowFill has at most 29 significant bits
    // (the viewer's, g / N, has 24), so it can be formed once per window entry.
    fastProducts_ = (windowFill == 0.0 ||
                     (std::fabs(windowFill) > 0x1p-100 && std::fabs(windowFill) < 0x1p100)) &&
                    fitsIn(windowFill, 29);
    if (fastProducts_) {
        for (float w : windowA_)
            weightA_.push_back(w * windowFill);
        for (float w : windowB_)
            weightB_.push_back(w * windowFill);
    }
}

bool Framer::blockHolds(double centre) const {
    // Positions grow with j, so the first and last points bound all four entries of every
    // point. Both stay within [1, 2^30): whole parts fit an int, values are normal floats.
    const float first = pointPosition(centre, 0, n_, pointStep_);
    const float last = pointPosition(centre, n_ - 1, n_, pointStep_);
    return first >= 1.0f && last < 0x1p30f &&
           static_cast<long long>(last) + 2 < static_cast<long long>(block_.size());
}

void Framer::frameLiteral(double centre, std::span<double> pointsA,
                          std::span<double> pointsB) const {
    for (int j = 0; j < n_; ++j) {
        const double value = interpolateBlock(block_, pointPosition(centre, j, n_, pointStep_));
        pointsA[j] = analysisPoint(windowA_[j], windowFill_, value);
        if (!windowB_.empty()) pointsB[j] = analysisPoint(windowB_[j], windowFill_, value);
    }
}

void Framer::frame(double centre, std::span<double> pointsA, std::span<double> pointsB) const {
    if (!fastPositions_ || !fastProducts_ || !blockHolds(centre)) {
        frameLiteral(centre, pointsA, pointsB);
        return;
    }
    const std::int16_t* y = block_.data();
    const int half = n_ / 2;
    // The interpolated values go into pointsA first, and are weighted in a second pass.
    double* values = pointsA.data();
    for (int j = 0; j < n_; ++j) {
        // The offset is exact, so s is the exact position rounded once, to double. Unless s
        // lies exactly halfway between two floats, it rounds to the same float as the exact
        // position and as pointPosition's extended-precision sum (both lie within half a unit
        // of s, and every other float boundary is at least a unit away).
        const double s = centre + static_cast<double>(j - half) * pointStep_;
        const float x =
            isFloatMidpoint(s) ? pointPosition(centre, j, n_, pointStep_) : static_cast<float>(s);
        const int i = static_cast<int>(x);
        const double f = static_cast<double>(x) - i;
        values[j] = cubic(y[i - 1], y[i], y[i + 1], y[i + 2], f, sixthDouble);
    }
    if (!windowB_.empty()) {
        for (int j = 0; j < n_; ++j) {
            pointsB[j] = static_cast<double>(static_cast<long double>(weightB_[j]) * values[j]);
        }
    }
    // weight is window * windowFill exactly, so these are analysisPoint's products.
    for (int j = 0; j < n_; ++j) {
        pointsA[j] = static_cast<double>(static_cast<long double>(weightA_[j]) * values[j]);
    }
}

}  // namespace vokora
