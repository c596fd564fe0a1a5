// A voice's onsets and offsets in the pitch contour: which frame beyond a run's end is taken in
// (its centre in the voice, a candidate close to the run's F0, not quiet), and the F0 of the
// frames near a run's end carried on from inside, each at the time its window measured.

#include "tracks/pitch_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vokora::tracks {
namespace {

constexpr double kWindow = 0.042;  // seconds

// A frame: the path's F0 (0: unvoiced), the unvoiced candidate's strength, one voiced
// candidate, and where the window's energy lies.
struct Frame {
    double path, unvoiced, hz, strength, lean;
};

EdgedPitch refine(std::vector<Frame> frames, bool reversed) {
    if (reversed) {
        std::reverse(frames.begin(), frames.end());
        for (Frame& f : frames)
            f.lean = -f.lean;
    }
    std::vector<PitchCandidate> candidates(frames.size() * kMaxCandidates);
    std::vector<int> counts;
    std::vector<double> leans, path;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        candidates[f * kMaxCandidates] = {0.0, frames[f].unvoiced};
        candidates[f * kMaxCandidates + 1] = {frames[f].hz, frames[f].strength};
        counts.push_back(2);
        leans.push_back(frames[f].lean);
        path.push_back(frames[f].path);
    }
    EdgedPitch out = refineEdges(candidates, counts, leans, path, kWindow);
    if (reversed) {
        std::reverse(out.f0.begin(), out.f0.end());
        std::reverse(out.measured.begin(), out.measured.end());
        std::reverse(out.added.begin(), out.added.end());
    }
    return out;
}

// A run gliding up 1 % a frame from 100 Hz at frame 2, measured at the frames' centres.
double glide(int k) {
    return 100.0 * std::exp(0.01 * (k - 2));
}

// Frame 1, before the run, is taken in or left unvoiced; the same at an offset (the frames
// reversed, the energy on the other side).
TEST(PitchEdges, FrameBeyondARunTakenInWhereItsCentreIsInTheVoice) {
    struct Case {
        const char* name;
        Frame edge;
        bool added;
    };
    const double voiced = kVoicingThreshold;  // a loud frame's unvoiced strength
    const Case cases[] = {
        {"candidate close to the run", {0, voiced, 101.0, 0.17, 0.008}, true},
        {"candidate 12 % above the run", {0, voiced, 113.0, 0.5, 0.008}, true},
        {"too weak", {0, voiced, 101.0, 0.13, 0.008}, false},
        {"too far from the run's F0", {0, voiced, 118.0, 0.9, 0.008}, false},
        {"centre before the voice", {0, voiced, 101.0, 0.9, 0.011}, false},
        {"energy near the centre (noise)", {0, voiced, 101.0, 0.9, 0.003}, false},
        {"energy on the other side", {0, voiced, 101.0, 0.9, -0.008}, false},
        {"quiet", {0, voiced + 0.3, 101.0, 0.9, 0.008}, false},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (reversed ? ", offset" : ", onset"));
            std::vector<Frame> frames{{0, 2.0, 0, 0, 0}, c.edge};
            for (int k = 2; k < 8; ++k)
                frames.push_back({glide(k), voiced, glide(k), 0.9, 0.0});
            const EdgedPitch p = refine(frames, reversed);
            EXPECT_EQ(p.added[1] != 0, c.added);
            if (c.added) {
                // At its centre, carried on from the run; its harmonics at what it measured.
                EXPECT_NEAR(p.f0[1], glide(1), 1e-9);
                EXPECT_EQ(p.measured[1], c.edge.hz);
            } else {
                EXPECT_EQ(p.f0[1], 0.0);
            }
            for (int k = 2; k < 8; ++k)
                EXPECT_EQ(p.f0[static_cast<std::size_t>(k)], glide(k));
        }
    }
    // A run of one frame is not continued.
    const std::vector<Frame> alone{{0, 2.0, 0, 0, 0},
                                   {0, voiced, 101.0, 0.9, 0.008},
                                   {100, voiced, 100, 0.9, 0.0},
                                   {0, 2.0, 0, 0, 0}};
    EXPECT_EQ(refine(alone, false).added[1], 0);
}

// Frames 2 and 3 measure the glide late (their energy 8 and 3 ms inwards, a voice starting at
// frame 2): carried on from frames 4 and 5, and 3 and 4, each taken at the time it measured,
// they land on it. Frame 4 (1 ms off centre) and frame 10 (off centre, but deep in the run)
// keep their own.
TEST(PitchEdges, FramesNearARunsEndCarryTheF0OnFromInside) {
    const double voiced = kVoicingThreshold;
    const auto measuredAt = [](int k, double lean) { return glide(k) * std::exp(lean); };
    std::vector<Frame> frames{{0, 2.0, 0, 0, 0}, {0, 2.0, 0, 0, 0}};
    for (int k = 2; k < 16; ++k)
        frames.push_back({glide(k), voiced, glide(k), 0.9, 0.0});
    frames.push_back({0, 2.0, 0, 0, 0});
    frames[2] = {glide(2) * 1.04, voiced, glide(2) * 1.04, 0.9, 0.008};
    frames[3] = {glide(3) * 1.03, voiced, glide(3) * 1.03, 0.9, 0.003};
    frames[4] = {measuredAt(4, 0.001), voiced, measuredAt(4, 0.001), 0.9, 0.001};
    frames[10] = {glide(10) * 1.01, voiced, glide(10) * 1.01, 0.9, 0.003};
    const std::size_t n = frames.size();
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "offset" : "onset");
        const EdgedPitch p = refine(frames, reversed);
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "frame " << k);
            const double expected = k == 2 || k == 3 ? glide(static_cast<int>(k)) : frames[k].path;
            EXPECT_NEAR(p.f0[k], expected, 1e-9);
            EXPECT_EQ(p.measured[k], frames[k].path);
        }
    }
}

}  // namespace
}  // namespace vokora::tracks
