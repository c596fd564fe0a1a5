#pragma once

// Raising the rate to 48000 per second: each frame value followed by the zeros that bring the
// count of written stream samples up to the running sum of rateRatio.

#include <vector>

namespace vokora::fast {

// targetCount + rateRatio, summed in extended precision and rounded to double where it is
// stored, as the literal loop keeps its running sum.
double nextTargetCount(double targetCount, double rateRatio);

class RateRaiser {
  public:
    explicit RateRaiser(double rateRatio) : rateRatio_(rateRatio) {}

    // Appends to u, for each of the count frame values y, the value and its zeros.
    void push(const double* y, int count, std::vector<double>& u);

  private:
    double rateRatio_;
    double targetCount_ = 0.0;
    double writtenCount_ = 0.0;
    std::vector<int> counts_;
};

}  // namespace vokora::fast
