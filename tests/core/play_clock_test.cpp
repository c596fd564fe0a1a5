// The time being heard, from an output's reports of its played time: the errors Qt's reports
// make for a while left out, a sound card's drift followed, a stall and the start taken as they
// come.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "view/play_clock.h"

namespace vokora {
namespace {

constexpr double kTick = 1.0 / 60;  // the display's pace: one report a tick
constexpr double kStart = 0.03;     // the sound starts this long after the key

// The largest |clock - heard| over `seconds` of reports, from `from` on.
double largestError(const std::function<double(double)>& reported,
                    const std::function<double(double)>& heard, double seconds, double from = 0.0) {
    PlayClock clock;
    double largest = 0.0;
    for (int tick = 0; tick * kTick < seconds; ++tick) {
        const double t = tick * kTick;
        clock.report(t, reported(t));
        for (const double at : {t, t + kTick / 2}) {
            if (at >= from) largest = std::max(largest, std::abs(clock.at(at) - heard(at)));
        }
    }
    return largest;
}

double played(double t) {
    return std::max(0.0, t - kStart);
}

// Qt's error when the sink's latency moves by `size` seconds at `from`: its mean of the last ten
// latency reports (one every 1.5 s) takes ten reports to catch up.
double meanLag(double t, double from, double size) {
    if (t < from) return 0.0;
    const double reports = std::floor((t - from) / 1.5);
    return reports >= 10 ? 0.0 : size * (10 - reports) / 10;
}

// Qt's report `size` seconds off from `from` until its next timing report, 1.5 s later. It never
// goes back: it stands still until the sound has caught up with what it last said.
double offForAWhile(double t, double from, double size) {
    if (t < from) return played(t);
    if (t < from + 1.5) return std::max(played(from), played(t) + size);
    return std::max(played(t), played(from + 1.5) + size);
}

TEST(PlayClock, FollowsTheSoundThroughTheOutputsPassingErrorsAndDrift) {
    const auto drifting = [](double t) { return played(t) * (1 + 8e-5); };
    const auto leading = [](double t) { return played(t) + (t > 5.0 ? 0.3 : 0.0); };
    const struct {
        const char* name;
        std::function<double(double)> reported, heard;
        double seconds, tolerance;
        double from = 0.0;  // the error counts from here on
    } cases[] = {
        {"steady", played, played, 60.0, 1e-9},
        {"the mean lagging ahead, then behind",
         [](double t) { return played(t) + meanLag(t, 13.0, 0.018) - meanLag(t, 40.0, 0.018); },
         played, 70.0, 0.002},
        // Standing still for longer than a stall's allowance, until the sound catches up (which
        // the clock learns at the next report).
        {"a buffer ahead", [](double t) { return offForAWhile(t, 3.0, 0.3); }, played, 10.0, kTick},
        {"50 ms behind, twice",
         [](double t) {
             return t < 5.0 ? offForAWhile(t, 3.0, -0.05) : offForAWhile(t, 5.5, -0.05);
         },
         played, 10.0, 1e-9},
        // A sound card 80 parts per million fast against the steady clock, for ten minutes.
        {"drift", drifting, drifting, 600.0, 1e-4},
        // A lead that lasts is taken in the end.
        {"a lasting lead", leading, leading, 12.0, 1e-9, 5.0 + PlayClock::kTrust + 2 * kTick},
        // Qt's first reports run 12 ms ahead; the clock settles on the later ones.
        {"rough at first", [](double t) { return played(t) + (played(t) < 0.2 ? 0.012 : 0.0); },
         played, 10.0, 1e-9, kStart + PlayClock::kSettle + kTick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(largestError(c.reported, c.heard, c.seconds, c.from), c.tolerance);
    }
}

TEST(PlayClock, StandsStillBeforeTheSoundStarts) {
    PlayClock clock;
    for (double t = 0.0; t < kStart; t += kTick) {
        clock.report(t, 0.0);
        EXPECT_EQ(clock.at(t + kTick / 2), 0.0);
    }
}

TEST(PlayClock, AStalledSoundStopsTheClockWhichResumesWithIt) {
    // The sound stops for a second at 5 s, then goes on.
    const auto heard = [](double t) {
        return t < 5.0 ? played(t) : t < 6.0 ? 5.0 - kStart : played(t) - 1.0;
    };
    // Within the stall's allowance and a tick while it stands, and with the sound from the
    // first report after it resumes.
    EXPECT_LE(largestError(heard, heard, 6.0), PlayClock::kStall + kTick);
    EXPECT_LE(largestError(heard, heard, 10.0, 6.0 + kTick), 1e-9);
}

}  // namespace
}  // namespace vokora
