#include "app/anchors.h"

#include <QWidget>

namespace vokora::app {

void AnchorLayout::place(QWidget* widget, QRect designRect, int anchors) {
    widget->setGeometry(designRect);
    entries_.push_back({widget, designRect, anchors});
}

void AnchorLayout::apply(QSize size) const {
    const int dx = size.width() - design_.width();
    const int dy = size.height() - design_.height();
    for (const Entry& e : entries_) {
        QRect r = e.rect;
        if (e.anchors & AnchorRight) {
            if (e.anchors & AnchorLeft) {
                r.setWidth(qMax(0, r.width() + dx));
            } else {
                r.moveLeft(r.left() + dx);
            }
        }
        if (e.anchors & AnchorBottom) {
            if (e.anchors & AnchorTop) {
                r.setHeight(qMax(0, r.height() + dy));
            } else {
                r.moveTop(r.top() + dy);
            }
        }
        e.widget->setGeometry(r);
    }
}

}  // namespace vokora::app
