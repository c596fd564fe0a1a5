#include "audio/fast/rate_raiser.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vokora::fast {

// The double sum r = RN53(S) of the exact sum S is taken where the extended rounding
// (off by at most 2^-64 |S|) cannot carry S onto or across a rounding boundary of RN53, as in
// verifiedTerm: |S - r| (exact by TwoSum) + 2^-63 |r| below half the gap from |r| to the next
// double toward zero.
double nextTargetCount(double t, double rateRatio) {
    const double r = t + rateRatio;
    const double bb = r - t;
    const double z = (t - (r - bb)) + (rateRatio - bb);
    const double ar = std::fabs(r);
    std::uint64_t bits;
    std::memcpy(&bits, &ar, sizeof bits);
    --bits;
    double below;
    std::memcpy(&below, &bits, sizeof below);
    if (2.0 * (std::fabs(z) + ar * 0x1p-63) < ar - below) [[likely]] {
        return r;
    }
    return static_cast<double>(static_cast<long double>(t) + rateRatio);
}

void RateRaiser::push(const double* y, int count, std::vector<double>& u) {
    // How many stream samples each frame gives, then the frame values in place among the
    // zeros.
    counts_.resize(count);
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        int n = 1;
        targetCount_ = nextTargetCount(targetCount_, rateRatio_);
        writtenCount_ = writtenCount_ + 1.0;
        while (writtenCount_ < targetCount_) {
            writtenCount_ = writtenCount_ + 1.0;
            ++n;
        }
        counts_[i] = n;
        total += n;
    }
    std::size_t at = u.size();
    u.resize(at + total, 0.0);
    for (int i = 0; i < count; ++i) {
        u[at] = y[i];
        at += counts_[i];
    }
}

}  // namespace vokora::fast
