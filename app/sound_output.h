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
#include <vector>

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
    // Stops and deletes its sinks without a signal; release() should have done so already.
    ~SoundOutput() override;

    // Plays `range` of `source` (which must outlive the playback); `startSeconds` is the input
    // time of its first frame. On a refusal nothing plays and no signal follows.
    Refusal play(FrameSource& source, const FrameRange& range, double startSeconds);
    // Stops at once; ended(stopped) follows while playing. The sink is deleted later, from the
    // event loop.
    void stop();
    // Stops, then deletes every sink now. Deleting a sink runs the event loop (Qt's PulseAudio
    // back end does so in its destructor), so this belongs where pending events still find
    // whole objects: before the owner of what they reach starts coming apart.
    void release();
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
    // Stops `sink` and keeps it for deleteRetired(), which the event loop runs.
    void retire(std::unique_ptr<QAudioSink> sink);
    void deleteRetired();

    std::unique_ptr<QAudioSink> sink_;
    FramesDevice* device_ = nullptr;  // the sink's child
    // Stopped sinks not deleted yet. Not deleteLater(): a sink whose deletion is still pending
    // when it is deleted otherwise (with its parent) is deleted twice, because the event loop
    // run inside its destructor delivers the pending deletion to it.
    std::vector<std::unique_ptr<QAudioSink>> retired_;
    double startSeconds_ = 0.0;
    qint64 durationUs_ = 0;
    qint64 lastProcessedUs_ = -1;
    QElapsedTimer sinceProgress_;  // since the processed time last moved
    QElapsedTimer sinceStart_;
    PlayClock clock_;  // fed the processed time at every tick
    QTimer ticks_;
};

}  // namespace vokora::app
