#include "app/overview_strip.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/overlay_text.h"
#include "view/form_design.h"
#include "view/scale_text.h"
#include "view/viewer_state.h"

namespace vokora::app {
namespace {

constexpr int kTick = 4;                   // time tick length, pixels
constexpr int kTickSpacing = 90;           // pixels between time ticks at least
const QColor kMarkColour(0, 220, 0);       // the visible span: the time bar's lime
const QColor kSpanColour(0, 90, 255, 70);  // the window's span (a selection)
const QColor kLineColour(230, 0, 0);       // the window's line (a play cursor)

}  // namespace

OverviewStrip::OverviewStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("OverviewStrip");
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("обзор всего файла"));
}

void OverviewStrip::setInput(const OverviewSummary* summary, const ViewerState* view) {
    summary_ = summary;
    view_ = view;
    imageLayout_ = -1;
    grab_.reset();
    update();
}

void OverviewStrip::columnsReady(int first, int last) {
    const PixelRange r = overviewPixels(first, last, width());
    stale_ = stale_.first < stale_.last
                 ? PixelRange{std::min(stale_.first, r.first), std::max(stale_.last, r.last)}
                 : r;
    update();
}

void OverviewStrip::setSpanMark(std::optional<TimeSpan> span) {
    spanMark_ = span;
    update();
}

void OverviewStrip::setLineMark(std::optional<double> seconds) {
    // Moved at the display's pace while playing: only the pixels the line leaves and enters.
    const QRect before = lineStrip();
    lineMark_ = seconds;
    const QRect after = lineStrip();
    if (after != before) update(before.united(after));
}

QRect OverviewStrip::lineStrip() const {
    if (!lineMark_ || !summary_ || !view_) return {};
    const auto x = static_cast<int>(std::lround(axis().shareOfSeconds(*lineMark_) * width()));
    return QRect(x - 1, 0, 2, height());
}

OverviewAxis OverviewStrip::axis() const {
    if (!summary_ || !view_) return {};
    return {summary_->totalSamples(), view_->timeBase()};
}

double OverviewStrip::secondsAt(double x) const {
    return axis().secondsAtShare(x / std::max(1, width()));
}

std::pair<double, double> OverviewStrip::visiblePixels() const {
    const OverviewAxis a = axis();
    const TimeSpan span = coveredSpan(*view_);
    return {a.shareOfSeconds(span.from) * width(), a.shareOfSeconds(span.to) * width()};
}

QRectF OverviewStrip::visibleMark() const {
    if (!summary_ || !view_ || view_->columnCount() == 0 || summary_->totalSamples() <= 0) {
        return {};
    }
    auto [left, right] = visiblePixels();
    if (right - left < kMinimumMark) {
        const double middle = (left + right) / 2;
        left = middle - kMinimumMark / 2.0;
        right = middle + kMinimumMark / 2.0;
    }
    return QRectF(left, 0, right - left, height());
}

void OverviewStrip::updateImage() {
    const double gain = view_->contrastGain(), offset = view_->brightnessOffset();
    if (image_.width() != width() || image_.height() != height() ||
        imageLayout_ != summary_->layout()) {
        image_.resize(width(), height());
        imageLayout_ = summary_->layout();
        stale_ = {0, width()};
    }
    if (stale_.first < stale_.last) {
        image_.takeLevels(*summary_, stale_.first, stale_.last);
    }
    // New greys everywhere for a new brightness or contrast, else only where the levels are.
    if (imageGain_ != gain || imageOffset_ != offset) {
        imageGain_ = gain;
        imageOffset_ = offset;
        stale_ = {0, width()};
    }
    if (stale_.first < stale_.last) {
        image_.mapGreys(view_->colourTable(), gain, offset, form::kFaceColour, stale_.first,
                        stale_.last);
    }
    stale_ = {};
}

void OverviewStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!summary_ || !view_ || width() <= 0 || height() <= 0) {
        painter.fillRect(rect(), QColor::fromRgb(form::kFaceColour));
        return;
    }
    updateImage();
    const Picture& picture = image_.picture();
    painter.drawImage(0, 0,
                      QImage(picture.data(), picture.width(), picture.height(), picture.stride(),
                             QImage::Format_BGR888));
    drawTimeScale(painter);
    const OverviewAxis a = axis();
    if (spanMark_) {
        const double left = a.shareOfSeconds(spanMark_->from) * width();
        const double right = a.shareOfSeconds(spanMark_->to) * width();
        painter.fillRect(QRectF(left, 0, std::max(1.0, right - left), height()), kSpanColour);
    }
    const QRectF mark = visibleMark();
    if (!mark.isEmpty()) {
        // Lime inside a black edge: seen on every grey.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(kMarkColour, 2));
        painter.drawRect(mark.adjusted(2, 2, -2, -2));
    }
    if (const QRect line = lineStrip(); !line.isEmpty()) painter.fillRect(line, kLineColour);
}

void OverviewStrip::drawTimeScale(QPainter& painter) const {
    const OverviewAxis a = axis();
    const double start = a.secondsAtShare(0), end = a.secondsAtShare(1);
    if (!(end > start)) return;
    painter.setFont(overlayFont(painter.font()));
    const QFontMetrics metrics = painter.fontMetrics();
    const double step = roundTimeStep(kTickSpacing * (end - start) / width());
    int free = 0;  // the first pixel no label covers yet
    for (double k = std::ceil(start / step); k * step <= end; ++k) {
        const int x = static_cast<int>(std::lround(a.shareOfSeconds(k * step) * width()));
        drawTick(painter, QLine(x, height() - 1, x, height() - 1 - kTick));
        const QString text = QString::fromStdString(formatSeconds(k * step, step));
        const QRect box(QPoint(x + 2, height() - 1 - metrics.height()), labelSize(metrics, text));
        // Left out where it would be cut or cover the one before.
        if (box.left() < free || box.right() >= width()) continue;
        drawLabel(painter, box, text);
        free = box.right() + 1;
    }
}

void OverviewStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !summary_ || !view_) return;
    const double x = event->position().x();
    const QRectF mark = visibleMark();
    // On the mark it is held where it was taken; elsewhere the picture centres there.
    grab_ = 0.5;
    if (mark.contains(event->position())) {
        const auto [left, right] = visiblePixels();
        if (right > left) grab_ = std::clamp((x - left) / (right - left), 0.0, 1.0);
    }
    emit viewRequested(secondsAt(x), *grab_);
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!grab_ || !(event->buttons() & Qt::LeftButton)) return;
    emit viewRequested(secondsAt(event->position().x()), *grab_);
}

void OverviewStrip::mouseReleaseEvent(QMouseEvent*) {
    grab_.reset();
}

}  // namespace vokora::app
