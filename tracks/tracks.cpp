#include "tracks/tracks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tracks/pitch_edges.h"
#include "tracks/pitch_path.h"
#include "tracks/spread.h"

namespace vokora::tracks {

TrackAnalyser::TrackAnalyser(std::uint32_t rate) : rate_(rate), pitch_(rate), formants_(rate) {}

std::vector<TrackFrame> TrackAnalyser::compute(const Sound& sound, FrameRange range,
                                               const TrackOptions& options) const {
    const std::int64_t total = frameCount(static_cast<std::int64_t>(sound.samples.size()), rate_);
    range.first = std::clamp<std::int64_t>(range.first, 0, total);
    range.end = std::clamp<std::int64_t>(range.end, range.first, total);
    const auto frames = static_cast<std::size_t>(range.size());

    std::vector<PitchCandidate> candidates(frames * kMaxCandidates);
    std::vector<int> counts(frames, 0);
    std::vector<double> leans(frames, 0.0);
    spread(frames, options.threads, [&](std::size_t first, std::size_t end) {
        PitchCandidates::Work work = pitch_.work();
        for (std::size_t i = first; i < end; ++i) {
            counts[i] = pitch_.frame(sound, range.first + static_cast<std::int64_t>(i), work,
                                     &candidates[i * kMaxCandidates], leans[i]);
        }
    });
    const EdgedPitch pitch =
        refineEdges(candidates, counts, leans,
                    cheapestPath(candidates, counts, range.first > 0, range.end < total),
                    pitch_.windowSeconds());
    // The harmonics are sought at the F0 their frame's window measured.
    const std::vector<FormantValues> formants = formants_.track(
        sound, range, pitch.measured, options.ceiling, options.threads, pitch.added);
    const std::vector<double>& f0 = pitch.f0;

    std::vector<TrackFrame> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i].seconds = frameSeconds(range.first + static_cast<std::int64_t>(i));
        out[i].f0 = f0[i] > 0.0 ? f0[i] : std::numeric_limits<double>::quiet_NaN();
        out[i].formants = formants[i];
    }
    return out;
}

std::vector<TrackFrame> computeTracks(std::span<const float> samples, std::uint32_t rate,
                                      const TrackOptions& options) {
    const TrackAnalyser analyser(rate);
    const Sound sound{samples, rate, peakOf(samples)};
    return analyser.compute(sound, {0, frameCount(static_cast<std::int64_t>(samples.size()), rate)},
                            options);
}

}  // namespace vokora::tracks
