#include "view/play_clock.h"

#include <algorithm>
#include <cmath>

namespace vokora {

void PlayClock::report(double now, double played) {
    if (played == lastPlayed_) {
        if (now - progressAt_ > kStall) held_ = true;
        return;
    }
    const bool resumed = held_;
    held_ = false;
    lastPlayed_ = played;
    progressAt_ = now;
    const double offset = played - now;
    if (!offset_ || resumed || played < kSettle) {
        restart(now, offset);
        return;
    }
    if (std::abs(offset - *offset_) > kSnap) {
        if (awaySince_ < 0.0) awaySince_ = now;
        if (now - awaySince_ >= kTrust) restart(now, offset);
        return;
    }
    awaySince_ = -1.0;
    const double step = kSlew * (now - movedAt_);
    *offset_ += std::clamp(offset - *offset_, -step, step);
    movedAt_ = now;
}

double PlayClock::at(double now) const {
    if (!offset_) return 0.0;
    // A played time standing still ahead of the clock is Qt waiting for the sound to catch up.
    return held_ ? std::min(now + *offset_, lastPlayed_) : now + *offset_;
}

void PlayClock::restart(double now, double offset) {
    offset_ = offset;
    movedAt_ = now;
    awaySince_ = -1.0;
}

}  // namespace vokora
