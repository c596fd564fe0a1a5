#include "gui_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/conversion_run.h"
#include "view/paint_box.h"

namespace vokora::test {

QString showConverted(TVokora& window) {
    if (window.FormCreate() != app::StartResult::running) return "the window did not start";
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return "the window was not shown";
    const auto complete = [&] { return !window.converting() && window.state().streamComplete(); };
    if (!QTest::qWaitFor(complete, kConversionWaitMs)) return "the conversion did not end";
    return {};
}

ScratchCwd::ScratchCwd() : previous_(QDir::currentPath()) {
    if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) previousConfig_ = qgetenv("XDG_CONFIG_HOME");
    QDir::setCurrent(dir_.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

ScratchCwd::~ScratchCwd() {
    QDir::setCurrent(previous_);
    if (previousConfig_) {
        qputenv("XDG_CONFIG_HOME", *previousConfig_);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

QStringList ScratchCwd::streamFiles() const {
    return QDir(dir_.path())
        .entryList(QDir::Files | QDir::Hidden)
        .filter(QRegularExpression(QStringLiteral("^TMP......$")));
}

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    char name[] = "/tmp/vokora-stderr-XXXXXX";
    file_ = ::mkstemp(name);
    ::unlink(name);
    saved_ = ::dup(2);
    ::dup2(file_, 2);
}

StderrCapture::~StderrCapture() {
    text();
}

std::string StderrCapture::text() {
    if (!done_) {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        ::lseek(file_, 0, SEEK_SET);
        std::vector<char> buffer(4096);
        ssize_t n;
        while ((n = ::read(file_, buffer.data(), buffer.size())) > 0)
            text_.append(buffer.data(), n);
        ::close(file_);
        done_ = true;
    }
    return text_;
}

app::DesktopHooks RecordingHooks::hooks() {
    app::DesktopHooks h;
    h.openDialog = [this](QWidget*, const QString& folder) {
        ++dialogCalls;
        dialogFolder = folder;
        return dialogAnswer;
    };
    h.showError = [this](QWidget*, const QString& message) { errorsShown << message; };
    h.showNote = [this](QWidget*, const QString& message) { notesShown << message; };
    h.saveDialog = [this](QWidget*, const QString& folder) {
        ++saveCalls;
        saveFolder = folder;
        return saveAnswer;
    };
    return h;
}

void writeSineWav(const QString& path, int sampleRate, int frames, double frequency) {
    QByteArray bytes;
    const auto u16 = [&](unsigned v) {
        bytes.append(char(v & 0xFF));
        bytes.append(char((v >> 8) & 0xFF));
    };
    const auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    bytes.append("RIFF");
    u32(36 + 2 * frames);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    u32(2 * sampleRate);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(2 * frames);
    for (int n = 0; n < frames; ++n) {
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * frequency * n / sampleRate))));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

struct HeldConversion::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::int64_t heldAt = 0;
};

HeldConversion::HeldConversion(std::int64_t samples) : gate_(std::make_shared<Gate>()) {
    app::setConversionHoldForTests(
        [gate = gate_, samples](std::int64_t published, const std::atomic<bool>& cancel) {
            std::unique_lock lock(gate->mutex);
            if (gate->released || published < samples) return;
            if (gate->heldAt == 0) gate->heldAt = published;
            // Nothing signals a cancel: look at it now and then.
            while (!gate->changed.wait_for(lock, std::chrono::milliseconds(5),
                                           [&] { return gate->released || cancel.load(); })) {
            }
        });
}

HeldConversion::~HeldConversion() {
    app::setConversionHoldForTests({});
    release();
}

std::int64_t HeldConversion::heldAt() const {
    const std::lock_guard lock(gate_->mutex);
    return gate_->heldAt;
}

void HeldConversion::release() {
    {
        const std::lock_guard lock(gate_->mutex);
        gate_->released = true;
    }
    gate_->changed.notify_all();
}

QString examplePath() {
    return QStringLiteral(VOKORA_SOURCE_DIR "/examples/example.wav");
}

QImage shownPicture(const TVokora& window) {
    return window.components().PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

QImage renderedPicture(const TVokora& window) {
    const Picture box =
        renderPaintBox(window.state().picture(), window.components().PaintBox1->width(),
                       window.components().PaintBox1->height());
    return QImage(box.data(), box.width(), box.height(), box.stride(), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB888);
}

}  // namespace vokora::test
