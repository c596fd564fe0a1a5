#pragma once

// The overview: the whole input in one strip as wide as the window, drawn from the input's
// overview summary as it is computed, with the span the picture shows marked. A click centres
// the picture there, dragging the mark scrolls it. The window can mark a span and a line of its
// own (a selection, a play cursor), in input seconds.

#include <QWidget>
#include <optional>

#include "view/overview.h"

namespace vokora::app {

class OverviewStrip : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 40;  // pixels, below the form

    explicit OverviewStrip(QWidget* parent);

    // What it shows: an input's summary and view (null: nothing). Both must live until they
    // are replaced here.
    void setInput(const OverviewSummary* summary, const ViewerState* view);
    // The summary's columns [first, last) were computed.
    void columnsReady(int first, int last);
    // Marks of the window's own, in input seconds; nullopt removes them.
    void setSpanMark(std::optional<TimeSpan> span);
    void setLineMark(std::optional<double> seconds);

    // Input time along the strip.
    OverviewAxis axis() const;
    // The picture's visible span along the strip, in pixels (as drawn, it is at least
    // kMinimumMark wide); empty without an input.
    QRectF visibleMark() const;

    static constexpr int kMinimumMark = 5;

  signals:
    // Asks for input time `seconds` at `share` of the visible span (0.5: its middle).
    void viewRequested(double seconds, double share);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The picture of the summary, brought up to date for the strip's size and the view's
    // brightness and contrast.
    void updateImage();
    void drawTimeScale(QPainter& painter) const;
    double secondsAt(double x) const;
    // The visible span along the strip, in pixels, as it is.
    std::pair<double, double> visiblePixels() const;
    // The pixels the line mark covers; empty without one.
    QRect lineStrip() const;

    const OverviewSummary* summary_ = nullptr;
    const ViewerState* view_ = nullptr;
    std::optional<TimeSpan> spanMark_;
    std::optional<double> lineMark_;

    OverviewPicture image_;
    int imageLayout_ = -1;  // the summary's layout the image shows
    double imageGain_ = 0.0, imageOffset_ = 0.0;
    PixelRange stale_;            // pixel columns to draw again
    std::optional<double> grab_;  // while the mouse is held: the share of the span it holds
};

}  // namespace vokora::app
