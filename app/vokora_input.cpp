// The main window's input: choosing and opening it, the conversion of its samples on a worker
// while the view follows the growing stream, and opening another input by the dialog or a drop.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/vokora.h"
#include "view/geometry.h"

using vokora::StreamRefusal;
using vokora::app::StartResult;

namespace {

// Where the stream goes: the working directory, else $TMPDIR, else /tmp.
std::vector<std::string> streamDirectories() {
    std::vector<std::string> directories{""};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) directories.emplace_back(tmp);
    directories.emplace_back("/tmp");
    return directories;
}

// A conversion quicker than this shows no progress bar at all.
constexpr int kProgressDelayMs = 250;
constexpr int kProgressSteps = 1000;

// The one local file a drag carries, or "".
QString droppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

StartResult TVokora::FormCreate() {
    const StartResult chosen = chooseInput();
    if (chosen != StartResult::running) {
        inputFailed_ = true;
        return chosen;
    }
    created_ = true;
    return StartResult::running;
}

StartResult TVokora::chooseInput() {
    std::string path;
    QString shown;
    if (arguments_.size() == 1) {
        path = arguments_.front();
        shown = QString::fromLocal8Bit(path);
    } else {
        shown = hooks_.openDialog ? hooks_.openDialog(this) : QString();
        if (shown.isEmpty()) return StartResult::cancelled;
        path = QFile::encodeName(shown).toStdString();
        fromDialog_ = true;
    }
    const StreamRefusal refusal = startInput(path, shown);
    if (refusal.kind != StreamRefusal::Kind::none) {
        failStart(refusalMessage(refusal, shown));
        return StartResult::failed;
    }
    return StartResult::running;
}

StreamRefusal TVokora::startInput(const std::string& path, const QString& shownPath) {
    vokora::StreamConversion::Opened opened =
        vokora::StreamConversion::open(path, streamDirectories(), true);
    if (!opened.conversion) return opened.refusal;
    std::optional<vokora::StreamReader> reader = opened.conversion->reader();
    if (!reader) {
        return {StreamRefusal::Kind::cannotReopen,
                std::string("cannot read the temporary analysis file: ") + std::strerror(errno)};
    }
    // The current input, if any, goes: its conversion, its stream and its view.
    stopConversion();
    conversion_.reset();
    auto view = std::make_unique<vokora::ViewerState>();
    view->initialise(PaintBox1->height(), std::move(*reader), ScrollBar1->value(),
                     ScrollBar1->maximum(), ScrollBar2->value(), ScrollBar2->maximum());
    view->setStreamLength(0, false);
    view_ = std::move(view);
    shownPath_ = shownPath;
    setWindowTitle(shownPath);

    conversion_ = std::make_unique<vokora::app::ConversionRun>(std::move(*opened.conversion));
    connect(conversion_.get(), &vokora::app::ConversionRun::grew, this, &TVokora::streamGrew);
    connect(conversion_.get(), &vokora::app::ConversionRun::ended, this,
            &TVokora::conversionFinished);
    ProgressBar1->hide();
    QTimer::singleShot(kProgressDelayMs, this,
                       [this, run = QPointer<vokora::app::ConversionRun>(conversion_.get())] {
                           if (run && run->running()) showProgress();
                       });
    conversion_->start();
    return {};
}

void TVokora::openInput(const QString& path) {
    const StreamRefusal refusal = startInput(QFile::encodeName(path).toStdString(), path);
    if (refusal.kind != StreamRefusal::Kind::none) {
        // The current input stays.
        if (hooks_.showError) hooks_.showError(this, refusalMessage(refusal, path));
        return;
    }
    inputFailed_ = false;
    created_ = true;
    if (SpeedButton4->text() == QStringLiteral("fine")) view_->setToneMode(1);
    layOutAndCompute();
}

QString TVokora::refusalMessage(const StreamRefusal& refusal, const QString& shownPath) {
    using Kind = StreamRefusal::Kind;
    const QString reason = QString::fromStdString(refusal.reason);
    switch (refusal.kind) {
        case Kind::cannotOpen:
            return QStringLiteral("Cannot open input file.");
        case Kind::cannotCreate:
            return QStringLiteral("vokora: %1 (is the working directory writable?)").arg(reason);
        case Kind::cannotReopen:
            return QStringLiteral("vokora: %1").arg(reason);
        case Kind::none:
        case Kind::notRegular:
        case Kind::unsupported:
        case Kind::writeFailed:
        case Kind::cancelled:
            break;
    }
    return QStringLiteral("vokora: %1: %2").arg(shownPath, reason);
}

void TVokora::failStart(const QString& message) {
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if ((fromDialog_ || guiErrors_) && hooks_.showError) hooks_.showError(this, message);
}

void TVokora::stopConversion() {
    if (conversion_) conversion_->stop();
}

void TVokora::streamGrew(qint64 samples) {
    if (!created_ || inputFailed_) return;
    if (ProgressBar1->isVisible()) showProgress();
    if (view_->setStreamLength(samples, false)) {
        layOutAndCompute();
        return;
    }
    updateTimeBarRange();
    PaintBox1->update();
}

void TVokora::conversionFinished(qint64 samples, int refusalKind, const QString& reason) {
    ProgressBar1->hide();
    const auto kind = static_cast<StreamRefusal::Kind>(refusalKind);
    if (kind == StreamRefusal::Kind::none) {
        view_->setStreamLength(samples, true);
        layOutAndCompute();
    } else if (kind != StreamRefusal::Kind::cancelled) {
        // Failed part way (a write error, a full disk): the run ends with the stream removed.
        const QString message = refusalMessage({kind, reason.toStdString()}, shownPath_);
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        inputFailed_ = true;
        view_->closeStream();
        conversion_.reset();
        PaintBox1->update();
        if (hooks_.showError) hooks_.showError(this, message);
        QCoreApplication::exit(1);
    }
    emit conversionEnded();
}

void TVokora::showProgress() {
    if (!conversion_) return;
    const double expected =
        static_cast<double>(std::max<std::int64_t>(1, conversion_->expectedSamples()));
    const double share = std::min(1.0, static_cast<double>(view_->streamSampleCount()) / expected);
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(static_cast<int>(share * kProgressSteps));
    ProgressBar1->show();
}

void TVokora::layOutAndCompute() {
    if (!created_ || inputFailed_ || view_->layoutRunning()) return;
    recomputeLayout();
    computeColumns();
    PaintBox1->update();
}

void TVokora::updateTimeBarRange() {
    const int page = ScrollBox1->width();
    ScrollBox1Bar->setRange(0, vokora::timeBarMaximum(view_->availableColumns(), page));
}

void TVokora::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TVokora::dropEvent(QDropEvent* event) {
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has finished: a refusal shows a message box.
    QTimer::singleShot(0, this, [this, path] { openInput(path); });
}
