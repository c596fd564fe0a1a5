#pragma once

// A call made once from the event loop however often it is asked for before it runs: requests
// that pile up behind a long computation (a dragged scroll bar's positions) collapse into one.

#include <QObject>
#include <functional>

namespace vokora::app {

class CoalescedCall : public QObject {
  public:
    CoalescedCall(std::function<void()> call, QObject* parent);

    // Schedules the call with a zero timeout unless it is already scheduled.
    void request();

  private:
    std::function<void()> call_;
    bool pending_ = false;
};

}  // namespace vokora::app
