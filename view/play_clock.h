#pragma once

// The time being heard, steadied. A sound output reports how much of the sound it has played.
// Qt 6.4's PulseAudio back end takes that from the frames the server has read, less the mean of
// the sink's last ten latency reports (one about every 1.5 s once playing). A sink that plays in
// blocks reports a latency that saws over a block, and when the reports meet the saw at another
// phase the mean lags behind for ten reports: the played time is off by up to a block (20 ms on a
// null sink) for some 15 s. Now and then it is also a whole buffer (200 ms) ahead, or some 50 ms
// behind, until the next timing report, and it stands still while Qt waits for the sound to
// catch up with what it last said. The sound itself runs at the steady clock's pace all along,
// and so does this clock:
// - over the first kSettle of sound it follows the reports (Qt's first are rough: its timing
//   information may be older than the sound, its latency mean still empty);
// - then its offset from the steady clock moves toward each report's by at most kSlew, so that
//   passing errors hardly move it and a sound card's drift against the system clock (parts per
//   million) is followed;
// - a report more than kSnap away is believed only when the reports stay that far for kTrust:
//   the clock then starts anew from them;
// - a played time that stands still for longer than kStall (a stall, an underrun, the end)
//   holds the clock there, and it starts anew from the reports once the sound moves again.

#include <optional>

namespace vokora {

class PlayClock {
  public:
    static constexpr double kSettle = 0.25;  // seconds of sound
    static constexpr double kSlew = 1e-4;    // seconds a second: 100 parts per million
    static constexpr double kSnap = 0.04;    // seconds
    static constexpr double kTrust = 3.0;    // seconds: two of Qt's timing reports
    static constexpr double kStall = 0.25;   // seconds

    // The output has played `played` seconds of sound at `now` seconds of a steady clock (not
    // before the last report). Nothing is taken before the sound has started (played 0).
    void report(double now, double played);
    // The time being heard at `now` (not before the last report), in seconds of sound: 0
    // before the sound has started.
    double at(double now) const;

  private:
    void restart(double now, double offset);

    std::optional<double> offset_;  // the clock less the steady clock
    double movedAt_ = 0.0;          // when the offset last moved
    double lastPlayed_ = 0.0;
    double progressAt_ = 0.0;  // when the played time last moved
    bool held_ = false;        // it has stood still for longer than kStall
    double awaySince_ = -1.0;  // since when the reports are more than kSnap away; -1: they are not
};

}  // namespace vokora
