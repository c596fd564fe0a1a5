#include "app/scroll_end.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace vokora::app {

ScrollEndNotifier::ScrollEndNotifier(QScrollBar* bar) : QObject(bar), bar_(bar) {
    bar->installEventFilter(this);
    connect(bar, &QScrollBar::sliderReleased, this, &ScrollEndNotifier::scrollEnded);
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!mouseHeld_ && !bar_->isSliderDown()) emit scrollEnded();
    });
}

bool ScrollEndNotifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_) {
        if (event->type() == QEvent::MouseButtonPress) {
            mouseHeld_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease && mouseHeld_) {
            mouseHeld_ = false;
            // A thumb drag ends with sliderReleased; a click on the groove or an arrow ends
            // here, once the bar has handled the release and stopped repeating.
            if (!bar_->isSliderDown()) {
                QMetaObject::invokeMethod(this, &ScrollEndNotifier::scrollEnded,
                                          Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vokora::app
