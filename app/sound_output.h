#pragma once

// Plays frames through the desktop's sound output (Qt Multimedia's QAudioSink on the default
// device: PulseAudio, or PipeWire's PulseAudio service) and keeps the time being heard. Nothing
// here waits for a signal: with no device or no server the start fails at once and says so.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "audio/input_frames.h"
#include "view/play_clock.h"
#include "view/time_span.h"

class QAudioSink;

namespace vokora::app {

class FramesDevice;

class SoundOutput : public QObject {
    Q_OBJECT
  public:
    enum class Refusal {
        none,
        noOutput,        // no audio device, or no sound server
        formatNotTaken,  // the output does not take this rate or channel count
        cannotOpen,      // the output refused the stream (a server that went away)
    };
    enum class End { finished, stopped, failed };

    // `tickMs`: how often the time being heard is reported while playing (the display's pace).
    explicit SoundOutput(int tickMs, QObject* parent = nullptr);
    ~SoundOutput() override;  // stops

    // Plays `range` of `source` (which must outlive the playback); `startSeconds` is the input
    // time of its first frame. On a refusal nothing plays and no signal follows.
    Refusal play(FrameSource& source, const FrameRange& range, double startSeconds);
    // Stops at once; ended(stopped) follows while playing.
    void stop();
    bool playing() const { return sink_ != nullptr; }
    // The input time being heard: the start plus the output's processed time (which Qt takes
    // from the frames the server has read less the output's latency), steadied by a PlayClock.
    double position() const;

  signals:
    // At the display's pace while playing, with position().
    void ticked(double seconds);
    // Playback ended: every frame was heard, stop() was called, or the output failed (the
    // server went away).
    void ended(vokora::app::SoundOutput::End end);

  private:
    void tick();
    void sinkStateChanged();
    void finish(End end);

    QAudioSink* sink_ = nullptr;
    FramesDevice* device_ = nullptr;
    double startSeconds_ = 0.0;
    qint64 durationUs_ = 0;
    qint64 lastProcessedUs_ = -1;
    QElapsedTimer sinceProgress_;  // since the processed time last moved
    QElapsedTimer sinceStart_;
    PlayClock clock_;  // fed the processed time at every tick
    QTimer ticks_;
};

}  // namespace vokora::app
