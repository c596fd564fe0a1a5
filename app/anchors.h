#pragma once

// Keeps child widgets at their design places when the window is resized: an edge anchored to
// the window keeps its distance to the window's matching edge; a widget anchored to both
// opposite edges stretches.

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace vokora::app {

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

class AnchorLayout {
  public:
    explicit AnchorLayout(QSize designClientSize) : design_(designClientSize) {}

    // Places `widget` at its design rectangle and remembers it with its anchors.
    void place(QWidget* widget, QRect designRect, int anchors);
    // Re-places every remembered widget for a client area of `size`.
    void apply(QSize size) const;

  private:
    struct Entry {
        QWidget* widget;
        QRect rect;
        int anchors;
    };
    QSize design_;
    std::vector<Entry> entries_;
};

}  // namespace vokora::app
