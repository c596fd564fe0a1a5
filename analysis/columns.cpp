#include "analysis/columns.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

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
    const Framer framer(sampleBlock, geometry.pointStep, geometry.windowFill, windowFull);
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
        // The level comes from the stored single-precision pair; the squares are exact in
        // double, the sum and the logarithm are double. 1e-14 keeps silence finite.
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
    const double* x = fftOutput.data();   // X: transform of the late window's points
    const double* y = fineOutput.data();  // Y: transform of the early window's points
    const Framer framer(sampleBlock, geometry.pointStep, geometry.windowFill, windowLate,
                        windowEarly);
    double centre = geometry.margin;
    for (long long m = 0; m < columns; ++m, centre += geometry.columnStep) {
        framer.frame(centre, late, early);
        fftPlan.execute(fftInput.data(), fftOutput.data());
        fftPlan.execute(fineInput.data(), fineOutput.data());
        SpectrumValue* spectrum = columnSpectra.data() + m * bins;
        double* level = columnLevels.data() + m * bins;
        spectrum[0] = {static_cast<float>(x[0]), 0.0f};
        // Every step in single precision: each operation's result is a float.
        float previousIm = spectrum[0].im;
        for (int k = 1; k < half; ++k) {
            const float xRe = static_cast<float>(x[k]), xIm = static_cast<float>(x[n - k]);
            const float yRe = static_cast<float>(y[k]), yIm = static_cast<float>(y[n - k]);
            const float q = yRe * yRe + yIm * yIm;
            const float a = std::sqrt(q);
            SpectrumValue value{};
            // The only guard against dividing by a vanishing early spectrum.
            if (static_cast<double>(a) > 1e-10) {
                const float dRe = xRe - yRe, dIm = xIm - yIm;
                // z = d / Yk; a z = |Xk| e^(i (arg Xk - arg Yk)) - |Yk|.
                const float zRe = (dRe * yRe + dIm * yIm) / q;
                const float zIm = (yRe * dIm - dRe * yIm) / q;
                value = {a * zRe, a * zIm};
            }
            spectrum[k] = value;
            const float drop = previousIm - value.im;
            level[k] = drop * 0.00007;
            previousIm = value.im;
        }
        spectrum[half] = {static_cast<float>(x[half]), 0.0f};
        // Bins 0 and N/2 have no neighbour pair to form a level from: they are 0, the level of
        // no phase advance (and of silence).
        level[0] = 0.0;
        level[half] = 0.0;
    }
}

}  // namespace vokora
