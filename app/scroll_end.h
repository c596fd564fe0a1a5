#pragma once

// Tells when a scroll action on a scroll bar has ended: the thumb released after a drag, a
// click on the bar or its arrows finished (mouse released, however long auto-repeat ran), or
// a single step from the keyboard or the wheel. Nothing is reported while the thumb is
// dragged or the mouse is held on the bar.

#include <QObject>

class QScrollBar;

namespace vokora::app {

class ScrollEndNotifier : public QObject {
    Q_OBJECT
  public:
    explicit ScrollEndNotifier(QScrollBar* bar);

  signals:
    void scrollEnded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QScrollBar* bar_;
    bool mouseHeld_ = false;
};

}  // namespace vokora::app
