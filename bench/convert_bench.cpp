// In-process figures of the conversion: the whole conversion per instruction set, the literal
// one for comparison, and its two costly stages on their own (the transformer, whose cost grows
// with the input rate times its length, and the filters, whose cost follows the stream rate).
// Compare the "realtime" counters (seconds of input per second): 384 kHz against 192 kHz, and
// sound followed by silence against sound alone. Whole-process timing against sox is
// bench/convert_vs_sox.sh.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "audio/byte_io.h"
#include "audio/convert.h"
#include "audio/fast/hilbert_stage.h"
#include "audio/fast/lowpass.h"
#include "memory_io.h"

namespace {

using vokora::fast::InstructionSet;

// A speech-like signal at a moderate level, 16-bit PCM in a canonical WAV; exact silence after
// `soundSeconds`, where the filters decay through the smallest doubles.
std::vector<std::uint8_t> makeWav(std::uint32_t rate, int channels, double seconds,
                                  double soundSeconds) {
    const auto frames = static_cast<std::uint32_t>(rate * seconds);
    const std::uint32_t dataSize = frames * channels * 2;
    std::vector<std::uint8_t> b;
    b.reserve(44 + dataSize);
    const auto u16 = [&](unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    u32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(static_cast<unsigned>(channels));
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<unsigned>(channels * 2));
    u16(16);
    tag("data");
    u32(dataSize);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 0.02);
    const auto soundFrames = static_cast<std::uint32_t>(rate * soundSeconds);
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (i >= soundFrames) {
            for (int c = 0; c < channels; ++c)
                u16(0);
            continue;
        }
        const double t = static_cast<double>(i) / rate;
        double v = noise(random);
        for (int k = 1; k <= 12; ++k) {
            v += 0.04 * std::sin(2 * std::numbers::pi * k * (150 + 50 * std::sin(t)) * t) / k;
        }
        for (int c = 0; c < channels; ++c) {
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        }
    }
    return b;
}

class NullSink final : public vokora::ByteSink {
  public:
    bool write(const void*, std::size_t) override { return true; }
};

// Arguments: rate, channels, instruction set (0 baseline, 1 AVX2, 2 AVX-512), and for the fast
// conversion the signal: 0 sound throughout, 1 two seconds of sound and then silence.
void convert(benchmark::State& state, bool literal) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    // Long enough for the filters to reach their subnormal limit cycle in the silence (about
    // three seconds after the sound); shorter at high rates, where the transformer dominates.
    const double seconds = literal ? 2.0 : rate > 96000 ? 4.0 : 20.0;
    const bool silence = !literal && state.range(3) == 1;
    const std::vector<std::uint8_t> wav = makeWav(rate, channels, seconds, silence ? 2.0 : seconds);
    vokora::ConversionOptions options;
    options.instructionSet = static_cast<InstructionSet>(state.range(2));
    for (auto _ : state) {
        vokora::MemorySource in(wav);
        NullSink out;
        const auto result =
            literal ? vokora::convertInputLiteral(in, out) : vokora::convertInput(in, out, options);
        benchmark::DoNotOptimize(result.samplesWritten);
    }
    // Seconds of input converted per second.
    state.counters["realtime"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Convert(benchmark::State& state) {
    convert(state, false);
}
void BM_ConvertLiteral(benchmark::State& state) {
    convert(state, true);
}

BENCHMARK(BM_Convert)
    ->ArgsProduct({{8000, 44100}, {1}, {0, 1, 2}, {0, 1}})
    ->Args({44100, 2, 2, 0})
    ->ArgsProduct({{192000, 384000}, {1}, {0, 2}, {0}})
    ->Args({768000, 1, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ConvertLiteral)
    ->Args({8000, 1, 0, 0})
    ->Args({44100, 1, 0, 0})
    ->Unit(benchmark::kMillisecond);

// The transformer alone over one second of input, per length (input rate / 100), tables
// included.
void BM_Transformer(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    const auto isa = static_cast<InstructionSet>(state.range(1));
    std::vector<std::int32_t> x(length * 100);
    std::mt19937 random(2);
    std::uniform_int_distribution<int> value(-2000, 2000);
    for (auto& v : x)
        v = value(random);
    x.insert(x.begin(), length, 0);  // the silence before the first input
    std::vector<double> y(x.size() - length);
    for (auto _ : state) {
        vokora::fast::TransformerStage stage(length, vokora::fast::kernelsFor(isa));
        const auto worker = stage.makeWorker();
        stage.process(worker.get(), 0, x.data() + length, static_cast<int>(y.size()), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Transformer)
    ->ArgsProduct({{80, 441, 480, 1920, 3840}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// Both filters over one second of stream samples (48000), as at 8000 Hz: a frame value and
// five inserted zeros.
void BM_Lowpass(benchmark::State& state) {
    const auto isa = static_cast<InstructionSet>(state.range(0));
    std::vector<double> u(48000, 0.0);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-4000, 4000);
    for (std::size_t i = 0; i < u.size(); i += 6)
        u[i] = value(random);
    const vokora::fast::Lowpass lowpass;
    const vokora::fast::Kernels& kernels = vokora::fast::kernelsFor(isa);
    // In blocks of 4096, as the conversion gives them.
    const auto run = [](vokora::fast::SimdFilter& filter, const std::vector<double>& x) {
        std::vector<double> y;
        for (std::size_t at = 0; at < x.size(); at += 4096)
            filter.push(x.data() + at, static_cast<int>(std::min<std::size_t>(4096, x.size() - at)),
                        y);
        filter.finish(y);
        return y;
    };
    for (auto _ : state) {
        vokora::fast::SimdFilter a(kernels, lowpass.numA.data(), 9, lowpass.denA.data(), 9);
        vokora::fast::SimdFilter b(kernels, lowpass.numB.data(), 7, lowpass.denB.data(), 7);
        benchmark::DoNotOptimize(run(b, run(a, u)).data());
    }
    state.counters["realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Lowpass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
