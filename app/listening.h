#pragma once

// Listening to what the picture shows: the selection made with the mouse on the picture, what
// Space plays (the input's own frames, or with Shift the analysis stream's) and the time being
// heard. The window's overlays and its overview read the selection, the play start and the play
// position from here and follow the two changed signals.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/sound_output.h"
#include "audio/input_frames.h"
#include "view/selection.h"

namespace vokora::app {

class Listening : public QObject {
    Q_OBJECT
  public:
    // The view shown, or null while there is none.
    using ViewOf = std::function<const ViewerState*()>;
    // Takes the mouse on `picture` (press and drag select, Shift+click extends, a click sets
    // the play start); `tickMs` is the display's pace.
    Listening(QWidget* picture, ViewOf view, int tickMs, QObject* parent = nullptr);
    ~Listening() override;

    // A new input at `path`: what plays stops, the selection and the play start go.
    void setInput(const std::string& path);
    // Space (`band` false) and Shift+Space (true): stops what plays, else plays the span
    // playRequest chooses from the input's frames or the analysis stream's.
    void playOrStop(bool band);
    // Stops what plays, at once.
    void stop();
    // Stops and lets the sound output go now: before the window it reports to comes apart (see
    // SoundOutput::release()).
    void releaseOutput();
    // Escape: stops what plays, else clears the selection and the play start.
    void escape();
    // Ctrl+A: the visible span becomes the selection.
    void selectVisible();

    const std::optional<TimeSpan>& selection() const { return selection_.span(); }
    const std::optional<double>& playStart() const { return selection_.playStart(); }
    bool playing() const { return output_.playing(); }
    // The input time being heard, while playing.
    std::optional<double> playPosition() const;
    // Whether the view turns its pages to keep the cursor in sight.
    bool follows() const { return playing() && follow_; }

  signals:
    // The selection or the play start changed.
    void selectionChanged();
    // The play position moved (at the display's pace), or playback started or ended.
    void playPositionChanged();
    // A line for the readout line, shown for a few seconds.
    void message(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FrameSource* inputFrames();
    void play(const ViewerState& view, bool band);
    // Shows `text` in the readout line; with `toStandardError` also on standard error, once.
    void say(const QString& text, bool toStandardError);
    void refused(SoundOutput::Refusal refusal);
    void ended(SoundOutput::End end);
    bool mouse(QEvent* event);

    ViewOf view_;
    Selection selection_;
    bool follow_ = false;

    std::string path_;
    std::unique_ptr<InputFrames> inputFrames_;  // opened at the first play
    std::unique_ptr<StreamFrames> streamFrames_;
    // After the frames it plays, so that it and its sinks go before them.
    SoundOutput output_;
    bool fallbackSaid_ = false;  // the stream was played for a rate the output refused
    std::set<QString> printed_;  // lines already on standard error

    // The press that may start a drag.
    bool pressed_ = false;
    bool dragging_ = false;
    bool extending_ = false;
    int pressX_ = 0;
};

}  // namespace vokora::app
