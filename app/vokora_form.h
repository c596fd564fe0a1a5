#pragma once

// The main window's form: its components at their design places, kept there by the anchors when
// the window is resized, and the window's own design properties.

#include <QWidget>
#include <functional>

#include "app/anchors.h"
#include "app/marked_scroll_bar.h"

class QLabel;
class QProgressBar;
class QScrollBar;
class QToolButton;

namespace vokora::app {

// The picture area: it paints through its owner, told the bounding rectangle of what to repaint.
class PaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit PaintBox(QWidget* parent) : QWidget(parent) {}
    std::function<void(QPainter&, const QRect& exposed)> onPaint;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The components, under their form names.
struct VokoraComponents {
    MarkedScrollBar* ScrollBar1 = nullptr;     // brightness
    MarkedScrollBar* ScrollBar2 = nullptr;     // contrast
    MarkedScrollBar* ScrollBar3 = nullptr;     // window duration
    MarkedScrollBar* ScrollBar4 = nullptr;     // tempo
    QWidget* ScrollBox1 = nullptr;             // time position: holds the horizontal bar below
    MarkedScrollBar* ScrollBox1Bar = nullptr;  // time position in columns
    PaintBox* PaintBox1 = nullptr;             // the picture area
    QToolButton* SpeedButton2 = nullptr;       // Help
    QToolButton* SpeedButton4 = nullptr;       // tone filter: "normal" / "fine"
    QProgressBar* ProgressBar1 = nullptr;      // the conversion's progress, while it runs
    QLabel* Label1 = nullptr;                  // the readout line
};

// Gives `window` the form's caption, font, colour, place and size, and creates its components,
// each placed at its design rectangle in `anchors`.
VokoraComponents buildForm(QWidget& window, AnchorLayout& anchors);
// Puts the window at its design place with a client area of `clientSize`, moved (and shrunk)
// so that it lies on the screen.
void placeWindow(QWidget& window, QSize clientSize);
// The time bar along the bottom of its box, once the anchors have placed the box.
void placeTimeBar(const VokoraComponents& c);

}  // namespace vokora::app
