#include "tracks/formant_median.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vokora::tracks {

void medianOverRun(std::span<FormantValues> run, int reach) {
    const std::vector<FormantValues> given(run.begin(), run.end());
    const auto frames = static_cast<std::ptrdiff_t>(given.size());
    const auto at = [&](std::ptrdiff_t j) -> const FormantValues& {
        return given[static_cast<std::size_t>(j)];
    };
    std::vector<std::ptrdiff_t> window;
    for (int n = 0; n < kFormants; ++n) {
        const auto defined = [&](std::ptrdiff_t j) { return std::isfinite(at(j).hz[n]); };
        for (std::ptrdiff_t i = 0; i < frames; ++i) {
            if (!defined(i)) continue;
            std::ptrdiff_t h = std::min<std::ptrdiff_t>({reach, i, frames - 1 - i});
            for (std::ptrdiff_t j = 1; j <= h; ++j) {
                if (!defined(i - j) || !defined(i + j)) {
                    h = j - 1;
                    break;
                }
            }
            if (h == 0) continue;
            window.clear();
            for (std::ptrdiff_t j = i - h; j <= i + h; ++j)
                window.push_back(j);
            const auto middle = window.begin() + h;
            std::nth_element(
                window.begin(), middle, window.end(),
                [&](std::ptrdiff_t a, std::ptrdiff_t b) { return at(a).hz[n] < at(b).hz[n]; });
            run[static_cast<std::size_t>(i)].hz[n] = at(*middle).hz[n];
            run[static_cast<std::size_t>(i)].bandwidth[n] = at(*middle).bandwidth[n];
        }
    }
}

}  // namespace vokora::tracks
