#pragma once

// The state of one run of the viewer, free of any toolkit: the analysis geometry derived from
// the controls, the buffers that follow from it, the FFT plan, the picture and the stream.
// The main window owns one and calls its operations from its event handlers; the headless
// exporter drives the same operations to render the same picture.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/columns.h"
#include "analysis/fft_plan.h"
#include "audio/stream_reader.h"
#include "view/picture.h"

namespace vokora {

// Positions of the two geometry scroll bars and the paint box size that a layout step reads.
struct LayoutInputs {
    int windowDurationPosition = 0;  // ScrollBar3
    int windowDurationMax = 1000000;
    int tempoPosition = 0;  // ScrollBar4
    int tempoMax = 1000000;
    int paintBoxWidth = 0;
    int paintBoxHeight = 0;
};

class ViewerState {
  public:
    ViewerState();

    // Start-up share of the main window's creation: initial sizes (512 points, 2 columns,
    // the paint box's height), windows, FFT buffers and plan, the white picture, the stream,
    // brightness, contrast and the colour table.
    void initialise(int paintBoxHeight, StreamReader stream, int brightnessPosition,
                    int brightnessMax, int contrastPosition, int contrastMax);

    // Reallocation: asking for the current size changes nothing (buffers, plan, picture and
    // their contents stay). A new picture is white; new spectra are (0, 0).
    void reallocateForWindowLength(int n);
    void reallocateForColumnCount(int count);
    void reallocateForPictureHeight(int height);
    // Frees the per-view sample block and clears blocksReady; harmless when repeated.
    void releaseViewBuffers();

    // The layout step: geometry from the controls and the paint box, reallocation, clamping of
    // the time position, reading of the sample block. `timeBar` receives the time bar's range
    // (availableColumns) and position while the re-entry guard is held. Does nothing while
    // a layout step is already running.
    using TimeBarUpdate = std::function<void(int range, int position)>;
    void recomputeLayout(const LayoutInputs& inputs, const TimeBarUpdate& timeBar);

    // The time position, from the time bar's position in columns. Returns false (and does
    // nothing) during a layout step or while the sample block is released; otherwise sets
    // viewPosition and reads the block; the caller then computes the columns.
    bool moveToColumn(int position);

    void readSampleBlock();
    // Every column's spectrum and levels in the current tone mode, then writePicture.
    void computeColumns();
    // Returns false when `mode` is the current mode (nothing done); otherwise stores it and
    // computes the columns.
    bool setToneMode(int mode);

    void setBrightness(int position, int max);  // recomputes brightnessOffset, writePicture
    void setContrast(int position, int max);    // recomputes contrastGain, writePicture
    void buildColourTable();
    void writePicture();

    std::span<const SpectrumValue> spectrumRow(int column) const;
    std::span<const double> levelRow(int column) const;

    // --- Analysis geometry ---
    int windowLength = 0;  // N, analysis points per column
    int columnCount = 0;   // visible columns = picture width
    int pictureHeight = 0;
    int toneMode = 0;             // 0 normal, 1 fine
    double windowDuration = 0.0;  // seconds
    double upperFrequency = 0.0;  // Hz at the picture's top edge
    double streamRate = 0.0;      // Hz
    double columnStep = 0.0;      // stream samples between columns
    double pointStep = 0.0;       // stream samples between analysis points
    double windowFill = 0.0;      // share of the N points the true window covers
    std::int64_t streamSampleCount = 0;
    int availableColumns = 0;
    int spanSamples = 0;        // stream samples from the first to the last visible column
    double viewPosition = 0.0;  // stream sample of the first visible column

    // --- Display ---
    double contrastGain = 0.0;
    double brightnessOffset = 0.0;
    std::array<std::int32_t, 65536> colourTable{};    // 0x00RRGGBB grey per intensity
    const std::int32_t* colourTableCentre = nullptr;  // indexed by intensities -32768..32767
    Picture picture;

    // --- Buffers ---
    std::vector<float> windowFull, windowLate, windowEarly;
    FftwArray fftInput, fftOutput;
    FftwArray fineInput, fineOutput;  // the fine mode's second transform
    FftPlan fftPlan;
    std::vector<SpectrumValue> columnSpectra;  // columnCount rows of N/2 + 1
    std::vector<double> columnLevels;          // columnCount rows of N/2 + 1
    std::vector<std::int16_t> sampleBlock;     // 2 * marginSamples + spanSamples entries

    // --- Per-run values ---
    int layoutDepth = 0;        // re-entry guard of recomputeLayout
    bool blocksReady = false;   // the sample block exists for the current geometry
    int marginSamples = 10000;  // W: stream samples kept before and after the visible span

    StreamReader streamReadFile;

  private:
    void allocateColumnRows();
};

}  // namespace vokora
