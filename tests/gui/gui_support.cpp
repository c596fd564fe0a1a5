#include "gui_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cstdio>
#include <vector>

namespace vokora::test {

ScratchCwd::ScratchCwd() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }

ScratchCwd::~ScratchCwd() { QDir::setCurrent(previous_); }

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

StderrCapture::~StderrCapture() { text(); }

std::string StderrCapture::text() {
    if (!done_) {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        ::lseek(file_, 0, SEEK_SET);
        std::vector<char> buffer(4096);
        ssize_t n;
        while ((n = ::read(file_, buffer.data(), buffer.size())) > 0) text_.append(buffer.data(), n);
        ::close(file_);
        done_ = true;
    }
    return text_;
}

app::StartupHooks RecordingHooks::hooks() {
    app::StartupHooks h;
    h.openDialog = [this](QWidget*) {
        ++dialogCalls;
        return dialogAnswer;
    };
    h.showError = [this](QWidget*, const QString& message) { errorsShown << message; };
    return h;
}

QString examplePath() { return QStringLiteral(VOKORA_SOURCE_DIR "/examples/example.wav"); }

}  // namespace vokora::test
