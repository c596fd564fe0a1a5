#include "analysis/fft_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace vokora {
namespace {

struct Identity {
    const char* name;
    std::function<double(int j, int n)> input;
    // The expected half-complex output entry i for length n.
    std::function<double(int i, int n)> output;
};

const double pi = std::numbers::pi;

// Unnormalised forward transform, X[k] = sum x[j] e^(-2 pi i j k / N), in half-complex order:
// out[k] = Re X[k] for k <= N/2, out[N-k] = Im X[k] for 0 < k < N/2.
const Identity kIdentities[] = {
    {"constant", [](int, int) { return 1.0; }, [](int i, int n) { return i == 0 ? n : 0.0; }},
    {"cosine", [](int j, int n) { return std::cos(2 * pi * j / n); },
     [](int i, int n) { return i == 1 ? n / 2.0 : 0.0; }},
    {"sine", [](int j, int n) { return std::sin(2 * pi * j / n); },
     [](int i, int n) { return i == n - 1 ? -n / 2.0 : 0.0; }},
    // Bin 3: its real part at out[3], its imaginary part at out[N-3].
    {"cosine minus sine of bin 3",
     [](int j, int n) { return std::cos(2 * pi * 3 * j / n) - 2 * std::sin(2 * pi * 3 * j / n); },
     [](int i, int n) { return i == 3       ? n / 2.0
                               : i == n - 3 ? n
                                            : 0.0; }},
    {"alternating", [](int j, int) { return j % 2 == 0 ? 1.0 : -1.0; },
     [](int i, int n) { return i == n / 2 ? n : 0.0; }},
};

TEST(FftPlan, ForwardTransformInHalfComplexOrderForEveryWindowLength) {
    for (int n = 128; n <= 4096; n *= 2) {
        const FftPlan plan(n);
        ASSERT_TRUE(plan.valid());
        ASSERT_EQ(plan.size(), n);
        FftwArray in(n), out(n);
        for (const Identity& identity : kIdentities) {
            SCOPED_TRACE(testing::Message() << identity.name << ", N = " << n);
            for (int j = 0; j < n; ++j)
                in[j] = identity.input(j, n);
            plan.execute(in.data(), out.data());
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(out[i], identity.output(i, n), 1e-9 * n) << "entry " << i;
            }
            // The input is left as it was.
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(in[j], identity.input(j, n));
        }
    }
}

TEST(FftPlan, MovingAPlanKeepsItUsable) {
    FftPlan first(256);
    FftPlan second = std::move(first);
    EXPECT_FALSE(first.valid());
    ASSERT_TRUE(second.valid());
    first = FftPlan(128);
    first = std::move(second);
    EXPECT_EQ(first.size(), 256);
    FftwArray in(256), out(256);
    in[0] = 3.0;
    first.execute(in.data(), out.data());
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[255], 0.0);
}

}  // namespace
}  // namespace vokora
