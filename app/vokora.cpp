#include "app/vokora.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/Unit2.h"
#include "app/scroll_end.h"
#include "audio/convert_file.h"
#include "view/geometry.h"
#include "view/paint_box.h"

using vokora::app::AnchorBottom;
using vokora::app::AnchorLeft;
using vokora::app::AnchorRight;
using vokora::app::AnchorTop;
using vokora::app::StartResult;

namespace vokora::app {

StartupHooks desktopStartupHooks() {
    StartupHooks hooks;
    hooks.openDialog = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QStringLiteral("."),
                                            QStringLiteral("wav (*.wav)"));
    };
    hooks.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Vokora"), message);
    };
    return hooks;
}

void PaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (onPaint) onPaint(painter);
}

}  // namespace vokora::app

namespace {

constexpr QSize kDesignClientSize(484, 437);
constexpr QPoint kDesignPosition(311, 117);
constexpr int kGeometryBarMax = 1000000;  // window-duration and tempo bars: -max .. max
constexpr int kDisplayBarMax = 1000;      // brightness and contrast bars: -max .. max

QScrollBar* makeBar(QWidget* parent, const char* name, Qt::Orientation orientation, int max,
                    const QString& hint) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(name);
    bar->setRange(-max, max);
    bar->setValue(0);
    // Steps that move visibly: a hundredth of the range per arrow, a tenth per page.
    bar->setSingleStep(2 * max / 100);
    bar->setPageStep(2 * max / 10);
    bar->setToolTip(hint);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

}  // namespace

TVokora::TVokora(std::vector<std::string> arguments, vokora::app::StartupHooks hooks,
                 QWidget* parent)
    : QWidget(parent),
      arguments_(std::move(arguments)),
      hooks_(std::move(hooks)),
      anchors_(kDesignClientSize) {
    setObjectName("TVokora");
    setWindowTitle(QStringLiteral("Vokora"));
    QFont face("MS Sans Serif");
    face.setPixelSize(13);
    setFont(face);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(vokora::kFaceColour));
    setPalette(palette);
    move(kDesignPosition);
    resize(kDesignClientSize);

    ScrollBar1 =
        makeBar(this, "ScrollBar1", Qt::Vertical, kDisplayBarMax, QStringLiteral("яркость"));
    ScrollBar1->setMaximumWidth(10);
    anchors_.place(ScrollBar1, QRect(30, 23, 10, 383), AnchorLeft | AnchorTop | AnchorBottom);
    ScrollBar2 =
        makeBar(this, "ScrollBar2", Qt::Vertical, kDisplayBarMax, QStringLiteral("контрастность"));
    ScrollBar2->setMaximumWidth(10);
    anchors_.place(ScrollBar2, QRect(16, 23, 10, 383), AnchorLeft | AnchorTop | AnchorBottom);
    ScrollBar3 = makeBar(this, "ScrollBar3", Qt::Horizontal, kGeometryBarMax,
                         QStringLiteral("длительность окна"));
    anchors_.place(ScrollBar3, QRect(75, 1, 369, 10), AnchorLeft | AnchorTop | AnchorRight);
    ScrollBar4 =
        makeBar(this, "ScrollBar4", Qt::Horizontal, kGeometryBarMax, QStringLiteral("темр"));
    anchors_.place(ScrollBar4, QRect(75, 14, 369, 9), AnchorLeft | AnchorTop | AnchorRight);

    // The time position: a 9-pixel lime bar along the bottom of a 14-pixel box.
    ScrollBox1 = new QWidget(this);
    ScrollBox1->setObjectName("ScrollBox1");
    anchors_.place(ScrollBox1, QRect(34, 406, 452, 14), AnchorLeft | AnchorRight | AnchorBottom);
    ScrollBox1Bar = new QScrollBar(Qt::Horizontal, ScrollBox1);
    ScrollBox1Bar->setObjectName("ScrollBox1Bar");
    ScrollBox1Bar->setFocusPolicy(Qt::StrongFocus);
    ScrollBox1Bar->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: #00ff00; height: 9px; margin: 0 9px 0 9px; }"
        "QScrollBar::handle:horizontal { background: #a0a0a0; min-width: 12px; }"
        "QScrollBar::add-line:horizontal { background: #c8c8c8; width: 9px;"
        " subcontrol-position: right; subcontrol-origin: margin; }"
        "QScrollBar::sub-line:horizontal { background: #c8c8c8; width: 9px;"
        " subcontrol-position: left; subcontrol-origin: margin; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }"));
    // 507 columns over a 452-pixel box until the first layout sets the stream's width.
    ScrollBox1Bar->setPageStep(452);
    ScrollBox1Bar->setRange(0, vokora::timeBarMaximum(507, 452));
    ScrollBox1Bar->setSingleStep(1);

    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setObjectName("SpeedButton4");
    SpeedButton4->setText(QStringLiteral("normal"));
    SpeedButton4->setCheckable(true);
    SpeedButton4->setToolTip(QStringLiteral("фильтр тонов"));
    anchors_.place(SpeedButton4, QRect(0, 0, 65, 17), AnchorLeft | AnchorTop);

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setText(QStringLiteral("Help"));
    anchors_.place(SpeedButton2, QRect(449, 0, 33, 21), AnchorTop | AnchorRight);

    PaintBox1 = new vokora::app::PaintBox(this);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->onPaint = [this](QPainter& painter) { paintView(painter); };
    anchors_.place(PaintBox1, QRect(37, 23, 447, 383),
                   AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    anchors_.place(ProgressBar1, QRect(75, 30, 369, 20), AnchorLeft | AnchorTop);
    ProgressBar1->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    anchors_.place(Label1, QRect(79, 423, 0, 13), AnchorLeft | AnchorBottom);

    // Ctrl+Q and Ctrl+W close the viewer, as in other desktop viewers.
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Quit), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TVokora::ScrollBar1Change);
    connect(ScrollBar2, &QScrollBar::valueChanged, this, &TVokora::ScrollBar2Change);
    connect(new vokora::app::ScrollEndNotifier(ScrollBar3),
            &vokora::app::ScrollEndNotifier::scrollEnded, this, &TVokora::ScrollBar3Scroll);
    connect(new vokora::app::ScrollEndNotifier(ScrollBar4),
            &vokora::app::ScrollEndNotifier::scrollEnded, this, &TVokora::ScrollBar4Scroll);
    connect(ScrollBox1Bar, &QScrollBar::valueChanged, this, &TVokora::ScrollBox1Scroll);
    connect(SpeedButton4, &QToolButton::clicked, this, &TVokora::SpeedButton4Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TVokora::SpeedButton2Click);
}

TVokora::~TVokora() {
    delete helpWindow_.data();
}

const std::string& TVokora::streamPath() const {
    static const std::string none;
    return stream_ ? stream_->path() : none;
}

StartResult TVokora::FormCreate() {
    const StartResult chosen = chooseInput();
    if (chosen != StartResult::running) {
        inputFailed_ = true;
        return chosen;
    }
    vokora::StreamReader reader;
    if (!reader.open(stream_->path(), streamHeaderLength_)) {
        failStart(QStringLiteral("vokora: cannot reopen the temporary analysis file %1: %2")
                      .arg(QString::fromLocal8Bit(stream_->path()),
                           QString::fromLocal8Bit(std::strerror(errno))));
        stream_.reset();
        inputFailed_ = true;
        return StartResult::failed;
    }
    view.initialise(PaintBox1->height(), std::move(reader), ScrollBar1->value(),
                    ScrollBar1->maximum(), ScrollBar2->value(), ScrollBar2->maximum());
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
    const vokora::InputFile input(path);
    if (input.error() == vokora::InputFile::Error::cannotOpen) {
        failStart(QStringLiteral("Cannot open input file."));
        return StartResult::failed;
    }
    if (input.fd() < 0) {
        failStart(QStringLiteral("vokora: %1: %2")
                      .arg(shown, QString::fromStdString(input.describeError())));
        return StartResult::failed;
    }
    setWindowTitle(shown);
    return convertInput(input.fd(), shown);
}

StartResult TVokora::convertInput(int inputFd, const QString& shownPath) {
    vokora::StreamFile stream = vokora::convertToStreamFile(inputFd, "");
    if (!stream.createError.empty()) {
        failStart(QStringLiteral("vokora: %1 (is the working directory writable?)")
                      .arg(QString::fromStdString(stream.createError)));
        return StartResult::failed;
    }
    if (!stream.file) {
        failStart(QStringLiteral("vokora: %1: %2")
                      .arg(shownPath, QString::fromStdString(stream.conversion.reason)));
        return StartResult::failed;
    }
    stream_ = std::move(stream.file);
    streamHeaderLength_ = stream.conversion.headerLength;
    return StartResult::running;
}

void TVokora::failStart(const QString& message) {
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (fromDialog_ && hooks_.showError) hooks_.showError(this, message);
}

void TVokora::resizeEvent(QResizeEvent* event) {
    // FormCanResize: a new size invalidates the per-view block.
    if (event->oldSize() != event->size()) view.releaseViewBuffers();
    anchors_.apply(size());
    ScrollBox1Bar->setGeometry(0, ScrollBox1->height() - 9, ScrollBox1->width(), 9);
    FormResize();
    QWidget::resizeEvent(event);
}

void TVokora::FormResize() {
    if (!created_ || inputFailed_ || view.layoutDepth != 0) return;
    recomputeLayout();
    computeColumns();
}

void TVokora::closeEvent(QCloseEvent* event) {
    if (!inputFailed_) {
        view.releaseViewBuffers();
        view.streamReadFile.close();
        stream_.reset();
    }
    if (helpWindow_) helpWindow_->close();
    event->accept();
}

void TVokora::recomputeLayout() {
    const vokora::LayoutInputs inputs{ScrollBar3->value(), ScrollBar3->maximum(),
                                      ScrollBar4->value(), ScrollBar4->maximum(),
                                      PaintBox1->width(),  PaintBox1->height()};
    view.recomputeLayout(inputs, [this](int availableColumns, int position) {
        // The bar counts columns; its page is the box's visible width.
        const int page = ScrollBox1->width();
        ScrollBox1Bar->setPageStep(page);
        ScrollBox1Bar->setRange(0, vokora::timeBarMaximum(availableColumns, page));
        ScrollBox1Bar->setValue(position);
    });
}

void TVokora::computeColumns() {
    view.computeColumns();
    ++columnComputations_;
}

void TVokora::paintView(QPainter& painter) {
    if (!created_ || inputFailed_) return;
    const vokora::Picture& picture = view.picture;
    if (!picture.empty()) {
        const QImage image(picture.data(), picture.width(), picture.height(), picture.stride(),
                           QImage::Format_BGR888);
        painter.drawImage(QPoint(0, PaintBox1->height() - view.pictureHeight), image);
    }
    if (PaintBox1->width() > view.columnCount) {
        painter.fillRect(
            QRect(view.columnCount, 0, PaintBox1->width() - view.columnCount, PaintBox1->height()),
            PaintBox1->palette().color(QPalette::Window));
    }
}

void TVokora::ScrollBar1Change(int position) {
    if (!created_ || inputFailed_) return;
    view.setBrightness(position, ScrollBar1->maximum());
    PaintBox1->update();
}

void TVokora::ScrollBar2Change(int position) {
    if (!created_ || inputFailed_) return;
    view.setContrast(position, ScrollBar2->maximum());
    PaintBox1->update();
}

void TVokora::ScrollBar3Scroll() {
    if (!created_ || inputFailed_) return;
    view.releaseViewBuffers();
    recomputeLayout();
    computeColumns();
    PaintBox1->update();
}

void TVokora::ScrollBar4Scroll() {
    ScrollBar3Scroll();
}

void TVokora::ScrollBox1Scroll(int position) {
    if (!created_ || inputFailed_) return;
    if (!view.moveToColumn(position)) return;
    computeColumns();
    PaintBox1->update();
}

void TVokora::setToneMode(int mode) {
    if (!view.setToneMode(mode)) return;
    ++columnComputations_;
    PaintBox1->update();
}

void TVokora::SpeedButton4Click() {
    int mode = view.toneMode - 1;
    if (mode < 0) mode += 2;
    setToneMode(mode);
    SpeedButton4->setText(mode != 0 ? QStringLiteral("fine") : QStringLiteral("normal"));
}

void TVokora::SpeedButton2Click() {
    if (!helpWindow_) {
        auto* help = new THelp();
        help->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow_ = help;
        help->resize(300, help->height());
        help->move(x() + 50, help->y());
        help->show();
    }
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}
