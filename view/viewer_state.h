#pragma once

// The state of one run of the viewer, free of any toolkit: the analysis geometry derived from
// the controls, the display settings, the picture, the sample block and the stream, with the
// analysis workspace beside them. The main window owns one and calls its operations from its
// event handlers; the headless exporter drives the same operations to render the same picture.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/workspace.h"
#include "audio/stream_reader.h"
#include "view/colour_map.h"
#include "view/form_design.h"
#include "view/picture.h"

namespace vokora {

// Positions of the two geometry scroll bars and the paint box size that a layout step reads.
struct LayoutInputs {
    int windowDurationPosition = 0;  // ScrollBar3
    int windowDurationMax = form::kGeometryBarMax;
    int tempoPosition = 0;  // ScrollBar4
    int tempoMax = form::kGeometryBarMax;
    int paintBoxWidth = 0;
    int paintBoxHeight = 0;
};

class ViewerState {
  public:
    ViewerState();
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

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
    // Every column's spectrum and levels in the current tone mode, then writePicture. While the
    // stream is still written, only the columns it covers (coveredColumns); the others show the
    // window's face colour. After a time-position change, a column whose frame the previous
    // computation formed from exactly the same points keeps its rows and its picture column
    // (reusedColumns); the rest are computed, shared with a helper thread. The levels and the
    // picture are those of computing every column anew on one thread.
    void computeColumns();
    // How many columns the last computeColumns took over from the previous computation.
    int reusedColumns() const { return reusedColumns_; }

    // The stream now holds `samples` samples, and no more will come when `complete`. Returns true
    // when a layout step is due (before the first one, when the column count would change, and
    // once the stream is complete, so that the final state is the one a finished stream gives);
    // otherwise the available columns follow the stream, the block is read again and the
    // columns the stream newly covers are computed.
    bool setStreamLength(std::int64_t samples, bool complete);
    // The leading columns whose frames lie wholly within the stream's samples: all once the
    // stream is complete.
    int coveredColumns() const { return coveredColumns_; }
    bool streamComplete() const { return streamComplete_; }
    // Returns false when `mode` (0 normal, 1 fine) is the current mode (nothing done);
    // otherwise stores it and computes the columns.
    bool setToneMode(int mode);

    void setBrightness(int position, int max);  // recomputes brightnessOffset, writePicture
    void setContrast(int position, int max);    // recomputes contrastGain, writePicture
    // Rewrites the picture from the stored levels.
    void writePicture();
    // Closes the stream; the block then reads as silence.
    void closeStream();

    // Analysis geometry.
    int windowLength() const { return workspace_.windowLength(); }  // N
    int columnCount() const { return workspace_.columnCount(); }    // = picture width
    int pictureHeight() const { return pictureHeight_; }
    int toneMode() const { return toneMode_; }                 // 0 normal, 1 fine
    double windowDuration() const { return windowDuration_; }  // seconds
    double upperFrequency() const { return upperFrequency_; }  // Hz at the picture's top edge
    double streamRate() const { return streamRate_; }          // Hz
    double columnStep() const { return columnStep_; }          // stream samples between columns
    double pointStep() const { return pointStep_; }    // stream samples between analysis points
    double windowFill() const { return windowFill_; }  // share of the N points the window covers
    std::int64_t streamSampleCount() const { return streamSampleCount_; }
    int availableColumns() const { return availableColumns_; }
    int spanSamples() const { return spanSamples_; }  // from the first to the last visible column
    double viewPosition() const { return viewPosition_; }  // stream sample of the first column
    int marginSamples() const { return marginSamples_; }   // W, kept before and after the span
    bool blocksReady() const { return blocksReady_; }      // the block fits the geometry
    bool layoutRunning() const { return layoutDepth_ != 0; }

    // Display.
    double contrastGain() const { return contrastGain_; }
    double brightnessOffset() const { return brightnessOffset_; }
    const Picture& picture() const { return picture_; }

    const AnalysisWorkspace& workspace() const { return workspace_; }
    std::span<const std::int16_t> sampleBlock() const { return sampleBlock_; }

  private:
    ColumnGeometry columnGeometry() const;
    int columnsCoveredNow() const;
    std::int64_t blockStart() const;  // stream sample of block entry 0
    ToneMode analysisMode() const;
    // Marks columns [0, covered) that keep an earlier column's rows in reused_, and returns how
    // far they move: column m takes the rows of column m + shift.
    int markReusedColumns(int covered, int& shift);
    void moveReusedColumns(int covered, int shift);
    void mapToPicture(std::span<const int> columns);

    // What the workspace's rows and the picture's columns hold: columns [0, columns) of the view
    // whose block starts at stream sample blockStart, in `mode`, each read only from the first
    // `samples` stream samples (all the stream had, when `complete`). Anything else that changes
    // the geometry, the picture or the stream clears `valid`.
    struct Computed {
        bool valid = false;
        std::int64_t blockStart = 0;
        int columns = 0;
        int mode = 0;
        std::int64_t samples = 0;
        bool complete = false;
    };
    Computed computed_;
    int reusedColumns_ = 0;
    std::vector<char> reused_;  // per column of the current computation
    std::vector<int> fresh_;    // the columns it computes
    std::vector<double> centres_;
    HelperThread helper_;

    int pictureHeight_ = 0;
    int toneMode_ = 0;
    double windowDuration_ = 0.0;
    double upperFrequency_ = 0.0;
    double streamRate_ = 0.0;
    double columnStep_ = 0.0;
    double pointStep_ = 0.0;
    double windowFill_ = 0.0;
    std::int64_t streamSampleCount_ = 0;
    int availableColumns_ = 0;
    int spanSamples_ = 0;
    double viewPosition_ = 0.0;

    double contrastGain_ = 0.0;
    double brightnessOffset_ = 0.0;
    ColourTable colourTable_{};  // 0x00RRGGBB grey per intensity
    Picture picture_;

    AnalysisWorkspace workspace_;
    std::vector<std::int16_t> sampleBlock_;  // 2 * marginSamples + spanSamples entries

    int paintBoxWidth_ = 0;  // of the last layout step
    bool streamComplete_ = true;
    int coveredColumns_ = 0;

    int layoutDepth_ = 0;        // re-entry guard of recomputeLayout
    bool blocksReady_ = false;   // the sample block exists for the current geometry
    int marginSamples_ = 10000;  // W before the first layout

    StreamReader streamReadFile_;
};

}  // namespace vokora
