#include "analysis/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vokora {
namespace {

struct HalfWindow {
    const char* name;
    int start;  // first entry of the run of n/2 (its value is 0: the window starts at 0)
    int peak;   // entry of the peak value 2
};

// For n = 128 the runs are 40..103 (late) and 24..87 (early), peaks at 72 and 56; in general
// they start n/4 + n/16 and n/4 - n/16, n/8 apart, and peak n/4 later.
TEST(Windows, HalfLengthRunsLieAroundTheMiddleOfTheFrame) {
    struct Case {
        int n;
        HalfWindow late, early;
    };
    const Case cases[] = {
        {128, {"late", 40, 72}, {"early", 24, 56}},
        {512, {"late", 160, 288}, {"early", 96, 224}},
        {4096, {"late", 1280, 2304}, {"early", 768, 1792}},
    };
    for (const Case& c : cases) {
        std::vector<float> full(c.n), late(c.n), early(c.n);
        // Stale values must not survive a rebuild.
        std::fill(late.begin(), late.end(), 9.0f);
        std::fill(early.begin(), early.end(), 9.0f);
        buildWindows(full, late, early);
        for (const auto& [window, shape] : {std::pair{&late, c.late}, std::pair{&early, c.early}}) {
            SCOPED_TRACE(testing::Message() << shape.name << ", n = " << c.n);
            const int end = shape.start + c.n / 2;  // one past the run
            for (int j = 0; j < c.n; ++j) {
                const float v = (*window)[j];
                if (j <= shape.start || j >= end) {
                    ASSERT_EQ(v, 0.0f) << "entry " << j;
                } else {
                    ASSERT_GT(v, 0.0f) << "entry " << j;
                }
            }
            EXPECT_EQ((*window)[shape.peak], 2.0f);
            const int k = c.n / 8;  // a quarter into the run: 1 - cos(pi/2) = 1
            EXPECT_NEAR((*window)[shape.start + k], 1.0f, 1e-7);
        }
    }
}

TEST(Windows, FullWindowIsThePeriodicOneMinusCosine) {
    for (int n : {128, 1024, 4096}) {
        SCOPED_TRACE(n);
        std::vector<float> full(n), late(n), early(n);
        buildWindows(full, late, early);
        EXPECT_EQ(full[0], 0.0f);
        EXPECT_EQ(full[n / 2], 2.0f);
        EXPECT_EQ(full[n / 4], 1.0f);
        for (int j = 1; j < n; ++j) {
            // Single precision: within half a unit (2^-23 near the peak) of 1 - cos.
            const double expected = 1 - std::cos(2 * std::numbers::pi * j / n);
            ASSERT_NEAR(full[j], expected, 1.2e-7) << "entry " << j;
            // Periodic: entry n, were it there, would be 0 again, so j and n - j match.
            ASSERT_NEAR(full[j], full[n - j], 2.4e-7) << "entry " << j;
        }
    }
}

}  // namespace
}  // namespace vokora
