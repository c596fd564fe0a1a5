#pragma once

// The selection (a translucent band over the picture's full height), the play start and the play
// cursor (thin vertical lines), drawn over the picture and never into it. The cursor repaints
// only the span from the strip it leaves to the one it enters.

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace vokora {
class ViewerState;
}

namespace vokora::app {

class Listening;

class ListeningOverlay {
  public:
    ListeningOverlay(QWidget* box, const Listening& listening) : box_(box), listening_(listening) {}

    void paint(QPainter& painter, const ViewerState& view) const;
    // The play position moved: repaints from the strip the cursor leaves to the one it enters.
    void cursorMoved(const ViewerState* view);

  private:
    // The paint box strip of the cursor at its place now; empty when it is not in view.
    QRect cursorStrip(const ViewerState& view) const;

    // The translucent marks as premultiplied images the box's height: Qt fills a tall strip in a
    // translucent colour through its span path, which hands each repaint (the cursor's, 60 a
    // second) to its thread pool in 64-row tasks, where an image of the same size is blended
    // line by line.
    struct Marks {
        QImage band;       // the box's size
        QImage bandEdge;   // one column
        QImage playStart;  // one column, dashed
    };
    const Marks& marks() const;

    QWidget* box_;
    const Listening& listening_;
    mutable Marks marks_;
    QRect shown_;  // the strip repainted for the cursor last
};

}  // namespace vokora::app
