#pragma once

// Helpers for the widget tests: a scratch working directory, captured standard error, the
// start-up hooks that stand in for the desktop's dialogs, and a conversion held on purpose.

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/vokora.h"

namespace vokora::test {

// Makes a fresh temporary directory the working directory for the lifetime of the object, and
// an empty one the config location (XDG_CONFIG_HOME): no window started meanwhile reads a
// developer's preferences or leaves its own to the next test.
class ScratchCwd {
  public:
    ScratchCwd();
    ~ScratchCwd();
    QString path() const { return dir_.path(); }
    // The config location while it lives.
    QString configPath() const { return config_.path(); }
    // Names of the temporary analysis files (TMP plus six characters) in the directory.
    QStringList streamFiles() const;

  private:
    QTemporaryDir dir_;
    QTemporaryDir config_;
    QString previous_;
    std::optional<QByteArray> previousConfig_;
};

// Collects what is written to file descriptor 2 while it lives.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    std::string text();  // stops capturing

  private:
    int saved_ = -1;
    int file_ = -1;
    bool done_ = false;
    std::string text_;
};

// Hooks that record their calls: the dialog answers `dialogAnswer` ("" cancels).
struct RecordingHooks {
    explicit RecordingHooks(QString answer = {}) : dialogAnswer(std::move(answer)) {}
    QString dialogAnswer;
    int dialogCalls = 0;
    QString dialogFolder;  // the folder the open dialog was last asked to start in
    QString saveAnswer;    // the save dialog's answer
    int saveCalls = 0;
    QString saveFolder;
    QStringList errorsShown;
    QStringList notesShown;
    app::DesktopHooks hooks();
};

// How long a test waits at most for a conversion to get somewhere or to end: a bound for a hung
// run, not a figure of how fast the machine has to be.
inline constexpr int kConversionWaitMs = 120000;

// Starts `window` on its command line, shows it and waits until its conversion is complete.
// Returns what went wrong, or an empty text.
QString showConverted(TVokora& window);

// While it lives, the conversions of windows made meanwhile stop to wait once they have
// published `samples` stream samples or more, until release() or until they are cancelled (a
// closing window): a conversion that is surely still running, however fast the machine.
class HeldConversion {
  public:
    explicit HeldConversion(std::int64_t samples);
    ~HeldConversion();  // releases; later windows are not held
    HeldConversion(const HeldConversion&) = delete;
    HeldConversion& operator=(const HeldConversion&) = delete;
    // The count a conversion published before it began to wait; 0 until one waits.
    std::int64_t heldAt() const;
    void release();

  private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

QString examplePath();

// The paint box as it is shown (grabbed), and as the stored picture alone renders it.
QImage shownPicture(const TVokora& window);
QImage renderedPicture(const TVokora& window);

// Writes a 16-bit mono PCM WAV of `frames` samples of a sine of amplitude 8000.
void writeSineWav(const QString& path, int sampleRate, int frames, double frequency);

}  // namespace vokora::test
