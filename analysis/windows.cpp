#include "analysis/windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vokora {

void buildWindows(std::span<float> windowFull, std::span<float> windowLate,
                  std::span<float> windowEarly) {
    const int n = static_cast<int>(windowFull.size());
    std::ranges::fill(windowFull, 0.0f);
    std::ranges::fill(windowLate, 0.0f);
    std::ranges::fill(windowEarly, 0.0f);
    // Extended precision, rounded once to single precision on the store.
    const long double pi = std::numbers::pi;
    for (int j = 0; j < n; ++j) {
        windowFull[j] = static_cast<float>(1.0L - std::cos(2.0L * pi * j / n));
    }
    const int half = n / 2, quarter = n / 4, sixteenth = n / 16;
    for (int k = 0; k < half; ++k) {
        const auto v = static_cast<float>(1.0L - std::cos(4.0L * pi * k / n));
        windowLate[quarter + sixteenth + k] = v;
        windowEarly[quarter - sixteenth + k] = v;
    }
}

}  // namespace vokora
