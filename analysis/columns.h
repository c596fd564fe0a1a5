#pragma once

// The levels of every picture column, in the two tone modes. N is the plan's length; each
// column has N/2 + 1 bins. Column m is centred at block coordinate a(m), with a(0) = margin and
// a(m+1) = a(m) + columnStep accumulated in double precision.

#include <cstdint>
#include <span>

#include "analysis/fft_plan.h"

namespace vokora {

// One complex spectrum value as a column stores it, in single precision.
struct SpectrumValue {
    float re = 0.0f;
    float im = 0.0f;
};

struct ColumnGeometry {
    int margin = 0;           // W: block coordinate of the first column's centre
    double columnStep = 0.0;  // stream samples between neighbouring columns
    double pointStep = 0.0;   // stream samples between neighbouring analysis points
    double windowFill = 0.0;  // share of the N points the true window covers
};

// Normal mode: the log power spectrum through the full window. Row m of columnSpectra gets the
// column's spectrum in single precision, row m of columnLevels ln(re^2 + im^2 + 1e-14) - 24.
// The column count is columnSpectra.size() / (N/2 + 1). Does nothing when the sizes disagree
// (windows and arrays of N entries, spectra and levels of the same whole number of rows).
void computeColumns(std::span<const std::int16_t> sampleBlock, const ColumnGeometry& geometry,
                    std::span<const float> windowFull, const FftPlan& fftPlan, FftwArray& fftInput,
                    FftwArray& fftOutput, std::span<SpectrumValue> columnSpectra,
                    std::span<double> columnLevels);

// Fine mode: per bin k, |Xk| e^(i (arg Xk - arg Yk)) - |Yk| from the transforms X and Y of the
// late and the early half-length window (its imaginary part is |Xk| times the sine of the
// phase advance from the early to the late window); the level of bin k is the drop of that
// imaginary part from bin k-1 to bin k, times 0.00007, and 0 in bins 0 and N/2. Same sizes as
// computeColumns, plus the second input and output arrays for the early window's transform.
void computeFineColumns(std::span<const std::int16_t> sampleBlock, const ColumnGeometry& geometry,
                        std::span<const float> windowLate, std::span<const float> windowEarly,
                        const FftPlan& fftPlan, FftwArray& fftInput, FftwArray& fftOutput,
                        FftwArray& fineInput, FftwArray& fineOutput,
                        std::span<SpectrumValue> columnSpectra, std::span<double> columnLevels);

namespace detail {

// One fine element from the single-precision values of bin k of X and Y: every named value
// stored in single precision, each formed in extended precision and rounded once.
SpectrumValue fineElement(float xRe, float xIm, float yRe, float yIm);

// Elements 1 .. half - 1 of a fine column from arrays indexed by bin (0 .. half); the same bits
// as fineElement, by a vectorised route. `scratch` holds half + 1 ints.
void fineElements(const float* xRe, const float* xIm, const float* yRe, const float* yIm, int half,
                  SpectrumValue* spectrum, int* scratch);

}  // namespace detail
}  // namespace vokora
