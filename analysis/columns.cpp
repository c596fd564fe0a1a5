#include "analysis/columns.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "analysis/framing.h"

namespace vokora {
namespace {

// Whether the buffers fit the plan's length; the number of columns, or -1 when they do not.
long long columnsFor(const FftPlan& plan, std::initializer_list<std::size_t> windowSizes,
                     std::initializer_list<const FftwArray*> arrays,
                     std::span<SpectrumValue> spectra, std::span<double> levels) {
    const int n = plan.size();
    if (!plan.valid() || n < 2) return -1;
    for (std::size_t size : windowSizes) {
        if (size != static_cast<std::size_t>(n)) return -1;
    }
    for (const FftwArray* array : arrays) {
        if (array->size() != static_cast<std::size_t>(n)) return -1;
    }
    const auto bins = static_cast<std::size_t>(n / 2 + 1);
    if (spectra.size() != levels.size() || spectra.size() % bins != 0) return -1;
    return static_cast<long long>(spectra.size() / bins);
}

// The largest float not above 1e-10: for a float a, a > kGuard exactly when a > 1e-10 compared
// in double (the next float is above 1e-10). A comparison within single precision vectorises.
constexpr float kGuard = 0x1.b7cdfcp-34f;
static_assert(static_cast<double>(kGuard) <= 1e-10 && static_cast<double>(0x1.b7cdfep-34f) > 1e-10);

// Elements 1 .. N/2 - 1 of a fine column from the two transforms in single precision, xf (late
// window) and yf (early window), in half-complex order. Every step in single precision: each
// operation's result is a float, and each expression is evaluated left to right as written.
void fineElements(const float* __restrict xf, const float* __restrict yf, int n,
                  SpectrumValue* __restrict spectrum) {
    for (int k = 1; k < n / 2; ++k) {
        const float xRe = xf[k], xIm = xf[n - k], yRe = yf[k], yIm = yf[n - k];
        const float q = yRe * yRe + yIm * yIm;
        const float a = std::sqrt(q);
        const float dRe = xRe - yRe, dIm = xIm - yIm;
        // z = d / Yk, so a z = |Xk| e^(i (arg Xk - arg Yk)) - |Yk|. Formed for every bin (a
        // vanishing q only makes it meaningless) and kept where the guard allows it: the only
        // guard against dividing by a vanishing early spectrum. Masks rather than branches, so
        // that the loop vectorises; a cleared value is +0.
        const float zRe = (dRe * yRe + dIm * yIm) / q;
        const float zIm = (yRe * dIm - dRe * yIm) / q;
        const float re = a * zRe, im = a * zIm;
        const std::uint32_t kept = a > kGuard ? ~std::uint32_t{0} : 0;
        spectrum[k].re = std::bit_cast<float>(std::bit_cast<std::uint32_t>(re) & kept);
        spectrum[k].im = std::bit_cast<float>(std::bit_cast<std::uint32_t>(im) & kept);
    }
}

void toSingle(const double* __restrict in, int n, float* __restrict out) {
    for (int j = 0; j < n; ++j) {
        out[j] = static_cast<float>(in[j]);
    }
}

}  // namespace

void computeColumns(std::span<const std::int16_t> sampleBlock, const ColumnGeometry& geometry,
                    std::span<const float> windowFull, const FftPlan& fftPlan, FftwArray& fftInput,
                    FftwArray& fftOutput, std::span<SpectrumValue> columnSpectra,
                    std::span<double> columnLevels) {
    const long long columns = columnsFor(fftPlan, {windowFull.size()}, {&fftInput, &fftOutput},
                                         columnSpectra, columnLevels);
    if (columns < 0) return;
    const int n = fftPlan.size(), half = n / 2;
    const auto bins = static_cast<std::size_t>(half + 1);
    const std::span<double> in(fftInput.data(), fftInput.size());
    const double* out = fftOutput.data();
    Framer framer(sampleBlock, geometry.pointStep, geometry.windowFill, windowFull);
    double centre = geometry.margin;
    for (long long m = 0; m < columns; ++m, centre += geometry.columnStep) {
        framer.frame(centre, in);
        fftPlan.execute(fftInput.data(), fftOutput.data());
        SpectrumValue* spectrum = columnSpectra.data() + m * bins;
        double* level = columnLevels.data() + m * bins;
        // Half-complex order: bins 0 and N/2 have no imaginary part.
        spectrum[0] = {static_cast<float>(out[0]), 0.0f};
        for (int k = 1; k < half; ++k) {
            spectrum[k] = {static_cast<float>(out[k]), static_cast<float>(out[n - k])};
        }
        spectrum[half] = {static_cast<float>(out[half]), 0.0f};
        // The level comes from the stored single-precision pair: the squares are exact in
        // double, (re^2 + im^2) + 1e-14 is summed left to right in double, the logarithm is
        // taken in double. 1e-14 keeps silence finite.
        for (std::size_t k = 0; k < bins; ++k) {
            const double re = spectrum[k].re, im = spectrum[k].im;
            level[k] = std::log(re * re + im * im + 1e-14) - 24;
        }
    }
}

void computeFineColumns(std::span<const std::int16_t> sampleBlock, const ColumnGeometry& geometry,
                        std::span<const float> windowLate, std::span<const float> windowEarly,
                        const FftPlan& fftPlan, FftwArray& fftInput, FftwArray& fftOutput,
                        FftwArray& fineInput, FftwArray& fineOutput,
                        std::span<SpectrumValue> columnSpectra, std::span<double> columnLevels) {
    const long long columns =
        columnsFor(fftPlan, {windowLate.size(), windowEarly.size()},
                   {&fftInput, &fftOutput, &fineInput, &fineOutput}, columnSpectra, columnLevels);
    if (columns < 0) return;
    const int n = fftPlan.size(), half = n / 2;
    const auto bins = static_cast<std::size_t>(half + 1);
    const std::span<double> late(fftInput.data(), fftInput.size());
    const std::span<double> early(fineInput.data(), fineInput.size());
    // X and Y, the transforms of the late and the early window's points, in single precision.
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    Framer framer(sampleBlock, geometry.pointStep, geometry.windowFill, windowLate, windowEarly);
    double centre = geometry.margin;
    for (long long m = 0; m < columns; ++m, centre += geometry.columnStep) {
        framer.frame(centre, late, early);
        fftPlan.execute(fftInput.data(), fftOutput.data());
        fftPlan.execute(fineInput.data(), fineOutput.data());
        toSingle(fftOutput.data(), n, x.data());
        toSingle(fineOutput.data(), n, y.data());
        SpectrumValue* spectrum = columnSpectra.data() + m * bins;
        double* level = columnLevels.data() + m * bins;
        spectrum[0] = {x[0], 0.0f};
        fineElements(x.data(), y.data(), n, spectrum);
        spectrum[half] = {x[half], 0.0f};
        // The level of bin k is the drop of the imaginary part from element k-1 to element k.
        for (int k = 1; k < half; ++k) {
            const float drop = spectrum[k - 1].im - spectrum[k].im;
            level[k] = drop * 0.00007;
        }
        // Bins 0 and N/2 have no neighbour pair to form a level from: they are 0, the level of
        // no phase advance (and of silence).
        level[0] = 0.0;
        level[half] = 0.0;
    }
}

}  // namespace vokora
