// Pitch and formant tracks on synthetic vowels whose truth is known: F0 within a few cents and
// formants within a few percent on steady vowels of men, women and children (the child's with
// no ceiling given), no voicing on silence or a voiceless hiss, vowels voiced from their first
// frame to their last, the ends added to a run left out of its ceiling's choice, the time base,
// and the tracks of a span (and of what a view asks for) equal to the whole sound's wherever
// the span starts and ends unvoiced.

#include "tracks/tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "tracks/track_span.h"
#include "vowel_synth.h"

namespace vokora::tracks {
namespace {

using test::Segment;

double cents(double hz, double truth) {
    return 1200.0 * std::log2(hz / truth);
}

// Frames of `truth` inside a vowel by at least `inside` seconds, or inside a gap.
bool deepIn(const std::vector<test::TruthFrame>& truth, std::size_t k, bool voiced, double inside) {
    const int reach = static_cast<int>(std::lround(inside * kFramesPerSecond));
    for (int d = -reach; d <= reach; ++d) {
        const auto j = static_cast<std::ptrdiff_t>(k) + d;
        if (j < 0 || j >= static_cast<std::ptrdiff_t>(truth.size())) return false;
        if (truth[static_cast<std::size_t>(j)].voiced != voiced) return false;
    }
    return true;
}

struct SteadyCase {
    const char* name;
    test::Voice voice;
    char vowel;
    std::uint32_t rate;
};

// Silence, a steady vowel of 0.4 s, silence: in the vowel's middle every frame's F0 is within
// 0.05 cents (the interpolation between lags; a parabola alone is off by up to 0.15) and
// F1 .. F3 within 5 % (10 % for a child's F1: between harmonics 300 Hz apart); in the
// silences no frame is voiced. The ceiling is chosen
// by the analysis: a child's F3 needs one far above a man's (at the 5500 Hz one advised for
// women it is missed).
TEST(Tracks, SteadyVowelsOfMenWomenAndChildren) {
    const SteadyCase cases[] = {
        {"man /a/ 16 kHz", test::maleVoice(), 'a', 16000},
        {"man /i/ 44.1 kHz", test::maleVoice(), 'i', 44100},
        {"woman /u/ 16 kHz", test::femaleVoice(), 'u', 16000},
        {"woman /e/ 22.05 kHz", test::femaleVoice(), 'e', 22050},
        {"child /a/ 16 kHz", test::childVoice(), 'a', 16000},
        {"child /u/ 16 kHz", test::childVoice(), 'u', 16000},
        {"child /o/ 44.1 kHz", test::childVoice(), 'o', 44100},
    };
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::SynthRecipe recipe;
        recipe.rate = static_cast<int>(c.rate);
        recipe.voice = c.voice;
        recipe.segments = {test::gap(Segment::Kind::silence, 0.15),
                           test::steadyVowel(c.voice, c.vowel, 0.4),
                           test::gap(Segment::Kind::silence, 0.15)};
        const test::Synthesis s = test::synthesize(recipe);
        const std::vector<TrackFrame> frames = computeTracks(s.floats(), c.rate);
        ASSERT_EQ(frames.size(), s.truth.size());
        int checked = 0;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "frame " << k);
            const TrackFrame& f = frames[k];
            EXPECT_DOUBLE_EQ(f.seconds, k / 100.0);
            if (deepIn(s.truth, k, false, 0.03)) {
                EXPECT_TRUE(std::isnan(f.f0));
                EXPECT_TRUE(std::isnan(f.formants.hz[0]));
            }
            if (!deepIn(s.truth, k, true, 0.08)) continue;
            ++checked;
            ASSERT_FALSE(std::isnan(f.f0));
            EXPECT_LT(std::abs(cents(f.f0, s.truth[k].f0)), 0.05);
            for (int n = 0; n < kFormants; ++n) {
                const double truth = s.truth[k].formants.frequency[n];
                const double tolerance = n == 0 && c.voice.name == "child" ? 0.10 : 0.05;
                EXPECT_NEAR(f.formants.hz[n], truth, tolerance * truth) << "F" << n + 1;
                EXPECT_GT(f.formants.bandwidth[n], 0.0) << "B" << n + 1;
            }
        }
        EXPECT_GE(checked, 20);
    }
}

// A man's vowel, a silent gap, a voiceless hiss, a woman's vowel gliding up an octave, white
// noise at 20 dB SNR throughout: the vowels are voiced and the pitch follows the glide, the
// gaps are not voiced.
TEST(Tracks, VoicingOnSilenceAndHissInNoise) {
    test::SynthRecipe recipe;
    recipe.rate = 16000;
    recipe.voice = test::maleVoice();
    Segment glide = test::steadyVowel(test::maleVoice(), 'o', 0.4, 1.0);
    glide.f0Start = 1.0;
    glide.f0End = 2.0;
    recipe.segments = {test::gap(Segment::Kind::silence, 0.1),
                       test::steadyVowel(test::maleVoice(), 'e', 0.3),
                       test::gap(Segment::Kind::silence, 0.2),
                       test::gap(Segment::Kind::noise, 0.25),
                       glide,
                       test::gap(Segment::Kind::silence, 0.1)};
    recipe.snrDb = 20.0;
    const test::Synthesis s = test::synthesize(recipe);
    const std::vector<TrackFrame> frames = computeTracks(s.floats(), 16000);
    ASSERT_EQ(frames.size(), s.truth.size());
    int voiced = 0, unvoiced = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        if (deepIn(s.truth, k, false, 0.03)) {
            ++unvoiced;
            EXPECT_TRUE(std::isnan(frames[k].f0));
        } else if (deepIn(s.truth, k, true, 0.03)) {
            ++voiced;
            ASSERT_FALSE(std::isnan(frames[k].f0));
            EXPECT_LT(std::abs(cents(frames[k].f0, s.truth[k].f0)), 20.0);
        }
    }
    EXPECT_GE(voiced, 50);
    EXPECT_GE(unvoiced, 45);
}

// A vowel between silences of 0.1 s, in white noise at `snrDb` (infinity: clean).
test::Synthesis betweenSilences(const test::Voice& voice, const Segment& vowel, double snrDb,
                                int rate = 16000, std::uint64_t seed = 1) {
    test::SynthRecipe recipe;
    recipe.rate = rate;
    recipe.voice = voice;
    recipe.snrDb = snrDb;
    recipe.seed = seed;
    recipe.segments = {test::gap(Segment::Kind::silence, 0.1), vowel,
                       test::gap(Segment::Kind::silence, 0.1)};
    return test::synthesize(recipe);
}

// Steady vowels in white noise at 10 dB SNR: no formant leaves the two frames either side by a
// tenth, all in one direction, for one frame (a resonance caught by a noise peak).
TEST(Tracks, NoOneFrameJumpsInNoise) {
    for (const auto& [voice, vowel] :
         {std::pair{test::childVoice(), 'a'}, std::pair{test::maleVoice(), 'u'}}) {
        SCOPED_TRACE(testing::Message() << voice.name << " /" << vowel << "/");
        const test::Synthesis s =
            betweenSilences(voice, test::steadyVowel(voice, vowel, 0.6), 10.0);
        const std::vector<TrackFrame> frames = computeTracks(s.floats(), 16000);
        int checked = 0;
        for (std::size_t k = 2; k + 2 < frames.size(); ++k) {
            if (!deepIn(s.truth, k, true, 0.03)) continue;
            ++checked;
            for (int n = 0; n < kFormants; ++n) {
                int above = 0, below = 0;
                for (std::size_t j = k - 2; j <= k + 2; ++j) {
                    const double step =
                        std::log(frames[k].formants.hz[n] / frames[j].formants.hz[n]);
                    above += step > 0.1;
                    below += step < -0.1;
                }
                EXPECT_TRUE(above < 4 && below < 4) << "F" << n + 1 << " at frame " << k;
            }
        }
        EXPECT_GE(checked, 50);
    }
}

// A child's /e/ at 10 dB SNR: the choice goes to a high ceiling, whose model merges F3 with a
// resonance beside it; on the frames where the 5500 Hz fit has F3 narrower, F3 comes from there.
TEST(Tracks, ChildsFrontVowelInNoiseKeepsF3) {
    for (const auto& [rate, seed] : {std::pair{16000, 2}, std::pair{44100, 2}}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, seed " << seed);
        const test::Voice child = test::childVoice();
        const test::Synthesis s = betweenSilences(child, test::steadyVowel(child, 'e', 0.6), 10.0,
                                                  rate, static_cast<std::uint64_t>(seed));
        const std::vector<TrackFrame> frames =
            computeTracks(s.floats(), static_cast<std::uint32_t>(rate));
        int voiced = 0, withinTenth = 0;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (!deepIn(s.truth, k, true, 0.03)) continue;
            ++voiced;
            const double truth = s.truth[k].formants.frequency[2];
            withinTenth += std::abs(frames[k].formants.hz[2] / truth - 1.0) < 0.1;
        }
        EXPECT_GE(voiced, 50);
        EXPECT_GE(withinTenth, voiced / 4);
    }
}

// A man's voice at 16 kHz.
test::Synthesis manAt16k(std::vector<Segment> segments) {
    test::SynthRecipe recipe;
    recipe.rate = 16000;
    recipe.voice = test::maleVoice();
    recipe.segments = std::move(segments);
    return test::synthesize(recipe);
}

// A man's vowels (steady, gliding up and down by a fifth) between silences: every frame whose
// centre is in a vowel, its first and last included (half the pitch window silent, the voice
// ramping in or out), has an F0 within 25 cents and its formants.
TEST(Tracks, VoicedFromAVowelsFirstFrameToItsLast) {
    const test::Voice man = test::maleVoice();
    Segment up = test::steadyVowel(man, 'e', 0.3);
    up.f0End = 1.5;
    Segment down = test::steadyVowel(man, 'o', 0.3, 1.5);
    down.f0End = 1.0;
    const test::Synthesis s = manAt16k(
        {test::gap(Segment::Kind::silence, 0.1), test::steadyVowel(man, 'a', 0.3),
         test::gap(Segment::Kind::silence, 0.15), up, test::gap(Segment::Kind::silence, 0.15), down,
         test::gap(Segment::Kind::silence, 0.15), test::steadyVowel(man, 'u', 0.3, 0.9),
         test::gap(Segment::Kind::silence, 0.1)});
    const std::vector<TrackFrame> frames = computeTracks(s.floats(), 16000);
    ASSERT_EQ(frames.size(), s.truth.size());
    int edges = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (!s.truth[k].voiced) continue;
        SCOPED_TRACE(testing::Message() << "frame " << k);
        ASSERT_FALSE(std::isnan(frames[k].f0));
        EXPECT_LT(std::abs(cents(frames[k].f0, s.truth[k].f0)), 25.0);
        for (int n = 0; n < kFormants; ++n)
            EXPECT_FALSE(std::isnan(frames[k].formants.hz[n])) << "F" << n + 1;
        if (!s.truth[k - 1].voiced || !s.truth[k + 1].voiced) ++edges;
    }
    EXPECT_EQ(edges, 8);
}

// A run's frames voiced only at its ends take no part in the choice of its ceiling: on every
// fourth frame from the run's first without them (the frames the choice fits at every
// candidate ceiling) the formants are those of the run without them, to the last bit.
TEST(Tracks, AddedEndsOfARunLeaveItsCeilingsChoiceAsItWas) {
    Segment diphthong = test::steadyVowel(test::maleVoice(), 'a', 0.3);
    diphthong.to = test::vowelFormants(test::maleVoice(), 'i');
    const test::Synthesis s = manAt16k({test::gap(Segment::Kind::silence, 0.1), diphthong,
                                        test::gap(Segment::Kind::silence, 0.1)});
    const std::vector<float> samples = s.floats();
    const Sound sound{samples, 16000, peakOf(samples)};
    const FormantAnalyser analyser(16000);
    const FrameRange range{0, static_cast<std::int64_t>(s.truth.size())};
    std::vector<double> f0(s.truth.size(), 0.0);
    const std::size_t first = 14, end = 36;  // inside the vowel
    for (std::size_t k = first - 1; k <= end; ++k)
        f0[k] = s.truth[k].f0;
    std::vector<double> core = f0;
    core[first - 1] = core[end] = 0.0;
    std::vector<char> added(f0.size(), 0);
    added[first - 1] = added[end] = 1;
    const std::vector<FormantValues> alone = analyser.track(sound, range, core, 0.0);
    const std::vector<FormantValues> wide = analyser.track(sound, range, f0, 0.0, 1, added);
    // Frames the choice fitted at every candidate, beyond the running median's reach of the
    // ends (the first has an added frame in its median only in `wide`).
    for (std::size_t k = first + 4; k + 2 < end; k += 4) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        EXPECT_EQ(wide[k].hz, alone[k].hz);
        EXPECT_EQ(wide[k].bandwidth, alone[k].bandwidth);
    }
    EXPECT_FALSE(std::isnan(wide[first - 1].hz[2]));
    EXPECT_FALSE(std::isnan(wide[end].hz[2]));
}

// Vowels between silent and voiceless gaps at 30 dB SNR, a diphthong with vibrato among them, at
// a rate where frame centres fall between samples, and the whole sound's tracks.
struct VowelsBetweenGaps {
    static constexpr std::uint32_t kRate = 11025;
    test::Synthesis s = make();
    std::vector<float> samples = s.floats();
    Sound sound{samples, kRate, peakOf(samples)};
    TrackAnalyser analyser{kRate};
    std::int64_t total = frameCount(static_cast<std::int64_t>(s.samples.size()), kRate);
    std::vector<TrackFrame> whole = analyser.compute(sound, {0, total});

    static test::Synthesis make() {
        test::SynthRecipe recipe;
        recipe.rate = static_cast<int>(kRate);
        recipe.voice = test::femaleVoice();
        Segment diphthong = test::steadyVowel(recipe.voice, 'a', 0.3);
        diphthong.to = test::vowelFormants(recipe.voice, 'i');
        diphthong.vibratoDepth = 0.04;
        recipe.segments = {test::gap(Segment::Kind::silence, 0.1),
                           test::steadyVowel(recipe.voice, 'o', 0.2),
                           test::gap(Segment::Kind::noise, 0.15),
                           diphthong,
                           test::gap(Segment::Kind::silence, 0.12),
                           test::steadyVowel(recipe.voice, 'u', 0.15, 1.3),
                           test::gap(Segment::Kind::silence, 0.1)};
        recipe.snrDb = 30.0;
        return test::synthesize(recipe);
    }
};

// Whether a span's frame k equals the whole sound's, NaN where NaN.
testing::AssertionResult sameFrame(const TrackFrame& p, const TrackFrame& w, std::int64_t k) {
    const auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
    bool equal = p.seconds == w.seconds && same(p.f0, w.f0);
    for (int n = 0; n < kFormants; ++n) {
        equal = equal && same(p.formants.hz[n], w.formants.hz[n]) &&
                same(p.formants.bandwidth[n], w.formants.bandwidth[n]);
    }
    if (equal) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "frame " << k << " differs: F0 " << p.f0 << " vs " << w.f0
                                       << ", F1 " << p.formants.hz[0] << " vs " << w.formants.hz[0];
}

// Vowels between gaps; spans that start and end on frames the whole sound's tracks leave
// unvoiced, however short or long, give exactly the whole sound's values at their frames.
TEST(Tracks, SpanStartingAndEndingUnvoicedEqualsTheWholeSound) {
    const VowelsBetweenGaps g;
    const auto& [sound, analyser, total, whole] = std::tie(g.sound, g.analyser, g.total, g.whole);
    std::vector<std::int64_t> unvoiced;
    for (std::int64_t k = 0; k < total; ++k)
        if (std::isnan(whole[static_cast<std::size_t>(k)].f0)) unvoiced.push_back(k);
    ASSERT_GT(unvoiced.size(), 30u);
    int spans = 0;
    for (std::size_t a = 0; a < unvoiced.size(); a += 5) {
        for (std::size_t b = a + 1; b < unvoiced.size(); b += 9) {
            const FrameRange range{unvoiced[a], unvoiced[b] + 1};
            SCOPED_TRACE(testing::Message() << "frames " << range.first << " .. " << range.end);
            const std::vector<TrackFrame> part = analyser.compute(sound, range);
            ASSERT_EQ(part.size(), static_cast<std::size_t>(range.size()));
            for (std::size_t i = 0; i < part.size(); ++i) {
                const std::int64_t k = range.first + static_cast<std::int64_t>(i);
                ASSERT_TRUE(sameFrame(part[i], whole[static_cast<std::size_t>(k)], k));
            }
            ++spans;
        }
    }
    EXPECT_GE(spans, 20);
}

// What a view asks for: the frames it shows and 0.3 s on each side, clipped to the sound. Where
// that starts and ends on frames the whole sound's tracks leave unvoiced (or at the sound's own
// ends), every frame of it equals the whole sound's; the span covers what the view shows.
TEST(Tracks, ViewSpanWithItsMarginEqualsTheWholeSoundWhereItStartsAndEndsUnvoiced) {
    const VowelsBetweenGaps g;
    const auto& [sound, analyser, total, whole] = std::tie(g.sound, g.analyser, g.total, g.whole);
    const auto unvoiced = [&](std::int64_t k) {
        return std::isnan(whole[static_cast<std::size_t>(k)].f0);
    };
    int equal = 0, atStart = 0, atEnd = 0;
    for (std::int64_t width : {1, 45, 150}) {
        for (std::int64_t first = -20; first < total + 10; ++first) {
            const std::int64_t last = first + width - 1;
            SCOPED_TRACE(testing::Message() << "frames " << first << " .. " << last);
            const TrackSpan span = computeSpan(analyser, sound, first, last);
            const FrameRange expected{std::clamp<std::int64_t>(first - 30, 0, total),
                                      std::clamp<std::int64_t>(last + 31, 0, total)};
            ASSERT_EQ(span.range.first, expected.first);
            ASSERT_EQ(span.range.end, std::max(expected.end, expected.first));
            ASSERT_EQ(span.frames.size(), static_cast<std::size_t>(span.range.size()));
            ASSERT_TRUE(span.covers(first, last, total));
            ASSERT_FALSE(span.covers(first - 31, last, total) && first - 31 >= 0);
            ASSERT_FALSE(span.covers(first, last + 31, total) && last + 31 < total);
            if (span.range.size() == 0) continue;
            const bool startsFree = span.range.first == 0 || unvoiced(span.range.first);
            const bool endsFree = span.range.end == total || unvoiced(span.range.end - 1);
            if (!startsFree || !endsFree) continue;
            for (std::int64_t k = span.range.first; k < span.range.end; ++k) {
                ASSERT_NE(span.frame(k), nullptr);
                ASSERT_TRUE(sameFrame(*span.frame(k), whole[static_cast<std::size_t>(k)], k));
            }
            EXPECT_EQ(span.frame(span.range.first - 1), nullptr);
            EXPECT_EQ(span.frame(span.range.end), nullptr);
            ++equal;
            atStart += span.range.first == 0 && span.range.end < total;
            atEnd += span.range.end == total && span.range.first > 0;
        }
    }
    EXPECT_GE(equal, 40);
    EXPECT_GE(atStart, 3);
    EXPECT_GE(atEnd, 3);
}

// Inside a vowel, a man's run takes F1 from the lowest candidate ceiling (4500 Hz) whatever
// ceiling it chose for F2 and F3 (here a higher one: F2 differs from the lowest ceiling's); a
// woman's takes all three from the ceiling it chose.
// A man's run takes F1 from the lowest candidate ceiling whatever it chose; a woman's run whose
// choice went below 5500 Hz in noise takes F3 from 5500 Hz; her clean run takes all three from
// its choice. Each case's chosen ceiling differs from the fixed one (F2 differs).
TEST(Tracks, FormantsFromOtherCeilingsThanTheChosenOne) {
    struct Case {
        test::Voice voice;
        char vowel;
        double snrDb;
        double ceiling;  // Hz, fixed
        int formant;     // taken from the fixed ceiling, or not
        bool fromFixed;
    };
    const double clean = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{test::maleVoice(), 'a', clean, 4500.0, 0, true},
                          Case{test::femaleVoice(), 'e', clean, 4500.0, 0, false},
                          Case{test::femaleVoice(), 'o', 10.0, 5500.0, 2, true}}) {
        SCOPED_TRACE(c.voice.name);
        Segment glide = test::steadyVowel(c.voice, c.vowel, 0.4);
        glide.f0End = 1.2;
        const test::Synthesis s = betweenSilences(c.voice, glide, c.snrDb);
        const std::vector<TrackFrame> chosen = computeTracks(s.floats(), 16000);
        TrackOptions fixed;
        fixed.ceiling = c.ceiling;
        const std::vector<TrackFrame> atFixed = computeTracks(s.floats(), 16000, fixed);
        int voiced = 0, same = 0, sameF2 = 0;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (!deepIn(s.truth, k, true, 0.03)) continue;
            ++voiced;
            const auto sameAt = [&](int n) {
                return std::abs(chosen[k].formants.hz[n] - atFixed[k].formants.hz[n]) < 1e-6;
            };
            same += sameAt(c.formant);
            sameF2 += sameAt(1);
        }
        EXPECT_GE(voiced, 30);
        EXPECT_LT(sameF2, voiced / 2);
        if (c.fromFixed)
            EXPECT_EQ(same, voiced);
        else
            EXPECT_LT(same, voiced / 2);
    }
}

// Frame k is centred at k x 10 ms; rows for every k whose centre is at or before the last
// sample's time.
TEST(Tracks, FramesEveryTenMillisecondsWithinTheSound) {
    struct Case {
        std::int64_t samples;
        std::uint32_t rate;
        std::int64_t frames;
    } cases[] = {
        {0, 16000, 0},       {1, 16000, 1},       {160, 16000, 1}, {161, 16000, 2},
        {16000, 16000, 100}, {16001, 16000, 101}, {441, 44100, 1}, {442, 44100, 2},
        {112, 11025, 2},     {111, 11025, 1},     {100, 100, 100}, {8000, 8000, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameCount(c.samples, c.rate), c.frames) << c.samples << " at " << c.rate;
    }
    EXPECT_DOUBLE_EQ(frameCentre(3, 11025), 330.75);
    // A sound too short for a window, and silence: every frame, none voiced.
    for (const std::vector<float>& samples :
         {std::vector<float>(5, 0.25f), std::vector<float>(3000, 0.0f)}) {
        const std::vector<TrackFrame> frames = computeTracks(samples, 8000);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(
                                     frameCount(static_cast<std::int64_t>(samples.size()), 8000)));
        for (const TrackFrame& f : frames)
            EXPECT_TRUE(std::isnan(f.f0));
    }
}

// A ceiling given by hand is used (and none beyond the Nyquist frequency): a man's vowel at
// 5000 Hz as at the automatic choice; at 8 kHz a ceiling of 8000 Hz becomes 4000 Hz.
TEST(Tracks, GivenCeilingAtMostTheNyquistFrequency) {
    for (std::uint32_t rate : {16000u, 8000u}) {
        SCOPED_TRACE(rate);
        test::SynthRecipe recipe;
        recipe.rate = static_cast<int>(rate);
        recipe.voice = test::maleVoice();
        recipe.segments = {test::steadyVowel(recipe.voice, 'o', 0.3)};
        const test::Synthesis s = test::synthesize(recipe);
        TrackOptions options;
        options.ceiling = rate == 8000 ? 8000.0 : 5000.0;
        const std::vector<TrackFrame> frames = computeTracks(s.floats(), rate, options);
        const TrackFrame& middle = frames[frames.size() / 2];
        ASSERT_FALSE(std::isnan(middle.f0));
        for (int n = 0; n < 2; ++n) {
            const double truth = s.truth[frames.size() / 2].formants.frequency[n];
            EXPECT_NEAR(middle.formants.hz[n], truth, 0.05 * truth) << "F" << n + 1;
        }
        for (const TrackFrame& f : frames) {
            for (double hz : f.formants.hz) {
                if (!std::isnan(hz)) {
                    EXPECT_LT(hz, 0.5 * rate - 50.0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace vokora::tracks
