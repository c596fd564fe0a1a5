#pragma once

// A running median over a voiced run's formant tracks: a frame whose formant jumps off its
// neighbours' and back (a resonance caught by a noise peak or a harmonic for one frame) takes
// its neighbours' value; glides and steady stretches pass unchanged.

#include <span>

#include "tracks/formants.h"

namespace vokora::tracks {

// Each formant of each frame becomes the median of that formant over the frames at most
// `reach` away, the window narrowed symmetrically at the run's ends and where a frame in it has
// the formant undefined (the run's end frames, and frames next to an undefined value, keep
// their own). The bandwidth goes with the frequency it belongs to.
void medianOverRun(std::span<FormantValues> run, int reach);

}  // namespace vokora::tracks
