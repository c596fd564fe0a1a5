#include "tracks/pitch_edges.h"

#include <algorithm>
#include <cmath>

#include "tracks/frame_grid.h"

namespace vokora::tracks {
namespace {

// A candidate that continues a run: at least this strong (a third of the voicing threshold; on the
// synthetic vowels the frames on a man's onsets had 0.16 .. 0.45), within this much of the
// run's F0 (natural log: 16 %; the window of an offset frame holds the voice's last periods
// alone, and its candidate was 15 % off), with its energy towards the run by a tenth to a
// quarter of the window (a voice starting at a frame's centre puts its energy 6 .. 10 ms late
// in the 42 ms window, one that starts 10 ms later 11 .. 15 ms; a frame of noise or silence
// beside a run has its energy within a few milliseconds of the centre, and in noise weak
// candidates near any F0).
constexpr double kEdgeStrength = 0.15;
constexpr double kEdgeMatch = 0.15;
constexpr double kEdgeLeanLeast = 0.1;  // of the window
constexpr double kEdgeLean = 0.25;      // of the window
// How far F0 carried on from inside may move from the next frame's (natural log: 6 %).
constexpr double kCarryMost = 0.06;
// The frames whose F0 is carried on from inside: within this many frames of a run's end and
// with their energy at least this far off centre (seconds). Inside a vowel the energy lies
// within a millisecond of the centre, and the frame's own F0 is better than any carried on.
constexpr int kEdgeReach = 3;
constexpr double kOffCentre = 0.0015;

constexpr double kFrameSeconds = 1.0 / kFramesPerSecond;

}  // namespace

EdgedPitch refineEdges(std::span<const PitchCandidate> candidates, std::span<const int> counts,
                       std::span<const double> leans, std::vector<double> path,
                       double windowSeconds) {
    const auto n = static_cast<std::ptrdiff_t>(path.size());
    const auto at = [](std::ptrdiff_t k) { return static_cast<std::size_t>(k); };
    const auto voicedIn = [n](const std::vector<double>& f0, std::ptrdiff_t k) {
        return k >= 0 && k < n && f0[static_cast<std::size_t>(k)] > 0.0;
    };
    // The side of frame k that its window's energy lies on.
    const auto sideOf = [&](std::ptrdiff_t k) { return leans[at(k)] > 0.0 ? 1 : -1; };

    EdgedPitch out{path, path, std::vector<char>(path.size(), 0)};
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const PitchCandidate* c = &candidates[at(k) * kMaxCandidates];
        if (path[at(k)] > 0.0 || std::abs(leans[at(k)]) > kEdgeLean * windowSeconds ||
            std::abs(leans[at(k)]) < kEdgeLeanLeast * windowSeconds ||
            c[0].strength > kVoicingThreshold)
            continue;
        const int side = sideOf(k);
        if (!voicedIn(path, k + side) || !voicedIn(path, k + 2 * side)) continue;
        const double run = path[at(k + side)];
        double best = 0.0, strength = kEdgeStrength;
        for (int j = 1; j < counts[at(k)]; ++j) {
            if (std::abs(std::log(c[j].hz / run)) < kEdgeMatch && c[j].strength >= strength) {
                best = c[j].hz;
                strength = c[j].strength;
            }
        }
        if (best > 0.0) {
            out.f0[at(k)] = out.measured[at(k)] = best;
            out.added[at(k)] = 1;
        }
    }

    // Carried on from inside, from the innermost such frame outwards so that each continues
    // frames already placed at their centres; `when`: the time each frame's F0 belongs to,
    // seconds from its centre.
    std::vector<double> when(leans.begin(), leans.end());
    const auto carry = [&](std::ptrdiff_t k) {
        if (!voicedIn(out.f0, k) || std::abs(leans[at(k)]) < kOffCentre) return;
        const int side = sideOf(k);
        const std::ptrdiff_t a = k + side, b = k + 2 * side;
        if (!voicedIn(out.f0, a) || !voicedIn(out.f0, b)) return;
        bool nearEnd = false;
        for (int j = 1; j <= kEdgeReach; ++j)
            nearEnd = nearEnd || !voicedIn(out.f0, k - j * side);
        if (!nearEnd) return;
        const double ta = side * kFrameSeconds + when[at(a)];
        const double tb = 2 * side * kFrameSeconds + when[at(b)];
        const double slope = (std::log(out.f0[at(b)]) - std::log(out.f0[at(a)])) / (tb - ta);
        out.f0[at(k)] = out.f0[at(a)] * std::exp(std::clamp(-ta * slope, -kCarryMost, kCarryMost));
        when[at(k)] = 0.0;
    };
    for (std::ptrdiff_t k = 0; k < n; ++k)
        if (leans[at(k)] < 0.0) carry(k);
    for (std::ptrdiff_t k = n; k-- > 0;)
        if (leans[at(k)] > 0.0) carry(k);
    return out;
}

}  // namespace vokora::tracks
