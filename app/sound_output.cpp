#include "app/sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>
#include <vector>

namespace vokora::app {
namespace {

// A processed time this close to the end counts as the end (Qt reports whole microseconds).
constexpr qint64 kEndToleranceUs = 2000;
// A processed time that has not moved for this long after the last frame was handed over is
// taken as the end (the output's last report may fall short of the duration).
constexpr qint64 kStallMs = 1000;

QAudioFormat formatFor(std::uint32_t rate, int channels) {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(rate));
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

// The frames of a range as the bytes the sink pulls: native 16-bit samples, interleaved.
class FramesDevice final : public QIODevice {
  public:
    FramesDevice(FrameSource& source, const FrameRange& range, QObject* parent)
        : QIODevice(parent),
          source_(source),
          range_(range),
          frameBytes_(static_cast<qint64>(sizeof(std::int16_t)) * source.channels()) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(range_.count()) * frameBytes_; }
    // All frames handed over, or the source could not give more.
    bool exhausted() const { return short_ || pos() >= size(); }
    // The frames handed over so far.
    qint64 framesDelivered() const { return pos() / frameBytes_; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const auto first = static_cast<std::uint64_t>(pos() / frameBytes_);
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(maxSize / frameBytes_),
                                    range_.count() - std::min(first, range_.count())));
        if (want == 0 || short_) return 0;
        samples_.resize(want * static_cast<std::size_t>(source_.channels()));
        const std::size_t got = source_.read(range_.first + first, samples_.data(), want);
        if (got < want) short_ = true;
        const qint64 bytes = static_cast<qint64>(got) * frameBytes_;
        std::memcpy(data, samples_.data(), static_cast<std::size_t>(bytes));
        return bytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    FrameSource& source_;
    const FrameRange range_;
    const qint64 frameBytes_;
    std::vector<std::int16_t> samples_;
    bool short_ = false;
};

SoundOutput::SoundOutput(int tickMs, QObject* parent) : QObject(parent) {
    ticks_.setTimerType(Qt::PreciseTimer);
    ticks_.setInterval(std::max(1, tickMs));
    connect(&ticks_, &QTimer::timeout, this, &SoundOutput::tick);
}

SoundOutput::~SoundOutput() {
    ticks_.stop();
    if (sink_) retire(std::move(sink_));
    deleteRetired();
}

SoundOutput::Refusal SoundOutput::play(FrameSource& source, const FrameRange& range,
                                       double startSeconds) {
    stop();
    const QAudioFormat format = formatFor(source.sampleRate(), source.channels());
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return Refusal::noOutput;
    if (!device.isFormatSupported(format)) return Refusal::formatNotTaken;
    auto sink = std::make_unique<QAudioSink>(device, format);
    auto* frames = new FramesDevice(source, range, sink.get());
    frames->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    sink->start(frames);
    // Without a server the sink stays stopped with an error and signals nothing.
    if (sink->state() == QAudio::StoppedState || sink->error() != QAudio::NoError) {
        retire(std::move(sink));
        return Refusal::cannotOpen;
    }
    connect(sink.get(), &QAudioSink::stateChanged, this, &SoundOutput::sinkStateChanged);
    sink_ = std::move(sink);
    device_ = frames;
    startSeconds_ = startSeconds;
    durationUs_ = static_cast<qint64>(range.count()) * 1000000 / source.sampleRate();
    lastProcessedUs_ = -1;
    sinceProgress_.start();
    sinceStart_.start();
    clock_ = PlayClock();
    ticks_.start();
    return Refusal::none;
}

void SoundOutput::stop() {
    if (sink_) finish(End::stopped);
}

void SoundOutput::release() {
    stop();
    deleteRetired();
}

double SoundOutput::position() const {
    if (!sink_) return startSeconds_;
    const double played = clock_.at(static_cast<double>(sinceStart_.nsecsElapsed()) / 1e9);
    return startSeconds_ + std::min(played, static_cast<double>(durationUs_) / 1e6);
}

void SoundOutput::tick() {
    if (!sink_) return;
    if (sink_->state() == QAudio::StoppedState) {
        finish(End::failed);
        return;
    }
    const qint64 processed = sink_->processedUSecs();
    clock_.report(static_cast<double>(sinceStart_.nsecsElapsed()) / 1e9,
                  static_cast<double>(std::min(processed, durationUs_)) / 1e6);
    if (processed != lastProcessedUs_) {
        lastProcessedUs_ = processed;
        sinceProgress_.start();
    }
    emit ticked(position());
    if (!sink_ || !device_->exhausted()) return;
    const qint64 deliveredUs = device_->framesDelivered() * 1000000 / sink_->format().sampleRate();
    if (processed >= deliveredUs - kEndToleranceUs || sinceProgress_.elapsed() > kStallMs) {
        finish(End::finished);
    }
}

void SoundOutput::sinkStateChanged() {
    // Running dry (idle) is normal at the end and after a stall; stopped with an error means
    // the output went away.
    if (sink_ && sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        finish(End::failed);
    }
}

void SoundOutput::finish(End end) {
    ticks_.stop();
    device_ = nullptr;
    retire(std::move(sink_));
    emit ended(end);
}

void SoundOutput::retire(std::unique_ptr<QAudioSink> sink) {
    sink->disconnect(this);
    // Stopped before it is deleted: a sink deleted while it plays can leave a feed queued that
    // Qt 6.4's PulseAudio back end runs on a closed stream, which aborts in libpulse.
    sink->stop();
    // Not deleted here: this may run inside the sink's own signal, and the deletion runs the
    // event loop.
    retired_.push_back(std::move(sink));
    QMetaObject::invokeMethod(this, &SoundOutput::deleteRetired, Qt::QueuedConnection);
}

void SoundOutput::deleteRetired() {
    // Taken out first: deleting one runs the event loop, which may come back here.
    std::vector<std::unique_ptr<QAudioSink>> retired;
    retired.swap(retired_);
    retired.clear();
}

}  // namespace vokora::app
