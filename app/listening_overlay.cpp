#include "app/listening_overlay.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

#include "app/listening.h"
#include "view/readout.h"

namespace vokora::app {
namespace {

const QColor kBand(60, 120, 255, 70);
const QColor kBandEdge(60, 120, 255, 200);
const QColor kCursor(230, 20, 40);
const QColor kPlayStart(230, 20, 40, 160);

// The paint box x of `seconds`, or -1 when it lies beside the picture.
int columnOf(const ViewerState& view, double seconds) {
    const double x = std::round(columnAtSeconds(view, seconds));
    return x >= 0 && x < view.columnCount() ? static_cast<int>(x) : -1;
}

}  // namespace

void ListeningOverlay::paint(QPainter& painter, const ViewerState& view) const {
    const int height = box_->height();
    const int columns = view.columnCount();
    if (const auto& span = listening_.selection(); span && columns > 0) {
        const double left = std::max(0.0, std::round(columnAtSeconds(view, span->from)));
        const double right = std::min(columns - 1.0, std::round(columnAtSeconds(view, span->to)));
        if (left <= right) {
            const QRect band(static_cast<int>(left), 0, static_cast<int>(right - left) + 1, height);
            painter.drawImage(band.topLeft(), marks().band, QRect(QPoint(), band.size()));
            painter.drawImage(band.topLeft(), marks().bandEdge);
            painter.drawImage(band.topRight(), marks().bandEdge);
        }
    } else if (const auto& start = listening_.playStart()) {
        if (const int x = columnOf(view, *start); x >= 0) {
            painter.drawImage(QPoint(x, 0), marks().playStart);
        }
    }
    if (const auto at = listening_.playPosition()) {
        if (const int x = columnOf(view, *at); x >= 0) painter.fillRect(x, 0, 1, height, kCursor);
    }
}

const ListeningOverlay::Marks& ListeningOverlay::marks() const {
    // At least a pixel each way: an empty image cannot be painted on.
    const int height = std::max(box_->height(), 1), width = std::max(box_->width(), 1);
    if (marks_.band.size() == QSize(width, height)) return marks_;
    const auto filled = [](int w, int h, const QColor& colour) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    };
    marks_.band = filled(width, height, kBand);
    marks_.bandEdge = filled(1, height, kBandEdge);
    marks_.playStart = filled(1, height, Qt::transparent);
    QPainter dashes(&marks_.playStart);
    dashes.setPen(QPen(kPlayStart, 1, Qt::DashLine));
    dashes.drawLine(0, 0, 0, height - 1);
    return marks_;
}

QRect ListeningOverlay::cursorStrip(const ViewerState& view) const {
    const auto at = listening_.playPosition();
    const int x = at ? columnOf(view, *at) : -1;
    return x >= 0 ? QRect(x - 1, 0, 3, box_->height()) : QRect();
}

void ListeningOverlay::cursorMoved(const ViewerState* view) {
    const QRect strip = view ? cursorStrip(*view) : QRect();
    if (strip == shown_) return;
    // One rectangle over both strips: Qt paints under a clip of two rectangles through its span
    // path (and its thread pool), under one rectangle line by line.
    box_->update(shown_.united(strip));
    shown_ = strip;
}

}  // namespace vokora::app
