#include "analysis/workspace.h"

#include <algorithm>

#include "analysis/windows.h"

namespace vokora {

void AnalysisWorkspace::setWindowLength(int n) {
    if (n == n_) return;
    // Everything of the old length goes before the new is obtained, so two generations never
    // coexist.
    plan_ = FftPlan();
    scratch_ = ColumnScratch();
    n_ = n;
    windowFull_.assign(n, 0.0f);
    windowLate_.assign(n, 0.0f);
    windowEarly_.assign(n, 0.0f);
    buildWindows(windowFull_, windowLate_, windowEarly_);
    scratch_ = ColumnScratch(n);
    allocateRows();
    plan_ = FftPlan(n);
}

void AnalysisWorkspace::setColumnCount(int count) {
    if (count == columns_) return;
    columns_ = count;
    allocateRows();
}

void AnalysisWorkspace::allocateRows() {
    const std::size_t entries =
        static_cast<std::size_t>(std::max(columns_, 0)) * static_cast<std::size_t>(bins());
    spectra_ = {};
    levels_ = {};
    spectra_.assign(entries, SpectrumValue{});
    levels_.assign(entries, 0.0);
}

void AnalysisWorkspace::compute(std::span<const std::int16_t> block, const ColumnGeometry& geometry,
                                ToneMode mode, int first, int last) {
    if (!plan_.valid()) return;
    computeColumnRange(block, geometry, mode, windows(), plan_, scratch_, std::max(first, 0),
                       std::min(last, columns_), spectra_.data(), levels_.data());
}

std::span<const double> AnalysisWorkspace::levelRow(int column) const {
    const auto b = static_cast<std::size_t>(bins());
    return std::span(levels_).subspan(column * b, b);
}

}  // namespace vokora
