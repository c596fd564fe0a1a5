#include "app/coalesced_call.h"

#include <QTimer>
#include <utility>

namespace vokora::app {

CoalescedCall::CoalescedCall(std::function<void()> call, QObject* parent)
    : QObject(parent), call_(std::move(call)) {}

void CoalescedCall::request() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first: a request made during the call schedules another.
        pending_ = false;
        call_();
    });
}

}  // namespace vokora::app
