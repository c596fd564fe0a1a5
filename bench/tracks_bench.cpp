// The pitch and formant tracks in process, on a minute of synthetic speech at 16 kHz (the
// ground-truth set's men, women and children in turn, at 30 dB SNR):
//   WholeSound/threads: every frame of the minute, with 1 and 2 threads (the exporter uses 2);
//   ViewSpan: what the viewer asks for at its default size and tempo, 447 columns of 1 ms
//     (0.45 s) and a margin of 0.3 s on each side, at positions spread over the sound.
//     Goal: under 10 ms.
// Whole-process figures against Praat: bench/tracks_speed.sh.
//
//   build/bench/vokora-tracks-bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tracks/tracks.h"
#include "vowel_synth.h"

namespace vokora {
namespace {

using namespace vokora::tracks;

constexpr std::uint32_t kRate = 16000;

const std::vector<float>& minuteOfSpeech() {
    static const std::vector<float> samples = [] {
        std::vector<float> out;
        const test::Voice voices[] = {test::maleVoice(), test::femaleVoice(), test::childVoice()};
        for (std::uint64_t round = 0; out.size() < 60 * kRate; ++round) {
            test::SynthRecipe recipe;
            recipe.rate = kRate;
            recipe.voice = voices[round % 3];
            const char vowels[] = {'i', 'e', 'a', 'o', 'u'};
            for (char v : vowels) {
                recipe.segments.push_back(test::gap(test::Segment::Kind::silence, 0.15));
                test::Segment s = test::steadyVowel(recipe.voice, v, 0.4);
                s.f0End = 1.2;
                recipe.segments.push_back(s);
                recipe.segments.push_back(test::gap(test::Segment::Kind::noise, 0.15));
            }
            recipe.snrDb = 30.0;
            recipe.seed = round + 1;
            const test::Synthesis s = test::synthesize(recipe);
            out.insert(out.end(), s.samples.begin(), s.samples.end());
        }
        out.resize(60 * kRate);
        return out;
    }();
    return samples;
}

void WholeSound(benchmark::State& state) {
    const std::vector<float>& samples = minuteOfSpeech();
    const TrackAnalyser analyser(kRate);
    const Sound sound{samples, kRate, peakOf(samples)};
    TrackOptions options;
    options.threads = static_cast<int>(state.range(0));
    const FrameRange all{0, frameCount(static_cast<std::int64_t>(samples.size()), kRate)};
    for (auto _ : state)
        benchmark::DoNotOptimize(analyser.compute(sound, all, options));
}
BENCHMARK(WholeSound)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void ViewSpan(benchmark::State& state) {
    const std::vector<float>& samples = minuteOfSpeech();
    const TrackAnalyser analyser(kRate);
    const Sound sound{samples, kRate, peakOf(samples)};
    constexpr std::int64_t kVisible = 45, kMargin = 30;  // frames
    std::int64_t first = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyser.compute(sound, {first, first + kVisible + 2 * kMargin}));
        first = (first + 377) % (5900 - kVisible - 2 * kMargin);
    }
}
BENCHMARK(ViewSpan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vokora

BENCHMARK_MAIN();
