#include "audio/hilbert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace vokora {
namespace {

std::vector<double> run(int length, const std::vector<double>& input) {
    Hilbert h(length);
    std::vector<double> out;
    for (double x : input)
        out.push_back(h.process(x));
    return out;
}

TEST(Hilbert, LengthFourTables) {
    EXPECT_EQ((std::vector<std::int64_t>{hilbertCos(0, 4), hilbertCos(1, 4), hilbertCos(2, 4),
                                         hilbertCos(3, 4)}),
              (std::vector<std::int64_t>{32768, 0, -32768, 0}));
    EXPECT_EQ((std::vector<std::int64_t>{hilbertSin(0, 4), hilbertSin(1, 4), hilbertSin(2, 4),
                                         hilbertSin(3, 4)}),
              (std::vector<std::int64_t>{0, 32768, 0, -32768}));
}

struct SequenceCase {
    const char* name;
    int length;
    std::vector<double> input;
    std::vector<double> expected;
};

// Test names carry the case; gtest prints only the name.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class HilbertSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(HilbertSequence, GivesTheStatedOutputs) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(run(c.length, c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Short, HilbertSequence,
    testing::Values(
        SequenceCase{"ImpulseLength4", 4, {1000, 0, 0, 0, 0, 0}, {0, 500, 1000, 500, 0, 0}},
        SequenceCase{
            "ConstantLength4", 4, {1000, 1000, 1000, 1000, 1000}, {0, 500, 1500, 2000, 2000}},
        SequenceCase{"Length1IsSilent", 1, {1000, -3, 7}, {0, 0, 0}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(Hilbert, LengthEightyImpulseIsDelayedFortySamplesWithOddNeighboursAtTwentyFive) {
    std::vector<double> input(200, 0.0);
    input[0] = 1000;
    const std::vector<double> out = run(80, input);
    for (int t = 0; t < 200; ++t) {
        const int offset = t - 40;
        double expected = 0.0;
        if (offset == 0) expected = 1000.0;
        // (2/n) * 1000 for every input an odd number of places from the middle of the window.
        else if (t < 80 && offset % 2 != 0)
            expected = 25.0;
        EXPECT_NEAR(out[t], expected, 1e-6) << "t=" << t;
    }
    EXPECT_EQ(run(80, std::vector<double>(200, 1000.0)).back(), 2000.0);
}

struct SineCase {
    double frequency;
    double amplitude;
    double tolerance;
};

void PrintTo(const SineCase& c, std::ostream* os) {
    *os << c.frequency << " Hz";
}

class HilbertSine : public testing::TestWithParam<SineCase> {};

TEST_P(HilbertSine, AmplitudeAtEightThousandHertz) {
    const SineCase& c = GetParam();
    Hilbert h(80);
    double peak = 0.0;
    for (int i = 0; i < 8000; ++i) {
        const double x =
            std::round(1000.0 * std::sin(2.0 * std::numbers::pi * c.frequency * i / 8000.0));
        const double y = h.process(x);
        if (i >= 160) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, c.amplitude, c.tolerance) << c.frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Length80, HilbertSine,
                         testing::Values(SineCase{100, 1000, 1}, SineCase{200, 1000, 1},
                                         SineCase{500, 1000, 1}, SineCase{1000, 1000, 1},
                                         SineCase{2000, 1000, 1}, SineCase{3900, 1000, 1},
                                         SineCase{50, 1636, 2}, SineCase{150, 787, 2},
                                         SineCase{4000, 0, 1e-9}));

}  // namespace
}  // namespace vokora
