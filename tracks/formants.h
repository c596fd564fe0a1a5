#pragma once

// Formants F1 .. F3 and their bandwidths on voiced frames: the frame's harmonics below a
// ceiling, modelled as if resampled at twice the ceiling by a discrete all-pole model of order
// 10 (five resonances, as the usual Burg analysis has below its ceiling; Burg's method on the
// samples pulls a high voice's formants onto its harmonics), whose lowest three resonances
// between 50 Hz and the ceiling less 50 Hz, and no broader than 2000 Hz, are F1 .. F3. The
// ceiling is given, or chosen per run of voiced frames among candidates from 4500 to 8000 Hz:
// the one whose lowest three resonances change least from frame to frame, differ least from
// those of its neighbouring candidates, and are narrow enough to be formants. A ceiling with fewer
// resonances below it than the model has splits or invents formants, one with more merges them;
// either way the tracks jump as the harmonics move under them, the neighbouring ceilings disagree,
// or a resonance models the spectrum's slope instead of a formant. A run of a low voice (a man's)
// takes F1 from the lowest candidate ceiling whichever it chose: under dense harmonics the
// fewest resonances fit F1 best, and in noise the choice may go higher. A run of a higher voice
// takes F3 from 5500 Hz when the choice went lower (it does in noise), where F3 is not pulled
// down into the band below it, and when it went higher, on frames where F3 is clearly narrower
// at 5500 Hz (a high ceiling's model may merge it with a neighbour in noise). A running median of
// five frames then clears the run's tracks of one-frame jumps.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tracks/all_pole.h"
#include "tracks/frame_grid.h"
#include "tracks/harmonics.h"
#include "tracks/sound.h"

namespace vokora::tracks {

inline constexpr int kFormants = 3;

struct FormantValues {
    // Hz; NaN where undefined (an unvoiced frame, or fewer resonances found).
    std::array<double, kFormants> hz;
    std::array<double, kFormants> bandwidth;
};
FormantValues undefinedFormants();

// A ceiling as analysed: the band modelled and the resonances the model has in it. A ceiling
// above the Nyquist frequency is cut to it, with the resonances that the cut band holds at the
// ceiling's density (five per ceiling): 8000 Hz at 8 kHz is 4000 Hz with three.
struct Ceiling {
    double band = 0.0;  // Hz
    int resonances = 5;
};
Ceiling ceilingAt(double ceiling, std::uint32_t rate);

// One frame's fit with the model of `ceiling`, from its resonances between 50 Hz and the band's
// top less 50 Hz.
struct CeilingFit {
    // F1 .. F3: the lowest of them narrow enough to be formants. One broader than 2000 Hz shapes
    // the spectrum's slope (in a woman's /o/ or /u/, between F2 and a weak F3), and would push
    // the formants above it up a slot.
    FormantValues formants;
    // The lowest three, however broad: what the choice of a ceiling weighs.
    FormantValues lowest;
};
// `roots`: the model's roots at the previous frame (see polynomialRoots), replaced by this
// frame's.
CeilingFit fitAtCeiling(const Harmonics& harmonics, const Ceiling& ceiling, Roots& roots);

// Formant n (and its bandwidth) from `other`, a fit at another ceiling, where it is defined and
// stays between its neighbours in `values`: the formants stay in ascending order.
void takeFormant(FormantValues& values, const FormantValues& other, int n);

// The candidate ceilings at `rate`, ascending.
std::vector<Ceiling> candidateCeilings(std::uint32_t rate);

class FormantAnalyser {
  public:
    explicit FormantAnalyser(std::uint32_t rate);

    // Formants of frames `range`, voiced where f0[i] > 0 (frame range.first + i). ceiling in Hz,
    // or 0 to choose one per run of voiced frames; runs spread over `threads`. Thread-safe.
    // added[i] (when given) marks a run's first or last frame as voiced only at its edge (half
    // its window silent): it takes no part in the choice of a ceiling.
    std::vector<FormantValues> track(const Sound& sound, FrameRange range,
                                     std::span<const double> f0, double ceiling, int threads = 1,
                                     std::span<const char> added = {}) const;

    const HarmonicAnalyser& harmonics() const { return harmonics_; }

  private:
    // The run of voiced frames [start, end) into out.
    void trackRun(const Sound& sound, FrameRange range, std::span<const double> f0, double ceiling,
                  std::size_t start, std::size_t end, HarmonicAnalyser::Work& work,
                  std::span<FormantValues> out, std::span<const char> added) const;

    std::uint32_t rate_;
    HarmonicAnalyser harmonics_;
    std::vector<Ceiling> ceilings_;
};

}  // namespace vokora::tracks
