#include "app/vokora.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/Unit2.h"
#include "app/scroll_end.h"
#include "audio/open_input.h"
#include "view/form_design.h"
#include "view/geometry.h"
#include "view/paint_box.h"

using vokora::app::AnchorBottom;
using vokora::app::AnchorLeft;
using vokora::app::AnchorRight;
using vokora::app::AnchorTop;
using vokora::app::StartResult;

namespace vokora::app {

QString openDialogFilter() {
    QStringList patterns;
    for (const char* extension : kSoundFileExtensions)
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    return QStringLiteral("Sound files (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;wav (*.wav);;All files (*)");
}

DesktopHooks desktopHooks() {
    DesktopHooks hooks;
    hooks.openDialog = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QStringLiteral("."),
                                            openDialogFilter());
    };
    hooks.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Vokora"), message);
    };
    hooks.saveDialog = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save picture"),
                                            QStringLiteral("spectrogram.png"),
                                            QStringLiteral("PNG image (*.png)"));
    };
    return hooks;
}

void PaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (onPaint) onPaint(painter);
}

}  // namespace vokora::app

namespace {

namespace form = vokora::form;

constexpr QSize kDesignClientSize(form::kClientWidth, form::kClientHeight);

QRect designRect(const form::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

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

TVokora::TVokora(std::vector<std::string> arguments, vokora::app::DesktopHooks hooks,
                 QWidget* parent)
    : QWidget(parent),
      arguments_(std::move(arguments)),
      hooks_(std::move(hooks)),
      view_(std::make_unique<vokora::ViewerState>()),
      anchors_(kDesignClientSize) {
    setObjectName("TVokora");
    setWindowTitle(QStringLiteral("Vokora"));
    QFont face("MS Sans Serif");
    face.setPixelSize(13);
    setFont(face);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(form::kFaceColour));
    setPalette(palette);
    // At the design place, unless that is partly off the screen (small screens, large scale
    // factors).
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1 << 20, 1 << 20);
    const form::Rect placed =
        form::fitOnScreen({form::kLeft, form::kTop, form::kClientWidth, form::kClientHeight},
                          {screen.x(), screen.y(), screen.width(), screen.height()});
    move(placed.x, placed.y);
    resize(placed.width, placed.height);

    ScrollBar1 =
        makeBar(this, "ScrollBar1", Qt::Vertical, form::kDisplayBarMax, QStringLiteral("яркость"));
    ScrollBar1->setMaximumWidth(form::kVerticalBarWidthLimit);
    anchors_.place(ScrollBar1, designRect(form::kBrightnessBar),
                   AnchorLeft | AnchorTop | AnchorBottom);
    ScrollBar2 = makeBar(this, "ScrollBar2", Qt::Vertical, form::kDisplayBarMax,
                         QStringLiteral("контрастность"));
    ScrollBar2->setMaximumWidth(form::kVerticalBarWidthLimit);
    anchors_.place(ScrollBar2, designRect(form::kContrastBar),
                   AnchorLeft | AnchorTop | AnchorBottom);
    ScrollBar3 = makeBar(this, "ScrollBar3", Qt::Horizontal, form::kGeometryBarMax,
                         QStringLiteral("длительность окна"));
    anchors_.place(ScrollBar3, designRect(form::kWindowDurationBar),
                   AnchorLeft | AnchorTop | AnchorRight);
    ScrollBar4 =
        makeBar(this, "ScrollBar4", Qt::Horizontal, form::kGeometryBarMax, QStringLiteral("темр"));
    anchors_.place(ScrollBar4, designRect(form::kTempoBar), AnchorLeft | AnchorTop | AnchorRight);

    // The time position: a 9-pixel lime bar along the bottom of a 14-pixel box.
    ScrollBox1 = new QWidget(this);
    ScrollBox1->setObjectName("ScrollBox1");
    anchors_.place(ScrollBox1, designRect(form::kTimeBox), AnchorLeft | AnchorRight | AnchorBottom);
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
    // Columns over the box's width until the first layout sets the stream's width.
    ScrollBox1Bar->setPageStep(form::kTimeBox.width);
    ScrollBox1Bar->setRange(0,
                            vokora::timeBarMaximum(form::kInitialTimeRange, form::kTimeBox.width));
    ScrollBox1Bar->setSingleStep(1);

    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setObjectName("SpeedButton4");
    SpeedButton4->setText(QStringLiteral("normal"));
    SpeedButton4->setCheckable(true);
    SpeedButton4->setToolTip(QStringLiteral("фильтр тонов"));
    anchors_.place(SpeedButton4, designRect(form::kToneButton), AnchorLeft | AnchorTop);

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setText(QStringLiteral("Help"));
    anchors_.place(SpeedButton2, designRect(form::kHelpButton), AnchorTop | AnchorRight);

    PaintBox1 = new vokora::app::PaintBox(this);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->onPaint = [this](QPainter& painter) { paintView(painter); };
    anchors_.place(PaintBox1, designRect(form::kPaintBox),
                   AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    anchors_.place(ProgressBar1, designRect(form::kProgressBar), AnchorLeft | AnchorTop);
    ProgressBar1->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    anchors_.place(Label1, designRect(form::kLabel), AnchorLeft | AnchorBottom);

    // The picture: values under the pointer, the wheel, its menu; G shows the scales, Ctrl+S
    // saves it.
    PaintBox1->setMouseTracking(true);
    PaintBox1->installEventFilter(this);
    connect(this, &TVokora::columnsComputed, this, [this] {
        if (PaintBox1->underMouse()) showReadout(PaintBox1->mapFromGlobal(QCursor::pos()));
    });
    auto* scales = new QShortcut(QKeySequence(Qt::Key_G), this);
    connect(scales, &QShortcut::activated, this, [this] { setScalesShown(!scalesShown_); });
    auto* save = new QShortcut(QKeySequence(QKeySequence::Save), this);
    connect(save, &QShortcut::activated, this, &TVokora::askAndSavePicture);

    // Ctrl+O opens another input, as does a file dropped on the window.
    auto* open = new QShortcut(QKeySequence(QKeySequence::Open), this);
    connect(open, &QShortcut::activated, this, [this] {
        const QString path = hooks_.openDialog ? hooks_.openDialog(this) : QString();
        if (!path.isEmpty()) openInput(path);
    });
    setAcceptDrops(true);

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
    timePositionDue_ = new vokora::app::CoalescedCall([this] { timePositionColumns(); }, this);
    connect(ScrollBox1Bar, &QScrollBar::valueChanged, this, &TVokora::ScrollBox1Scroll);
    connect(SpeedButton4, &QToolButton::clicked, this, &TVokora::SpeedButton4Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TVokora::SpeedButton2Click);
}

TVokora::~TVokora() {
    stopConversion();
    delete helpWindow_.data();
}

void TVokora::resizeEvent(QResizeEvent* event) {
    // FormCanResize: a new size invalidates the per-view block.
    if (event->oldSize() != event->size()) view_->releaseViewBuffers();
    anchors_.apply(size());
    ScrollBox1Bar->setGeometry(0, ScrollBox1->height() - 9, ScrollBox1->width(), 9);
    FormResize();
    QWidget::resizeEvent(event);
}

void TVokora::FormResize() {
    if (!created_ || inputFailed_ || view_->layoutRunning()) return;
    recomputeLayout();
    computeColumns();
}

void TVokora::closeEvent(QCloseEvent* event) {
    stopConversion();
    if (!inputFailed_) {
        view_->releaseViewBuffers();
        view_->closeStream();
        conversion_.reset();
    }
    if (helpWindow_) helpWindow_->close();
    event->accept();
}

void TVokora::recomputeLayout() {
    const vokora::LayoutInputs inputs{ScrollBar3->value(), ScrollBar3->maximum(),
                                      ScrollBar4->value(), ScrollBar4->maximum(),
                                      PaintBox1->width(),  PaintBox1->height()};
    view_->recomputeLayout(inputs, [this](int availableColumns, int position) {
        // The bar counts columns; its page is the box's visible width.
        const int page = ScrollBox1->width();
        ScrollBox1Bar->setPageStep(page);
        ScrollBox1Bar->setRange(0, vokora::timeBarMaximum(availableColumns, page));
        ScrollBox1Bar->setValue(position);
    });
}

void TVokora::computeColumns() {
    view_->computeColumns();
    emit columnsComputed();
}

void TVokora::paintView(QPainter& painter) {
    if (!created_ || inputFailed_) return;
    const vokora::Picture& picture = view_->picture();
    const vokora::PaintBoxLayout layout = vokora::layoutPaintBox(
        picture.width(), picture.height(), PaintBox1->width(), PaintBox1->height());
    if (!picture.empty()) {
        const QImage image(picture.data(), picture.width(), picture.height(), picture.stride(),
                           QImage::Format_BGR888);
        painter.drawImage(QPoint(0, layout.pictureTop), image);
    }
    const QColor face = PaintBox1->palette().color(QPalette::Window);
    for (const form::Rect& r : {layout.right, layout.above}) {
        if (r.width > 0 && r.height > 0) painter.fillRect(designRect(r), face);
    }
    if (scalesShown_) drawScales(painter);
}

void TVokora::ScrollBar1Change(int position) {
    if (!created_ || inputFailed_) return;
    view_->setBrightness(position, ScrollBar1->maximum());
    PaintBox1->update();
}

void TVokora::ScrollBar2Change(int position) {
    if (!created_ || inputFailed_) return;
    view_->setContrast(position, ScrollBar2->maximum());
    PaintBox1->update();
}

void TVokora::ScrollBar3Scroll() {
    if (!created_ || inputFailed_) return;
    view_->releaseViewBuffers();
    recomputeLayout();
    computeColumns();
    PaintBox1->update();
}

void TVokora::ScrollBar4Scroll() {
    ScrollBar3Scroll();
}

void TVokora::ScrollBox1Scroll(int position) {
    if (!created_ || inputFailed_) return;
    if (!view_->moveToColumn(position)) return;
    // Positions that arrive before the columns are computed only move the view: one computation
    // serves them all.
    timePositionDue_->request();
}

void TVokora::timePositionColumns() {
    if (!created_ || inputFailed_ || !view_ || !view_->blocksReady()) return;
    computeColumns();
    PaintBox1->update();
}

void TVokora::setToneMode(int mode) {
    if (!view_->setToneMode(mode)) return;
    emit columnsComputed();
    PaintBox1->update();
}

void TVokora::SpeedButton4Click() {
    int mode = view_->toneMode() - 1;
    if (mode < 0) mode += 2;
    setToneMode(mode);
    SpeedButton4->setText(mode != 0 ? QStringLiteral("fine") : QStringLiteral("normal"));
}

void TVokora::SpeedButton2Click() {
    if (!helpWindow_) {
        auto* help = new THelp();
        help->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow_ = help;
        help->resize(form::kHelpOpenWidth, help->height());
        help->move(x() + form::kHelpOpenOffset, help->y());
        help->show();
    }
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}
