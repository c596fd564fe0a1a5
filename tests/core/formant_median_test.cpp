// The running median over a voiced run's formant tracks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tracks/formant_median.h"

namespace vokora::tracks {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A run whose F1 is `f1` (NaN: undefined), its bandwidth a tenth of it; F2 and F3 steady.
std::vector<FormantValues> runOf(const std::vector<double>& f1) {
    std::vector<FormantValues> run;
    for (double hz : f1)
        run.push_back({{hz, 1500.0, 2500.0}, {0.1 * hz, 100.0, 150.0}});
    return run;
}

TEST(FormantMedian, OutliersGoGlidesStayEndsAndGapsKeepTheirOwn) {
    struct Case {
        const char* name;
        std::vector<double> given, expected;
    } cases[] = {
        {"a one-frame jump",
         {500, 500, 510, 900, 505, 500, 500},
         {500, 500, 505, 505, 505, 500, 500}},
        {"two frames off",
         {500, 500, 900, 900, 500, 500, 500},
         {500, 500, 500, 500, 500, 500, 500}},
        {"a glide", {400, 420, 445, 470, 500, 520, 560}, {400, 420, 445, 470, 500, 520, 560}},
        // The end frames keep their own; the next ones take the median of three.
        {"the ends", {900, 500, 520, 510, 530, 300, 700}, {900, 520, 520, 510, 520, 530, 700}},
        {"two frames", {500, 900}, {500, 900}},
        // Around an undefined value the window narrows until it is all defined.
        {"a gap",
         {500, 505, 900, kNaN, 500, 900, 510, 505, 500},
         {500, 505, 900, kNaN, 500, 510, 505, 505, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FormantValues> run = runOf(c.given);
        medianOverRun(run, 2);
        for (std::size_t i = 0; i < run.size(); ++i) {
            const double hz = run[i].hz[0], expected = c.expected[i];
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(hz)) << "frame " << i;
                continue;
            }
            EXPECT_EQ(hz, expected) << "frame " << i;
            EXPECT_EQ(run[i].bandwidth[0], 0.1 * expected) << "frame " << i;
            EXPECT_EQ(run[i].hz[2], 2500.0);
        }
    }
}

// Each formant's median is its own: F2's jump does not move F1.
TEST(FormantMedian, EachFormantAlone) {
    std::vector<FormantValues> run = runOf({500, 500, 700, 500, 500});
    run[1].hz[1] = 2200.0;
    medianOverRun(run, 2);
    EXPECT_EQ(run[2].hz[0], 500.0);
    EXPECT_EQ(run[1].hz[1], 1500.0);
    EXPECT_EQ(run[1].hz[0], 500.0);
}

}  // namespace
}  // namespace vokora::tracks
