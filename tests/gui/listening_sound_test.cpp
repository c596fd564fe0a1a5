// Listening for real, on a private PulseAudio server whose null sink takes the input's own rate
// and channel count, so that what reaches it is bit-exact: Space plays the input's own frames of
// the visible span or of a selection, Shift+Space the analysis stream's, each equal to what
// `vokora-export span` writes for the same span; the cursor stays over the picture; a server
// that dies while playing stops the cursor and says so; a window closed or destroyed while it
// plays goes cleanly, though the sink's teardown runs the event loop. Each case runs in a process
// of its own (its name on the command line), with a sink made for it.

#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "app/application.h"
#include "audio/input_frames.h"
#include "gui_support.h"
#include "sound_server.h"
#include "test_support.h"
#include "view/selection.h"

using vokora::FrameRange;
using vokora::TimeSpan;
using vokora::test::SoundServer;

namespace {

// The sink each case plays into.
SoundServer::Sink sinkFor(const std::string& testCase) {
    if (testCase.rfind("stereo", 0) == 0) return {44100, 2};
    if (testCase.rfind("band", 0) == 0) return {48000, 1};
    return {8000, 1};
}

SoundServer* server = nullptr;

// `seconds` of 16-bit frames at `rate` with no zero sample, so that the sound stands out of the
// sink's silence from its first frame to its last.
QByteArray toneWav(int rate, int channels, double seconds) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<std::int16_t> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // 64-bit: at 768 kHz the product passes the range of int.
            const auto v = static_cast<int>(1000 + (i * (7919 + 104 * c)) % 20000);
            samples.push_back(static_cast<std::int16_t>(c % 2 ? -v : v));
        }
    }
    const vokora::test::Bytes wav =
        vokora::test::pcmWav({.channels = static_cast<std::uint16_t>(channels),
                              .sampleRate = static_cast<std::uint32_t>(rate)},
                             vokora::test::int16Samples(samples));
    return QByteArray(reinterpret_cast<const char*>(wav.data()),
                      static_cast<qsizetype>(wav.size()));
}

// The frames of `range` of `source`.
std::vector<std::int16_t> framesOf(vokora::FrameSource& source, const FrameRange& range) {
    std::vector<std::int16_t> out(range.count() * static_cast<std::size_t>(source.channels()));
    const std::size_t got = source.read(range.first, out.data(), range.count());
    out.resize(got * static_cast<std::size_t>(source.channels()));
    return out;
}

// The samples of what `vokora-export span` writes for `span` (a canonical 44-byte header, then
// the frames).
std::vector<std::int16_t> exported(const QString& input, const TimeSpan& span, bool band,
                                   const QString& directory) {
    const QString out = directory + "/span.wav";
    QStringList args{"span",
                     input,
                     out,
                     "--from",
                     QString::number(span.from, 'g', 17),
                     "--to",
                     QString::number(span.to, 'g', 17)};
    if (band) args << "--band";
    QProcess run;
    run.start(VOKORA_EXPORT_PATH, args);
    if (!run.waitForFinished(120000) || run.exitCode() != 0) return {};
    const vokora::test::Bytes bytes = vokora::test::readFile(out.toStdString());
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

}  // namespace

class ListeningSoundTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void monoPlaysTheVisibleSpanAsStored();
    void stereoPlaysTheSelectionAsStored();
    void bandPlaysTheStreamsSamples();
    void aServerThatDiesStopsTheCursorAndSaysSo();
    void anotherFileOrClosingStopsTheSoundFirst();
    void aRateTheServerRefusesPlaysTheStreamAndSaysSo();
    void destroyedWhilePlayingWithAViewMoveDue();

  private:
    // Opens a window on `wav`, once the stream is complete, and starts recording the sink; false
    // when that failed (the case has failed and ends there).
    bool open(const QByteArray& wav) {
        openWindow(wav);
        return !QTest::currentTestFailed();
    }
    void openWindow(const QByteArray& wav);
    // The sound that reached the sink once playback has ended.
    std::vector<std::int16_t> heard(std::size_t expected);
    QWidget* box() const { return window_->components().PaintBox1; }

    std::unique_ptr<vokora::test::ScratchCwd> cwd_;
    std::unique_ptr<vokora::test::RecordingHooks> hooks_;
    std::unique_ptr<TVokora> window_;
    std::unique_ptr<vokora::test::SinkRecording> recording_;
    QString input_;
};

void ListeningSoundTest::init() {
    if (!server->ok()) {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
            QSKIP("pulseaudio is not installed (scripts/install-deps.sh installs it)");
        }
        QFAIL(server->error().c_str());
    }
    cwd_ = std::make_unique<vokora::test::ScratchCwd>();
    hooks_ = std::make_unique<vokora::test::RecordingHooks>();
}

void ListeningSoundTest::cleanup() {
    window_.reset();
    recording_.reset();
    hooks_.reset();
    cwd_.reset();
}

void ListeningSoundTest::openWindow(const QByteArray& wav) {
    input_ = cwd_->path() + "/in.wav";
    QFile file(input_);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
    file.close();
    window_ =
        std::make_unique<TVokora>(std::vector<std::string>{input_.toStdString()}, hooks_->hooks());
    QCOMPARE(window_->FormCreate(), vokora::app::StartResult::running);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->converting() && window_->state().streamComplete(),
                             vokora::test::kConversionWaitMs);
    recording_ = std::make_unique<vokora::test::SinkRecording>(*server);
    QVERIFY(recording_->ok());
}

std::vector<std::int16_t> ListeningSoundTest::heard(std::size_t expected) {
    const int channels = server->sink().channels;
    // Playback ends once the output has played every frame; the waits bound a hung run only.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!window_->listening().playing(), 60000); }();
    recording_->waitFor(
        [&](const std::vector<std::int16_t>& s) {
            return vokora::test::soundIn(s, channels).size() >= expected;
        },
        std::chrono::seconds(10));  // the server has played everything: nothing more to feed
    return vokora::test::soundIn(recording_->samples(), channels);
}

void ListeningSoundTest::monoPlaysTheVisibleSpanAsStored() {
    if (!open(toneWav(8000, 1, 3.0))) return;
    window_->components().ScrollBox1Bar->setValue(700);
    QTRY_COMPARE(window_->state().viewPosition(), 700 * 48.0);
    const TimeSpan visible = vokora::visibleSpan(window_->state());
    QTest::keyClick(window_->components().ScrollBar1, Qt::Key_Space);
    QVERIFY(window_->listening().playing());

    auto frames = vokora::InputFrames::open(input_.toStdString()).frames;
    const FrameRange range =
        vokora::inputFramesOf(visible, window_->state().timeBase(), frames->frameCount());
    const std::vector<std::int16_t> expected = framesOf(*frames, range);
    QCOMPARE(heard(expected.size()), expected);
    QCOMPARE(exported(input_, visible, false, cwd_->path()), expected);
}

void ListeningSoundTest::stereoPlaysTheSelectionAsStored() {
    if (!open(toneWav(44100, 2, 2.0))) return;
    const int y = box()->height() / 2;
    QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(300, y));
    QTest::mouseMove(box(), QPoint(200, y));
    QTest::mouseMove(box(), QPoint(120, y));
    QTest::mouseRelease(box(), Qt::LeftButton, {}, QPoint(120, y));
    QVERIFY(window_->listening().selection());
    const TimeSpan selected = *window_->listening().selection();
    QCOMPARE(selected.from, vokora::secondsAtColumn(window_->state(), 120));
    QTest::keyClick(window_->components().SpeedButton4, Qt::Key_Space);

    auto frames = vokora::InputFrames::open(input_.toStdString()).frames;
    const FrameRange range =
        vokora::inputFramesOf(selected, window_->state().timeBase(), frames->frameCount());
    const std::vector<std::int16_t> expected = framesOf(*frames, range);
    QVERIFY(range.count() > 44100 / 10);
    QCOMPARE(heard(expected.size()), expected);
    QCOMPARE(exported(input_, selected, false, cwd_->path()), expected);
}

void ListeningSoundTest::bandPlaysTheStreamsSamples() {
    if (!open(toneWav(16000, 1, 2.0))) return;
    const TimeSpan visible = vokora::visibleSpan(window_->state());
    QTest::keyClick(window_.get(), Qt::Key_Space, Qt::ShiftModifier);
    QVERIFY(window_->listening().playing());

    vokora::StreamFrames stream(window_->state().stream());
    const FrameRange range =
        vokora::streamSamplesOf(visible, window_->state().timeBase(), stream.frameCount());
    const std::vector<std::int16_t> samples = framesOf(stream, range);
    QCOMPARE(samples.size(), range.count());
    // The stream's own silence at either end cannot be told from the sink's.
    const std::vector<std::int16_t> expected = vokora::test::soundIn(samples, 1);
    QVERIFY(expected.size() > samples.size() / 2);
    QCOMPARE(heard(expected.size()), expected);
    QCOMPARE(exported(input_, visible, true, cwd_->path()), samples);
}

void ListeningSoundTest::aServerThatDiesStopsTheCursorAndSaysSo() {
    if (!open(toneWav(8000, 1, 20.0))) return;
    // The slowest tempo: several seconds in view, far longer than the steps below take.
    QScrollBar* tempo = window_->components().ScrollBar4;
    tempo->setFocus();
    QTest::keyClick(tempo, Qt::Key_Home);
    QTRY_VERIFY(vokora::visibleSpan(window_->state()).duration() > 2.5);
    vokora::test::StderrCapture errors;
    QTest::keyClick(window_.get(), Qt::Key_Space);
    // The output is fed from the event loop: the wait runs it.
    QTRY_VERIFY_WITH_TIMEOUT(!vokora::test::soundIn(recording_->samples(), 1).empty(), 30000);
    // The cursor is over the picture, where the picture itself has no such line, and moves on
    // with the sound.
    QTRY_VERIFY(window_->listening().playPosition() &&
                *window_->listening().playPosition() >
                    vokora::visibleSpan(window_->state()).from + 0.1);
    QVERIFY(window_->listening().playing());
    QTRY_VERIFY(vokora::test::shownPicture(*window_) != vokora::test::renderedPicture(*window_));
    server->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->listening().playing(), 20000);
    const QString said = QStringLiteral("The sound output stopped: the sound server went away.");
    QCOMPARE(window_->components().Label1->text(), said);
    QVERIFY(!window_->listening().playPosition());
    QCOMPARE(vokora::test::shownPicture(*window_), vokora::test::renderedPicture(*window_));
    QCOMPARE(QString::fromStdString(errors.text()).count("vokora: " + said), 1);
    // The viewer goes on.
    const double before = window_->state().viewPosition();
    window_->components().ScrollBox1Bar->setValue(100);
    QTRY_VERIFY(window_->state().viewPosition() != before);
}

void ListeningSoundTest::anotherFileOrClosingStopsTheSoundFirst() {
    if (!open(toneWav(8000, 1, 20.0))) return;
    const vokora::app::Listening& listening = window_->listening();
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QVERIFY(listening.playing());
    window_->openInput(vokora::test::examplePath());
    QVERIFY(!listening.playing());
    QTRY_VERIFY_WITH_TIMEOUT(window_->state().streamComplete(), vokora::test::kConversionWaitMs);
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QVERIFY(listening.playing());
    window_->close();
    QVERIFY(!listening.playing());
    // Destroyed at once, before the event loop has run: the stopped sink is still there.
    window_.reset();
}

void ListeningSoundTest::destroyedWhilePlayingWithAViewMoveDue() {
    if (!open(toneWav(8000, 1, 20.0))) return;
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QVERIFY(window_->listening().playing());
    // The columns of the new position are computed from the event loop: still due when the
    // window goes, and run by the sink's teardown, which runs the event loop.
    window_->components().ScrollBox1Bar->setValue(300);
    window_.reset();
}

void ListeningSoundTest::aRateTheServerRefusesPlaysTheStreamAndSaysSo() {
    // PulseAudio takes rates up to 384 kHz. A tenth of a second: converting 768 kHz is slow in a
    // sanitizer build.
    if (!open(toneWav(768000, 1, 0.1))) return;
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QVERIFY(window_->listening().playing());
    const QString said = QStringLiteral(
        "The sound output does not take 768000 Hz with 1 channel(s): playing the analysis stream "
        "(48 kHz mono, up to 2.9 kHz) instead.");
    QCOMPARE(window_->components().Label1->text(), said);
    // What reaches the sink is the stream's (resampled by the server to the sink's rate).
    QTRY_VERIFY_WITH_TIMEOUT(!vokora::test::soundIn(recording_->samples(), 1).empty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->listening().playing(), 60000);
    // Said once.
    window_->components().Label1->clear();
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QVERIFY(window_->listening().playing());
    QCOMPARE(window_->components().Label1->text(), QString());
}

int main(int argc, char** argv) {
    // One sink per process, made for the case named last on the command line.
    SoundServer sound(sinkFor(argc > 1 ? argv[argc - 1] : ""));
    if (sound.ok()) sound.useInThisProcess();
    server = &sound;
    vokora::app::VokoraApplication app(argc, argv);
    ListeningSoundTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "listening_sound_test.moc"
