#include "app/listening.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>

#include "view/geometry.h"

namespace vokora::app {
namespace {

// The input's length as far as the stream covers it, seconds.
double coveredSeconds(const ViewerState& view) {
    return static_cast<double>(view.streamSampleCount()) / kStreamRate;
}

}  // namespace

Listening::Listening(QWidget* picture, ViewOf view, int tickMs, QObject* parent)
    : QObject(parent), view_(std::move(view)), output_(tickMs, this) {
    picture->installEventFilter(this);
    connect(&output_, &SoundOutput::ticked, this, &Listening::playPositionChanged);
    connect(&output_, &SoundOutput::ended, this, &Listening::ended);
}

Listening::~Listening() = default;

void Listening::setInput(const std::string& path) {
    output_.stop();
    streamFrames_.reset();
    inputFrames_.reset();
    path_ = path;
    fallbackSaid_ = false;
    pressed_ = false;
    if (selection_.clear()) emit selectionChanged();
}

std::optional<double> Listening::playPosition() const {
    if (!playing()) return std::nullopt;
    return output_.position();
}

void Listening::playOrStop(bool band) {
    if (playing()) {
        output_.stop();
        return;
    }
    if (const ViewerState* view = view_()) play(*view, band);
}

void Listening::stop() {
    output_.stop();
}

void Listening::releaseOutput() {
    output_.release();
}

void Listening::escape() {
    if (playing()) {
        output_.stop();
    } else if (selection_.clear()) {
        emit selectionChanged();
    }
}

void Listening::selectVisible() {
    const ViewerState* view = view_();
    if (!view) return;
    selection_.setLength(coveredSeconds(*view));
    selection_.select(visibleSpan(*view));
    emit selectionChanged();
}

FrameSource* Listening::inputFrames() {
    if (!inputFrames_) {
        InputFrames::Opened opened = InputFrames::open(path_);
        if (!opened.frames) {
            say(QStringLiteral("Cannot play %1: %2")
                    .arg(QString::fromLocal8Bit(path_),
                         QString::fromStdString(opened.refusal.reason)),
                true);
            return nullptr;
        }
        inputFrames_ = std::move(opened.frames);
    }
    return inputFrames_.get();
}

void Listening::play(const ViewerState& view, bool band) {
    const PlayRequest request = playRequest(selection_, visibleSpan(view));
    follow_ = request.follow;
    const TimeBase& timeBase = view.timeBase();
    if (!band) {
        FrameSource* frames = inputFrames();
        if (!frames) return;
        const FrameRange range = inputFramesOf(request.span, timeBase, frames->frameCount());
        if (range.empty()) {
            say(QStringLiteral("Nothing to play here."), false);
            return;
        }
        const SoundOutput::Refusal refusal = output_.play(
            *frames, range, timeBase.secondsOfFrame(static_cast<std::int64_t>(range.first)));
        if (refusal != SoundOutput::Refusal::formatNotTaken) {
            refused(refusal);
            return;
        }
        // A rate (or a channel count) the output does not take: the same span from the stream.
        if (!fallbackSaid_) {
            fallbackSaid_ = true;
            say(QStringLiteral("The sound output does not take %1 Hz with %2 channel(s): playing "
                               "the analysis stream (48 kHz mono, up to 2.9 kHz) instead.")
                    .arg(frames->sampleRate())
                    .arg(frames->channels()),
                false);
        }
    }
    streamFrames_ = std::make_unique<StreamFrames>(view.stream());
    const FrameRange range = streamSamplesOf(request.span, timeBase, streamFrames_->frameCount());
    if (range.empty()) {
        say(QStringLiteral("Nothing to play here."), false);
        return;
    }
    refused(output_.play(*streamFrames_, range,
                         timeBase.secondsOfStreamSample(static_cast<double>(range.first))));
}

void Listening::refused(SoundOutput::Refusal refusal) {
    switch (refusal) {
        case SoundOutput::Refusal::none:
            emit playPositionChanged();
            break;
        case SoundOutput::Refusal::noOutput:
            say(QStringLiteral("No sound output: no sound server or audio device."), true);
            break;
        case SoundOutput::Refusal::formatNotTaken:
            say(QStringLiteral("The sound output does not take the analysis stream's format."),
                true);
            break;
        case SoundOutput::Refusal::cannotOpen:
            say(QStringLiteral("The sound output cannot be opened (is the sound server running?)."),
                true);
            break;
    }
}

void Listening::ended(SoundOutput::End end) {
    if (end == SoundOutput::End::failed) {
        say(QStringLiteral("The sound output stopped: the sound server went away."), true);
    }
    emit playPositionChanged();
}

void Listening::say(const QString& text, bool toStandardError) {
    emit message(text);
    if (toStandardError && printed_.insert(text).second) {
        std::fprintf(stderr, "vokora: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

bool Listening::eventFilter(QObject* watched, QEvent* event) {
    if (mouse(event)) emit selectionChanged();
    return QObject::eventFilter(watched, event);
}

bool Listening::mouse(QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* m = static_cast<QMouseEvent*>(event);
    const ViewerState* view = view_();
    if (!view || (type != QEvent::MouseMove && m->button() != Qt::LeftButton)) return false;
    const int x = m->position().toPoint().x();
    const double at = secondsAtColumn(*view, x);
    selection_.setLength(coveredSeconds(*view));
    switch (type) {
        case QEvent::MouseButtonPress:
            pressed_ = true;
            dragging_ = false;
            pressX_ = x;
            // Shift extends the selection; otherwise a drag may start here.
            extending_ = (m->modifiers() & Qt::ShiftModifier) && selection_.extendTo(at);
            if (!extending_) selection_.press(at);
            return extending_;
        case QEvent::MouseMove:
            if (!pressed_ || !(m->buttons() & Qt::LeftButton)) return false;
            if (!dragging_ && !extending_ &&
                std::abs(x - pressX_) < QApplication::startDragDistance()) {
                return false;
            }
            dragging_ = true;
            selection_.dragTo(at);
            return true;
        default:  // release
            if (!pressed_) return false;
            pressed_ = false;
            if (dragging_ || extending_) return false;
            selection_.click(at);
            return true;
    }
}

}  // namespace vokora::app
