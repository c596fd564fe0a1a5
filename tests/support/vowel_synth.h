#pragma once

// Synthetic vowels with a known truth, for the pitch and formant tests and the benchmark's
// ground-truth set: a glottal flow pulse train (Rosenberg's shape) with a known F0 contour,
// through cascaded second-order resonators with known formants and bandwidths (more above F3,
// so that the spectrum falls as a voice's does), a first difference for the radiation at the
// lips, white noise added at a chosen SNR. Made at four times the output rate and decimated,
// so that nothing folds. Deterministic.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vokora::test {

// F1 .. F3 and their bandwidths, Hz.
struct Formants {
    std::array<double, 3> frequency{};
    std::array<double, 3> bandwidth{};
};

// What stays fixed for one speaker: the resonances above F3 and how wide the formants are.
struct Voice {
    std::string name;
    double baseF0 = 120.0;        // Hz, the contours are relative to it
    double spacing = 1000.0;      // Hz between the resonances above F3: F4 = 3.5 spacing, ...
    double bandwidthScale = 1.0;  // the vowels' bandwidths times this
    double openQuotient = 0.6;    // of the glottal pulse
};

struct Segment {
    enum class Kind { vowel, silence, noise };
    Kind kind = Kind::vowel;
    double seconds = 0.4;
    // Vowels: F0 from f0Start to f0End (times the voice's base) along the segment, with a
    // vibrato of vibratoDepth (relative) at vibratoRate Hz on top.
    double f0Start = 1.0, f0End = 1.0;
    double vibratoDepth = 0.0, vibratoRate = 5.5;
    // Formants from `from` to `to`: held for the first and last fifth, a smooth glide between.
    Formants from, to;
};

struct SynthRecipe {
    int rate = 16000;
    Voice voice;
    std::vector<Segment> segments;
    // Noise power relative to the vowels' mean power, dB; infinity: clean.
    double snrDb = std::numeric_limits<double>::infinity();
    std::uint64_t seed = 1;
    double peak = 0.5;  // the clean signal's largest magnitude
};

// The truth of one 10 ms frame, centred at index x 10 ms.
struct TruthFrame {
    double seconds = 0.0;
    bool voiced = false;
    double f0 = 0.0;  // Hz, voiced frames only
    Formants formants;
};

struct Synthesis {
    std::vector<double> samples;  // at recipe.rate, full scale 1.0
    std::vector<TruthFrame> truth;
    // The samples as the tracks take them (floats, as read from a file).
    std::vector<float> floats() const { return {samples.begin(), samples.end()}; }
};

Synthesis synthesize(const SynthRecipe& recipe);

// Built-in voices and vowels: men, women and children (Hillenbrand et al. 1995 averages) for
// the five cardinal vowels i e a o u.
Voice maleVoice();
Voice femaleVoice();
Voice childVoice();
// `vowel` is one of "i", "e", "a", "o", "u"; bandwidths grow with frequency and the voice's
// scale.
Formants vowelFormants(const Voice& voice, char vowel);

// A steady vowel segment at the voice's base F0 times `f0`.
Segment steadyVowel(const Voice& voice, char vowel, double seconds, double f0 = 1.0);
Segment gap(Segment::Kind kind, double seconds);

}  // namespace vokora::test
