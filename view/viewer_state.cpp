#include "view/viewer_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/columns.h"
#include "analysis/sample_block.h"
#include "analysis/windows.h"
#include "view/colour_map.h"
#include "view/geometry.h"

namespace vokora {

ViewerState::ViewerState()
    : upperFrequency(kUpperFrequency), colourTableCentre(colourTable.data() + 32768) {}

void ViewerState::initialise(int paintBoxHeight, StreamReader stream, int brightnessPosition,
                             int brightnessMax, int contrastPosition, int contrastMax) {
    windowLength = 512;
    columnCount = 2;
    pictureHeight = paintBoxHeight;
    windowFull.assign(windowLength, 0.0f);
    windowLate.assign(windowLength, 0.0f);
    windowEarly.assign(windowLength, 0.0f);
    buildWindows(windowFull, windowLate, windowEarly);
    fftInput = FftwArray(windowLength);
    fftOutput = FftwArray(windowLength);
    fineInput = FftwArray(windowLength);
    fineOutput = FftwArray(windowLength);
    allocateColumnRows();
    fftPlan = FftPlan(windowLength);
    picture = Picture(columnCount, pictureHeight);
    streamRate = kStreamRate;
    pointStep = static_cast<double>(0.5L * streamRate / upperFrequency);
    windowFill = 1.0;
    streamReadFile = std::move(stream);
    streamSampleCount = streamReadFile.sampleCount();
    viewPosition = 0.0;
    brightnessOffset = brightnessOffsetFor(brightnessPosition, brightnessMax);
    contrastGain = contrastGainFor(contrastPosition, contrastMax);
    buildColourTable();
}

void ViewerState::allocateColumnRows() {
    const std::size_t entries = static_cast<std::size_t>(std::max(columnCount, 0)) *
                                static_cast<std::size_t>(windowLength / 2 + 1);
    // Free before allocating, so two generations never coexist.
    columnSpectra = {};
    columnLevels = {};
    columnSpectra.assign(entries, SpectrumValue{});
    columnLevels.assign(entries, 0.0);
}

void ViewerState::reallocateForWindowLength(int n) {
    if (n == windowLength) return;
    fftPlan = FftPlan();
    windowLength = n;
    windowFull.assign(n, 0.0f);
    windowLate.assign(n, 0.0f);
    windowEarly.assign(n, 0.0f);
    buildWindows(windowFull, windowLate, windowEarly);
    fftInput = FftwArray();
    fftOutput = FftwArray();
    fineInput = FftwArray();
    fineOutput = FftwArray();
    fftInput = FftwArray(n);
    fftOutput = FftwArray(n);
    fineInput = FftwArray(n);
    fineOutput = FftwArray(n);
    allocateColumnRows();
    fftPlan = FftPlan(n);
}

void ViewerState::reallocateForColumnCount(int count) {
    if (count == columnCount) return;
    picture = Picture();
    columnCount = count;
    picture = Picture(columnCount, pictureHeight);
    allocateColumnRows();
}

void ViewerState::reallocateForPictureHeight(int height) {
    if (height == pictureHeight) return;
    picture = Picture();
    pictureHeight = height;
    picture = Picture(columnCount, pictureHeight);
}

void ViewerState::releaseViewBuffers() {
    blocksReady = false;
    sampleBlock = {};
}

void ViewerState::recomputeLayout(const LayoutInputs& inputs, const TimeBarUpdate& timeBar) {
    if (layoutDepth != 0) return;
    ++layoutDepth;
    blocksReady = true;
    // An allocation failure must not leave the guard held or a stale block marked ready.
    struct Guard {
        ViewerState& state;
        bool done = false;
        ~Guard() {
            if (!done) state.releaseViewBuffers();
            --state.layoutDepth;
        }
    } guard{*this};

    windowDuration = windowDurationFor(inputs.windowDurationPosition, inputs.windowDurationMax);
    marginSamples = marginSamplesFor(windowDuration, streamRate);
    columnStep = columnStepFor(inputs.tempoPosition, inputs.tempoMax, streamRate);
    availableColumns = availableColumnsFor(streamSampleCount, columnStep);
    reallocateForColumnCount(std::max(0, std::min(inputs.paintBoxWidth, availableColumns)));
    reallocateForPictureHeight(std::max(0, inputs.paintBoxHeight));
    const WindowShape shape = windowShapeFor(windowDuration, upperFrequency, streamRate);
    reallocateForWindowLength(shape.windowLength);
    windowFill = shape.windowFill;
    pointStep = shape.pointStep;
    spanSamples = spanSamplesFor(columnCount, columnStep);
    sampleBlock = {};
    sampleBlock.assign(static_cast<std::size_t>(2 * marginSamples + spanSamples), 0);
    if (viewPosition + spanSamples > streamSampleCount) {
        viewPosition = static_cast<double>(streamSampleCount - spanSamples);
    }
    if (timeBar) {
        timeBar(availableColumns, static_cast<int>(viewPosition / columnStep));
    }
    readSampleBlock();
    guard.done = true;
}

bool ViewerState::moveToColumn(int position) {
    if (layoutDepth != 0 || !blocksReady) return false;
    viewPosition = static_cast<double>(position * static_cast<long double>(columnStep));
    if (viewPosition + spanSamples > streamSampleCount) {
        viewPosition = static_cast<double>(streamSampleCount - spanSamples);
    }
    readSampleBlock();
    return true;
}

void ViewerState::readSampleBlock() {
    vokora::readSampleBlock(streamReadFile, viewPosition, marginSamples, sampleBlock);
}

void ViewerState::computeColumns() {
    const ColumnGeometry geometry{marginSamples, columnStep, pointStep, windowFill};
    if (toneMode == 1) {
        computeFineColumns(sampleBlock, geometry, windowLate, windowEarly, fftPlan, fftInput,
                           fftOutput, fineInput, fineOutput, columnSpectra, columnLevels);
    } else {
        vokora::computeColumns(sampleBlock, geometry, windowFull, fftPlan, fftInput, fftOutput,
                               columnSpectra, columnLevels);
    }
    writePicture();
}

bool ViewerState::setToneMode(int mode) {
    if (mode == toneMode) return false;
    toneMode = mode;
    computeColumns();
    return true;
}

void ViewerState::setBrightness(int position, int max) {
    brightnessOffset = brightnessOffsetFor(position, max);
    writePicture();
}

void ViewerState::setContrast(int position, int max) {
    contrastGain = contrastGainFor(position, max);
    writePicture();
}

void ViewerState::buildColourTable() {
    vokora::buildColourTable(colourTable);
}

void ViewerState::writePicture() {
    vokora::writePicture(picture, columnLevels,
                         {windowLength, windowFill, contrastGain, brightnessOffset}, colourTable);
}

std::span<const SpectrumValue> ViewerState::spectrumRow(int column) const {
    const std::size_t bins = static_cast<std::size_t>(windowLength / 2 + 1);
    return std::span(columnSpectra).subspan(column * bins, bins);
}

std::span<const double> ViewerState::levelRow(int column) const {
    const std::size_t bins = static_cast<std::size_t>(windowLength / 2 + 1);
    return std::span(columnLevels).subspan(column * bins, bins);
}

}  // namespace vokora
