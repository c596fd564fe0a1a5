#include "view/viewer_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/sample_block.h"
#include "view/geometry.h"

namespace vokora {

ViewerState::ViewerState() : upperFrequency_(kUpperFrequency) {}

void ViewerState::initialise(int paintBoxHeight, StreamReader stream, int brightnessPosition,
                             int brightnessMax, int contrastPosition, int contrastMax) {
    pictureHeight_ = paintBoxHeight;
    workspace_.setColumnCount(2);
    workspace_.setWindowLength(512);
    picture_ = Picture(columnCount(), pictureHeight_);
    streamRate_ = kStreamRate;
    pointStep_ = static_cast<double>(0.5L * streamRate_ / upperFrequency_);
    windowFill_ = 1.0;
    streamReadFile_ = std::move(stream);
    streamSampleCount_ = streamReadFile_.sampleCount();
    viewPosition_ = 0.0;
    brightnessOffset_ = brightnessOffsetFor(brightnessPosition, brightnessMax);
    contrastGain_ = contrastGainFor(contrastPosition, contrastMax);
    buildColourTable(colourTable_);
}

void ViewerState::reallocateForWindowLength(int n) {
    workspace_.setWindowLength(n);
}

void ViewerState::reallocateForColumnCount(int count) {
    if (count == columnCount()) return;
    picture_ = Picture();
    workspace_.setColumnCount(count);
    picture_ = Picture(count, pictureHeight_);
}

void ViewerState::reallocateForPictureHeight(int height) {
    if (height == pictureHeight_) return;
    picture_ = Picture();
    pictureHeight_ = height;
    picture_ = Picture(columnCount(), pictureHeight_);
}

void ViewerState::releaseViewBuffers() {
    blocksReady_ = false;
    sampleBlock_ = {};
}

void ViewerState::recomputeLayout(const LayoutInputs& inputs, const TimeBarUpdate& timeBar) {
    if (layoutDepth_ != 0) return;
    ++layoutDepth_;
    blocksReady_ = true;
    // An allocation failure must not leave the guard held or a stale block marked ready.
    struct Guard {
        ViewerState& state;
        bool done = false;
        ~Guard() {
            if (!done) state.releaseViewBuffers();
            --state.layoutDepth_;
        }
    } guard{*this};

    paintBoxWidth_ = inputs.paintBoxWidth;
    windowDuration_ = windowDurationFor(inputs.windowDurationPosition, inputs.windowDurationMax);
    marginSamples_ = marginSamplesFor(windowDuration_, streamRate_);
    columnStep_ = columnStepFor(inputs.tempoPosition, inputs.tempoMax, streamRate_);
    availableColumns_ = availableColumnsFor(streamSampleCount_, columnStep_);
    reallocateForColumnCount(std::max(0, std::min(inputs.paintBoxWidth, availableColumns_)));
    reallocateForPictureHeight(std::max(0, inputs.paintBoxHeight));
    const WindowShape shape = windowShapeFor(windowDuration_, upperFrequency_, streamRate_);
    reallocateForWindowLength(shape.windowLength);
    windowFill_ = shape.windowFill;
    pointStep_ = shape.pointStep;
    spanSamples_ = spanSamplesFor(columnCount(), columnStep_);
    sampleBlock_ = {};
    sampleBlock_.assign(static_cast<std::size_t>(2 * marginSamples_ + spanSamples_), 0);
    if (viewPosition_ + spanSamples_ > streamSampleCount_) {
        viewPosition_ = static_cast<double>(streamSampleCount_ - spanSamples_);
    }
    if (timeBar) {
        timeBar(availableColumns_, static_cast<int>(viewPosition_ / columnStep_));
    }
    readSampleBlock();
    guard.done = true;
}

bool ViewerState::moveToColumn(int position) {
    if (layoutDepth_ != 0 || !blocksReady_) return false;
    viewPosition_ = static_cast<double>(position * static_cast<long double>(columnStep_));
    if (viewPosition_ + spanSamples_ > streamSampleCount_) {
        viewPosition_ = static_cast<double>(streamSampleCount_ - spanSamples_);
    }
    readSampleBlock();
    return true;
}

void ViewerState::readSampleBlock() {
    fillSampleBlock(streamReadFile_, viewPosition_, marginSamples_, sampleBlock_);
}

ColumnGeometry ViewerState::columnGeometry() const {
    return {marginSamples_, columnStep_, pointStep_, windowFill_};
}

int ViewerState::columnsCoveredNow() const {
    if (streamComplete_) return columnCount();
    // Block coordinate of the first sample not yet in the stream.
    const double end = static_cast<double>(
        streamSampleCount_ - (static_cast<std::int64_t>(viewPosition_) - marginSamples_));
    return columnsBefore(columnGeometry(), windowLength(), columnCount(), end);
}

void ViewerState::computeColumns() {
    coveredColumns_ = columnsCoveredNow();
    workspace_.compute(sampleBlock_, columnGeometry(),
                       toneMode_ == 1 ? ToneMode::fine : ToneMode::normal, 0, coveredColumns_);
    writePicture();
}

bool ViewerState::setStreamLength(std::int64_t samples, bool complete) {
    streamReadFile_.setAvailable(samples);
    streamSampleCount_ = samples;
    streamComplete_ = complete;
    const int available = availableColumnsFor(streamSampleCount_, columnStep_);
    if (!blocksReady_ || complete ||
        std::max(0, std::min(paintBoxWidth_, available)) != columnCount()) {
        return true;
    }
    availableColumns_ = available;
    readSampleBlock();
    const int covered = columnsCoveredNow();
    if (covered > coveredColumns_) {
        workspace_.compute(sampleBlock_, columnGeometry(),
                           toneMode_ == 1 ? ToneMode::fine : ToneMode::normal, coveredColumns_,
                           covered);
        mapLevelsToPicture(picture_, workspace_.levels(),
                           {windowLength(), windowFill_, contrastGain_, brightnessOffset_},
                           colourTable_, coveredColumns_, covered);
        coveredColumns_ = covered;
    }
    return false;
}

bool ViewerState::setToneMode(int mode) {
    if (mode == toneMode_) return false;
    toneMode_ = mode;
    computeColumns();
    return true;
}

void ViewerState::setBrightness(int position, int max) {
    brightnessOffset_ = brightnessOffsetFor(position, max);
    writePicture();
}

void ViewerState::setContrast(int position, int max) {
    contrastGain_ = contrastGainFor(position, max);
    writePicture();
}

void ViewerState::writePicture() {
    const int covered = streamComplete_ ? columnCount() : coveredColumns_;
    mapLevelsToPicture(picture_, workspace_.levels(),
                       {windowLength(), windowFill_, contrastGain_, brightnessOffset_},
                       colourTable_, 0, covered);
    // Columns the stream does not cover yet show no picture.
    picture_.fill(covered, 0, columnCount() - covered, pictureHeight_, form::kFaceColour);
}

void ViewerState::closeStream() {
    streamReadFile_.close();
}

}  // namespace vokora
