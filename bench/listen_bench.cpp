// vokora-listen-bench: listening measured for real, for bench/listening.sh. The viewer's window
// (at its default size and tempo) plays into a private PulseAudio server whose null sink takes
// the input's own rate (48 kHz mono, 16-bit, no rewinds: what reaches it is bit-exact), and
// parec records the sink's monitor with the steady-clock time of each block's arrival.
//
// The input: 64 s at 48 kHz mono, a quiet bed (every sample 100, so that any span stands out of
// the sink's silence from its first frame) with a click every 100 ms (one sample, frame
// 4800 k + 2400, whose value 1000 + 40 k names it).
//
// The capture's clock: the null sink renders a block (20 ms, as parec's latency asks) once it has
// played the one before, plays it from then on, and its monitor hands the whole block to parec
// at once. So captured sample n was played at its block's render time plus its place in the
// block: c + (n + B) / rate, B the block (the usual size of what parec delivers) and c the lower
// envelope of (arrival - samples captured with that block / rate) over the blocks around n,
// which leaves out parec's own delays and their jitter.
//
//   key      Space pressed (QTest's key click, timestamped just before it) to the first
//            non-silent sample at the sink, over N presses of the visible span: median, worst,
//            and the first press (the output's first connection) on its own. Goal: at most
//            50 ms.
//   cursor   a selection of S seconds (60 by default) played: at each click heard, the cursor's
//            time (Listening::playPosition at each tick, as the overlay draws it, interpolated
//            between ticks) less the click's input time. The band (max - min) and the slope of
//            a least-squares line over the span. Goal: a band of at most 10 ms.
//   cpu      the process's user + system time over C seconds: idle (the finished view, nothing
//            playing), while a long selection plays (the view turns a page whenever the cursor
//            leaves it), and while the visible span plays over and over (the cursor alone).
//            Goal: playing at most 5 % of one core beyond idle. The recorder is stopped first.
// Exit code 1 when a measurement cannot be made (no server, no sound captured, a click missing);
// goals are reported as met or MISSED.
//
//   build/bench/vokora-listen-bench [--presses N] [--seconds S] [--cpu-seconds C]
//                                   [--parts key,cursor,cpu] [--trace FILE]
// --trace writes the cursor's figures for a closer look: "click T D" for each click heard (T
// seconds after the key press, the cursor less the click by D ms) and "tick T S" for each tick
// (the cursor at S seconds of input).
// Runs on any Qt platform; bench/listening.sh runs it in a private Xvfb.

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/vokora.h"
#include "sound_server.h"
#include "test_support.h"
#include "view/selection.h"

namespace {

using vokora::test::SinkRecording;
using vokora::test::SoundServer;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr double kInputSeconds = 64.0;
constexpr std::int16_t kBed = 100;
constexpr int kClickEvery = 4800;  // frames: 100 ms
constexpr int kClickPhase = 2400;
constexpr int kClickBase = 1000;
constexpr int kClickStep = 40;
constexpr int kClickThreshold = 600;  // between the bed and the quietest click
constexpr double kKeyGoalMs = 50.0;
constexpr double kBandGoalMs = 10.0;
constexpr double kCpuGoalPercent = 5.0;
// Arrivals this far on each side of a sample set its envelope.
constexpr double kEnvelopeSeconds = 1.0;

double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}
double now() {
    return seconds(Clock::now());
}

// A measurement that cannot be made; caught in main, so that the server and the scratch
// directory go with the stack.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) {
    throw Failure(message);
}

// Runs the event loop as the viewer's own does (QTest::qWait would sleep between its passes,
// holding back the sound output's timers) for `ms`, calling `check` every `everyMs` meanwhile;
// it ends early when `check` returns true.
bool runEventLoop(int ms, int everyMs = 0, const std::function<bool()>& check = {}) {
    QEventLoop loop;
    QTimer limit, poll;
    bool done = false;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (check()) {
            done = true;
            loop.quit();
        }
    });
    limit.start(ms);
    if (check) {
        if (check()) return true;
        poll.start(everyMs);
    }
    loop.exec();
    return done;
}

// Runs the event loop until `done` holds, at most `limitMs`.
bool waitUntil(const std::function<bool()>& done, int limitMs) {
    return runEventLoop(limitMs, 5, done);
}

void pause(int ms) {
    runEventLoop(ms);
}

std::vector<std::int16_t> inputSamples() {
    const int frames = static_cast<int>(kInputSeconds * kRate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames), kBed);
    for (int k = 0; kClickEvery * k + kClickPhase < frames; ++k) {
        samples[static_cast<std::size_t>(kClickEvery * k + kClickPhase)] =
            static_cast<std::int16_t>(kClickBase + kClickStep * k);
    }
    return samples;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The capture's clock (see the top of the file).
class CaptureClock {
  public:
    explicit CaptureClock(std::vector<SinkRecording::Arrival> arrivals)
        : arrivals_(std::move(arrivals)) {
        std::vector<double> sizes;
        for (std::size_t i = 1; i < arrivals_.size(); ++i)
            sizes.push_back(static_cast<double>(arrivals_[i].samples - arrivals_[i - 1].samples));
        block_ = sizes.empty() ? 0.0 : median(sizes);
    }

    // The sink's block, samples: the monitor hands over each block the sink renders at once.
    double block() const { return block_; }
    // The samples captured by time `t`.
    std::size_t capturedBy(double t) const {
        std::size_t n = 0;
        for (const auto& a : arrivals_) {
            if (seconds(a.at) > t) break;
            n = a.samples;
        }
        return n;
    }
    // When sample `n` was played at the sink.
    std::optional<double> timeOf(std::size_t n) const {
        const double rough = arrivalOf(n);
        std::optional<double> c;
        for (const auto& a : arrivals_) {
            const double t = seconds(a.at);
            if (std::abs(t - rough) > kEnvelopeSeconds) continue;
            const double offset = t - static_cast<double>(a.samples) / kRate;
            c = c ? std::min(*c, offset) : offset;
        }
        if (!c) return std::nullopt;
        return *c + (static_cast<double>(n) + block_) / kRate;
    }
    // The arrival of the block that brought sample `n`.
    double arrivalOf(std::size_t n) const {
        for (const auto& a : arrivals_) {
            if (a.samples > n) return seconds(a.at);
        }
        return arrivals_.empty() ? 0.0 : seconds(arrivals_.back().at);
    }

  private:
    std::vector<SinkRecording::Arrival> arrivals_;
    double block_ = 0.0;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
    };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

struct Options {
    int presses = 20;
    double selectionSeconds = 60.0;
    double cpuSeconds = 20.0;
    std::string parts = "key,cursor,cpu";
    std::string trace;
    bool runs(const std::string& part) const {
        return ("," + parts + ",").find("," + part + ",") != std::string::npos;
    }
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--presses" && value) {
            o.presses = std::atoi(value);
        } else if (a == "--seconds" && value) {
            o.selectionSeconds = std::atof(value);
        } else if (a == "--cpu-seconds" && value) {
            o.cpuSeconds = std::atof(value);
        } else if (a == "--parts" && value) {
            o.parts = value;
        } else if (a == "--trace" && value) {
            o.trace = value;
        } else {
            fail(
                "usage: vokora-listen-bench [--presses N] [--seconds S] [--cpu-seconds C] "
                "[--parts key,cursor,cpu] [--trace FILE]");
        }
        ++i;
    }
    if (o.presses < 1 || o.selectionSeconds < 5 || o.selectionSeconds > kInputSeconds - 3 ||
        o.cpuSeconds < 1 || o.cpuSeconds > kInputSeconds - 6) {
        fail("--presses at least 1, --seconds 5 .. 61, --cpu-seconds 1 .. 58");
    }
    return o;
}

class Bench {
  public:
    Bench(const Options& options, const std::string& input, SoundServer& server)
        : options_(options), server_(server) {
        vokora::app::DesktopHooks hooks;
        hooks.openDialog = [](QWidget*, const QString&) { return QString(); };
        hooks.saveDialog = [](QWidget*, const QString&) { return QString(); };
        hooks.showError = [this](QWidget*, const QString& m) { error_ = m.toStdString(); };
        hooks.showNote = [](QWidget*, const QString&) {};
        window_ = std::make_unique<TVokora>(std::vector<std::string>{input}, hooks);
        if (window_->FormCreate() != vokora::app::StartResult::running)
            fail("no window: " + error_);
        window_->show();
        // Space is a shortcut of the window: it must be the active one (no window manager here).
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_.get())) fail("the window was not activated");
        if (!waitUntil([&] { return !window_->converting() && window_->state().streamComplete(); },
                       120000)) {
            fail("the conversion did not end");
        }
        QObject::connect(&window_->listening(), &vokora::app::Listening::message,
                         [](const QString& m) {
                             std::fprintf(stderr, "  the viewer says: %s\n", qPrintable(m));
                         });
        QObject::connect(&window_->listening(), &vokora::app::Listening::playPositionChanged,
                         [this] {
                             const double t = now();
                             if (const auto at = window_->listening().playPosition()) {
                                 ticks_.push_back({t, *at});
                             }
                         });
        std::printf("window %d x %d, picture %d columns, visible span %.3f s\n", window_->width(),
                    window_->height(), window_->state().columnCount(),
                    vokora::visibleSpan(window_->state()).duration());
    }

    void keyToSound();
    void cursorAgainstSound();
    void cpu();

  private:
    struct Tick {
        double at;
        double seconds;
    };

    const vokora::app::Listening& listening() const { return window_->listening(); }
    void press(Qt::Key key) { QTest::keyClick(window_.get(), key); }
    bool waitForEnd(int limitMs) {
        return waitUntil([&] { return !listening().playing(); }, limitMs);
    }
    void scrollTo(int column) {
        window_->components().ScrollBox1Bar->setValue(column);
        pause(50);
    }
    // A selection from the input time at `from` to `to` seconds, as a person makes it: a drag
    // on the picture, the time bar moved, Shift+click at the end.
    void select(double from, double to);
    // The cursor's time at `t`, between the two ticks around it.
    std::optional<double> cursorAt(double t) const;

    Options options_;
    SoundServer& server_;
    std::unique_ptr<TVokora> window_;
    std::vector<Tick> ticks_;
    std::string error_;  // what the window would have shown in a message box
};

void Bench::keyToSound() {
    SinkRecording recording(server_);
    if (!recording.ok()) fail("parec gave no data");
    scrollTo(1000);
    std::vector<double> latencies, arrivals;
    double block = 0;
    for (int i = 0; i < options_.presses; ++i) {
        // A different place in the sink's 20 ms block each time.
        pause(300 + (i * 7) % 20);
        const double pressed = now();
        press(Qt::Key_Space);
        if (!listening().playing()) fail("Space did not start playback");
        if (!waitForEnd(10000)) fail("playback of the visible span did not end");
        pause(200);
        const std::vector<std::int16_t> samples = recording.samples();
        const CaptureClock clock(recording.arrivals());
        block = clock.block();
        const std::size_t from = clock.capturedBy(pressed);
        const auto first = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                        samples.end(), [](std::int16_t s) { return s != 0; });
        if (first == samples.end()) fail("press " + std::to_string(i + 1) + ": nothing heard");
        const auto at = clock.timeOf(static_cast<std::size_t>(first - samples.begin()));
        if (!at) fail("no capture times around the sound");
        latencies.push_back((*at - pressed) * 1000.0);
        arrivals.push_back(
            (clock.arrivalOf(static_cast<std::size_t>(first - samples.begin())) - pressed) *
            1000.0);
    }
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    const double med = median(latencies);
    std::printf(
        "key: Space to the first sample at the sink over %d presses: median %.1f ms, "
        "worst %.1f ms, first press %.1f ms (goal: at most %.0f ms): %s\n",
        options_.presses, med, worst, latencies.front(), kKeyGoalMs, verdict(worst <= kKeyGoalMs));
    std::printf(
        "  the sink's block %.1f ms; the block bringing the sound reached the recorder "
        "after: median %.1f ms, worst %.1f ms\n",
        block * 1000.0 / kRate, median(arrivals),
        *std::max_element(arrivals.begin(), arrivals.end()));
    std::printf("  each press, ms:");
    for (const double l : latencies)
        std::printf(" %.1f", l);
    std::printf("\n");
}

void Bench::select(double from, double to) {
    QWidget* box = window_->components().PaintBox1;
    const int y = box->height() / 2;
    const auto columnAt = [&](double t) {
        return static_cast<int>(std::lround(t * 1000.0));  // the default tempo: 1 ms a column
    };
    scrollTo(columnAt(from));
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(0, y));
    QTest::mouseMove(box, QPoint(50, y));
    QTest::mouseMove(box, QPoint(100, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100, y));
    scrollTo(columnAt(to) - 100);
    QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, y));
    scrollTo(columnAt(from));
    if (!listening().selection()) fail("no selection");
}

std::optional<double> Bench::cursorAt(double t) const {
    for (std::size_t i = 1; i < ticks_.size(); ++i) {
        const Tick& a = ticks_[i - 1];
        const Tick& b = ticks_[i];
        if (a.at <= t && t <= b.at && b.at > a.at) {
            return a.seconds + (b.seconds - a.seconds) * (t - a.at) / (b.at - a.at);
        }
    }
    return std::nullopt;
}

void Bench::cursorAgainstSound() {
    select(1.0, 1.0 + options_.selectionSeconds);
    const vokora::TimeSpan span = *listening().selection();
    SinkRecording recording(server_);
    if (!recording.ok()) fail("parec gave no data");
    pause(300);
    ticks_.clear();
    const double pressed = now();
    press(Qt::Key_Space);
    if (!listening().playing()) fail("Space did not start playback");
    if (!waitForEnd(static_cast<int>(span.duration() * 1000) + 30000)) fail("playback did not end");
    pause(300);

    const std::vector<std::int16_t> samples = recording.samples();
    const CaptureClock clock(recording.arrivals());
    const vokora::TimeBase timeBase = window_->state().timeBase();
    struct Point {
        double at, difference;
    };
    std::vector<Point> points;
    int expected = -1, missing = 0;
    for (std::size_t n = clock.capturedBy(pressed); n < samples.size(); ++n) {
        if (std::abs(samples[n]) < kClickThreshold) continue;
        const int code = samples[n] - kClickBase;
        if (code < 0 || code % kClickStep != 0) fail("a click changed on its way to the sink");
        const int k = code / kClickStep;
        if (expected >= 0 && k != expected) missing += std::abs(k - expected);
        expected = k + 1;
        const auto heardAt = clock.timeOf(n);
        if (!heardAt) fail("no capture times around a click");
        const auto cursor = cursorAt(*heardAt);
        if (!cursor) continue;  // before the first tick or after the last
        const double clickSeconds = timeBase.secondsOfFrame(kClickEvery * k + kClickPhase);
        points.push_back({*heardAt - pressed, (*cursor - clickSeconds) * 1000.0});
    }
    if (!options_.trace.empty()) {
        FILE* f = std::fopen(options_.trace.c_str(), "w");
        if (!f) fail("cannot write " + options_.trace);
        for (const Point& p : points)
            std::fprintf(f, "click %.4f %.3f\n", p.at, p.difference);
        for (const Tick& t : ticks_)
            std::fprintf(f, "tick %.4f %.5f\n", t.at - pressed, t.seconds);
        std::fclose(f);
    }
    if (missing > 0) fail(std::to_string(missing) + " clicks did not reach the sink");
    if (points.size() < 10) fail("too few clicks heard while the cursor moved");

    double lo = points.front().difference, hi = lo;
    double st = 0, sd = 0, stt = 0, sdt = 0;
    for (const Point& p : points) {
        lo = std::min(lo, p.difference);
        hi = std::max(hi, p.difference);
        st += p.at;
        sd += p.difference;
        stt += p.at * p.at;
        sdt += p.at * p.difference;
    }
    const double count = static_cast<double>(points.size());
    const double slope = (count * sdt - st * sd) / (count * stt - st * st);  // ms per second
    std::vector<double> differences, intervals;
    for (const Point& p : points)
        differences.push_back(p.difference);
    for (std::size_t i = 1; i < ticks_.size(); ++i)
        intervals.push_back((ticks_[i].at - ticks_[i - 1].at) * 1000.0);
    // The first and the last second apart, to show where the band comes from.
    double earlyLo = 1e9, earlyHi = -1e9, steadyLo = 1e9, steadyHi = -1e9;
    const double steadyFrom = points.front().at + 1.0;
    for (const Point& p : points) {
        if (p.at < steadyFrom) {
            earlyLo = std::min(earlyLo, p.difference);
            earlyHi = std::max(earlyHi, p.difference);
        } else {
            steadyLo = std::min(steadyLo, p.difference);
            steadyHi = std::max(steadyHi, p.difference);
        }
    }
    const double band = hi - lo;
    std::printf(
        "cursor: a %.2f s selection, %zu clicks heard, cursor less sound: median %+.1f ms "
        "(positive: the cursor ahead), band %.1f ms [%+.1f .. %+.1f] (goal: at most %.0f "
        "ms): %s; slope %+.2f ms over 60 s\n",
        span.duration(), points.size(), median(differences), band, lo, hi, kBandGoalMs,
        verdict(band <= kBandGoalMs), slope * 60.0);
    std::printf(
        "  first second [%+.1f .. %+.1f] ms, after it [%+.1f .. %+.1f] ms; ticks every "
        "%.1f ms (median)\n",
        earlyLo, earlyHi, steadyLo, steadyHi, median(intervals));
}

void Bench::cpu() {
    const double window = options_.cpuSeconds;
    const auto measure = [&](const std::function<void()>& meanwhile) {
        const double c0 = cpuSeconds(), t0 = now();
        runEventLoop(static_cast<int>(window * 1000), 20, [&] {
            meanwhile();
            return false;
        });
        return (cpuSeconds() - c0) / (now() - t0) * 100.0;
    };
    pause(2000);
    const double idle = measure([] {});

    // A long selection: the view turns a page every visible span.
    select(1.0, 4.0 + window);
    press(Qt::Key_Space);
    if (!listening().playing()) fail("Space did not start playback");
    pause(1000);
    const double selection = measure([&] {
        if (!listening().playing()) fail("the selection ended before the measurement");
    });
    press(Qt::Key_Escape);  // stops
    press(Qt::Key_Escape);  // clears the selection
    pause(500);

    // The visible span again as soon as it ends: the cursor alone, and a start every span.
    int starts = 0;
    const double visible = measure([&] {
        if (!listening().playing()) {
            press(Qt::Key_Space);
            ++starts;
        }
    });
    if (listening().playing()) press(Qt::Key_Escape);
    std::printf(
        "cpu: one core = 100 %%, over %.0f s: idle %.2f %%; playing a selection (a page "
        "turned every %.3f s) %.2f %%, %.2f %% beyond idle; playing the visible span over "
        "and over (%d starts) %.2f %%, %.2f %% beyond idle (goal: at most %.0f %% beyond "
        "idle): %s\n",
        window, idle, vokora::visibleSpan(window_->state()).duration(), selection, selection - idle,
        starts, visible, visible - idle, kCpuGoalPercent,
        verdict(std::max(selection, visible) - idle <= kCpuGoalPercent));
}

}  // namespace

int main(int argc, char** argv) try {
    const Options options = parse(argc, argv);
    SoundServer server({kRate, 1});
    if (!server.ok()) fail(server.error());
    server.useInThisProcess();
    // The window at its designed size: no preferences of the user's are read or written.
    vokora::test::ScratchDir scratch;
    const std::string config = (scratch.path() / "config").string();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::vector<std::int16_t> samples = inputSamples();
    const auto input =
        scratch.write("clicks.wav", vokora::test::pcmWav({.channels = 1, .sampleRate = kRate},
                                                         vokora::test::int16Samples(samples)));
    // The analysis stream goes to the working directory.
    std::filesystem::current_path(scratch.path());

    QApplication application(argc, argv);
    Bench bench(options, input.string(), server);
    if (options.runs("key")) bench.keyToSound();
    if (options.runs("cursor")) bench.cursorAgainstSound();
    if (options.runs("cpu")) bench.cpu();
    return 0;
} catch (const Failure& failure) {
    std::fprintf(stderr, "vokora-listen-bench: %s\n", failure.what());
    return 1;
}
