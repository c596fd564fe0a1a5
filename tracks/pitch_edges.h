#pragma once

// The F0 contour at a voice's onsets and offsets, where a frame's window holds voice on one
// side of its centre only. There the candidates are weak (the window's own autocorrelation,
// which they are divided by, assumes a filled window) and measure the F0 of where the voice
// lies in the window, not of the frame's centre: the path leaves a frame whose centre is
// already in the voice unvoiced, and the F0 of the frames it keeps is off by tens of cents on
// a glide. So a run of voiced frames takes in the frame beyond each end whose centre is still
// in the voice (the window's energy lies a tenth to a quarter window off centre towards the run,
// the frame is not quiet) and which has a candidate close to the run's F0; and the F0 of the frames near a
// run's end whose energy lies off centre is carried on from the two next frames inwards, each
// taken at the time its window measured.

#include <span>
#include <vector>

#include "tracks/pitch_candidates.h"

namespace vokora::tracks {

struct EdgedPitch {
    std::vector<double> f0;        // Hz per frame, 0 where unvoiced: at the frames' centres
    std::vector<double> measured;  // Hz as each frame's window measured it (its harmonics')
    std::vector<char> added;       // 1 on the frames voiced here, beyond a run's ends
};

// `path`: the cheapest path's F0 (0 where unvoiced) through `candidates` (kMaxCandidates per
// frame, counts[f] of them used); leans[f]: where frame f's windowed energy lies, seconds from
// its centre; windowSeconds: the pitch window's length.
EdgedPitch refineEdges(std::span<const PitchCandidate> candidates, std::span<const int> counts,
                       std::span<const double> leans, std::vector<double> path,
                       double windowSeconds);

}  // namespace vokora::tracks
