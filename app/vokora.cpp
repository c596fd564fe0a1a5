// The main window's life cycle and the handlers of its controls: each asks the input's state,
// hands the controls' positions to the view and repaints.

#include "app/vokora.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "app/listening_overlay.h"
#include "app/scales_overlay.h"
#include "app/scroll_end.h"
#include "view/form_design.h"
#include "view/geometry.h"
#include "view/paint_box.h"

namespace form = vokora::form;
using Strip = vokora::app::OverviewStrip;

TVokora::TVokora(std::vector<std::string> arguments, vokora::app::DesktopHooks hooks,
                 QWidget* parent)
    : QWidget(parent),
      arguments_(std::move(arguments)),
      hooks_(std::move(hooks)),
      anchors_(QSize(form::kClientWidth, form::kClientHeight)) {
    c_ = vokora::app::buildForm(*this, anchors_);
    c_.PaintBox1->onPaint = [this](QPainter& painter, const QRect& exposed) {
        paintView(painter, exposed);
    };
    overlays_.push_back({[this](QPainter& painter) {
        if (scalesShown_) vokora::app::drawScales(painter, state(), c_.PaintBox1->size());
    }});
    overview_ = new vokora::app::OverviewStrip(this);
    overview_->hide();
    // Tracks are measurements over the picture, and arrive when they are computed: a saved
    // picture is the same whether or not they have.
    tracks_ = new vokora::app::TracksOverlay(
        c_.PaintBox1, [this] { return showsInput() ? &state() : nullptr; }, this);
    overlays_.push_back({[this](QPainter& painter) { tracks_->paint(painter); }, false});
    setUpListening();
    connectControls();
    bindKeys();
    setAcceptDrops(true);

    // What the user turned on last time; without preferences the form as designed.
    preferences_ = preferencesFile_.load();
    scalesShown_ = preferences_.scales;
    const QSize form = preferences_.formSize.isValid() ? preferences_.formSize : size();
    overviewShown_ = preferences_.overview;
    overview_->setVisible(overviewShown_);
    tracks_->setPitchShown(preferences_.pitch);
    tracks_->setFormantsShown(preferences_.formants);
    tracks_->setCeiling(preferences_.ceiling);
    connect(tracks_, &vokora::app::TracksOverlay::choiceChanged, this, [this] {
        preferences_.pitch = tracks_->pitchShown();
        preferences_.formants = tracks_->formantsShown();
        preferences_.ceiling = tracks_->ceiling();
        rememberPreferences();
    });
    if (preferences_.formSize.isValid() || overviewShown_) {
        vokora::app::placeWindow(*this, form + QSize(0, overviewShown_ ? Strip::kHeight : 0));
    }
}

TVokora::~TVokora() {
    // First, while the window is whole: the sound output runs the event loop as it goes, and
    // plays from the session's stream.
    listening_->releaseOutput();
    overview_->setInput(nullptr, nullptr);
    session_.reset();
    delete helpWindow_.data();
}

void TVokora::connectControls() {
    // The picture: values under the pointer, the wheel, its menu.
    c_.PaintBox1->setMouseTracking(true);
    c_.PaintBox1->installEventFilter(this);
    const auto refreshReadout = [this] {
        if (c_.PaintBox1->underMouse()) {
            showReadout(c_.PaintBox1->mapFromGlobal(QCursor::pos()));
        }
    };
    connect(this, &TVokora::columnsComputed, this, refreshReadout);
    connect(this, &TVokora::columnsComputed, tracks_, &vokora::app::TracksOverlay::viewChanged);
    connect(tracks_, &vokora::app::TracksOverlay::arrived, this, refreshReadout);
    connect(c_.ScrollBar1, &QScrollBar::valueChanged, this, &TVokora::ScrollBar1Change);
    connect(c_.ScrollBar2, &QScrollBar::valueChanged, this, &TVokora::ScrollBar2Change);
    // The overview: its greys follow brightness and contrast, its mark the view.
    for (QScrollBar* bar :
         {static_cast<QScrollBar*>(c_.ScrollBar1), static_cast<QScrollBar*>(c_.ScrollBar2),
          static_cast<QScrollBar*>(c_.ScrollBox1Bar)}) {
        connect(bar, &QScrollBar::valueChanged, overview_, qOverload<>(&QWidget::update));
    }
    connect(this, &TVokora::columnsComputed, overview_, qOverload<>(&QWidget::update));
    connect(overview_, &Strip::viewRequested, this, &TVokora::showTimeFromOverview);
    connect(new vokora::app::ScrollEndNotifier(c_.ScrollBar3),
            &vokora::app::ScrollEndNotifier::scrollEnded, this, &TVokora::ScrollBar3Scroll);
    connect(new vokora::app::ScrollEndNotifier(c_.ScrollBar4),
            &vokora::app::ScrollEndNotifier::scrollEnded, this, &TVokora::ScrollBar4Scroll);
    timePositionDue_ = new vokora::app::CoalescedCall([this] { timePositionColumns(); }, this);
    connect(c_.ScrollBox1Bar, &QScrollBar::valueChanged, this, &TVokora::ScrollBox1Scroll);
    connect(c_.SpeedButton4, &QToolButton::clicked, this, &TVokora::SpeedButton4Click);
    connect(c_.SpeedButton2, &QToolButton::clicked, this, &TVokora::SpeedButton2Click);
}

vokora::ViewSettings TVokora::settings() const {
    vokora::ViewSettings s;
    s.width = c_.PaintBox1->width();
    s.height = c_.PaintBox1->height();
    s.brightness = c_.ScrollBar1->value();
    s.contrast = c_.ScrollBar2->value();
    s.window = c_.ScrollBar3->value();
    s.tempo = c_.ScrollBar4->value();
    s.position = c_.ScrollBox1Bar->value();
    s.tone = tone_;
    return s;
}

void TVokora::resizeEvent(QResizeEvent* event) {
    applySize();
    QWidget::resizeEvent(event);
}

QSize TVokora::formSize() const {
    return QSize(width(), std::max(0, height() - (overviewShown_ ? Strip::kHeight : 0)));
}

void TVokora::applySize() {
    const QSize form = formSize();
    const bool formChanged = form != laidOutForm_;
    laidOutForm_ = form;
    // FormCanResize: a new size invalidates the per-view block. The strip's coming and going
    // leaves the form as it is.
    if (formChanged && session_) view().releaseViewBuffers();
    anchors_.apply(form);
    vokora::app::placeTimeBar(c_);
    overview_->setGeometry(0, form.height(), width(), Strip::kHeight);
    if (formChanged || (session_ && !state().blocksReady())) FormResize();
}

void TVokora::setOverviewShown(bool shown) {
    if (shown != overviewShown_) {
        const QSize form = formSize();
        overviewShown_ = shown;
        overview_->setVisible(shown);
        // The window grows by the strip and gives it back. Where it cannot (maximized), the
        // form makes room.
        if (!isMaximized() && !isFullScreen()) {
            resize(form + QSize(0, shown ? Strip::kHeight : 0));
        }
        applySize();
    }
    preferences_.overview = shown;
    rememberPreferences();
}

void TVokora::rememberPreferences() {
    preferencesFile_.save(preferences_);
}

void TVokora::showTimeFromOverview(double seconds, double share) {
    if (!showsInput() || !state().blocksReady()) return;
    c_.ScrollBox1Bar->setValue(vokora::positionPlacing(state(), seconds, share));
}

void TVokora::FormResize() {
    if (!showsInput() || view().layoutRunning()) return;
    recomputeLayout();
    computeColumns();
}

void TVokora::closeEvent(QCloseEvent* event) {
    preferences_.formSize = formSize();
    rememberPreferences();
    listening_->stop();
    if (session_) session_->close();
    if (helpWindow_) helpWindow_->close();
    event->accept();
}

void TVokora::recomputeLayout() {
    view().recomputeLayout(settings(), [this](int availableColumns, int position) {
        // The bar counts columns; its page is the box's visible width.
        const int page = c_.ScrollBox1->width();
        c_.ScrollBox1Bar->setPageStep(page);
        c_.ScrollBox1Bar->setRange(0, vokora::timeBarMaximum(availableColumns, page));
        c_.ScrollBox1Bar->setValue(position);
    });
}

void TVokora::computeColumns() {
    view().computeColumns();
    emit columnsComputed();
}

void TVokora::paintView(QPainter& painter, const QRect& exposed) {
    if (!showsInput()) return;
    const vokora::Picture& picture = state().picture();
    const vokora::PaintBoxLayout layout = vokora::layoutPaintBox(
        picture.width(), picture.height(), c_.PaintBox1->width(), c_.PaintBox1->height());
    // Only the exposed part, as a 32-bit image: Qt draws a 24-bit image through its general span
    // path, which hands every repaint of a tall strip (the play cursor's) to its thread pool in
    // 64-row tasks; a 32-bit one it copies line by line.
    const QRect part =
        exposed.intersected(QRect(0, layout.pictureTop, picture.width(), picture.height()));
    if (!part.isEmpty()) {
        const QImage image(picture.data(), picture.width(), picture.height(), picture.stride(),
                           QImage::Format_BGR888);
        painter.drawImage(part.topLeft(), image.copy(part.translated(0, -layout.pictureTop))
                                              .convertToFormat(QImage::Format_RGB32));
    }
    const QColor face = c_.PaintBox1->palette().color(QPalette::Window);
    for (const form::Rect& r : {layout.right, layout.above}) {
        if (r.width > 0 && r.height > 0) painter.fillRect(r.x, r.y, r.width, r.height, face);
    }
    for (const Overlay& overlay : overlays_) {
        if (overlay.saved || !savingPicture_) overlay.paint(painter);
    }
}

void TVokora::ScrollBar1Change(int position) {
    if (!showsInput()) return;
    view().setBrightness(position, c_.ScrollBar1->maximum());
    c_.PaintBox1->update();
}

void TVokora::ScrollBar2Change(int position) {
    if (!showsInput()) return;
    view().setContrast(position, c_.ScrollBar2->maximum());
    c_.PaintBox1->update();
}

void TVokora::ScrollBar3Scroll() {
    if (!showsInput()) return;
    view().releaseViewBuffers();
    recomputeLayout();
    computeColumns();
    c_.PaintBox1->update();
}

void TVokora::ScrollBar4Scroll() {
    ScrollBar3Scroll();
}

void TVokora::ScrollBox1Scroll(int position) {
    if (!showsInput()) return;
    if (!view().moveToColumn(position)) return;
    // Positions that arrive before the columns are computed only move the view: one computation
    // serves them all.
    timePositionDue_->request();
}

void TVokora::timePositionColumns() {
    if (!showsInput() || !state().blocksReady()) return;
    computeColumns();
    c_.PaintBox1->update();
}

void TVokora::SpeedButton4Click() {
    using vokora::ToneMode;
    tone_ = tone_ == ToneMode::normal ? ToneMode::fine : ToneMode::normal;
    if (session_ && view().setToneMode(tone_)) {
        emit columnsComputed();
        c_.PaintBox1->update();
    }
    c_.SpeedButton4->setText(tone_ == ToneMode::fine ? QStringLiteral("fine")
                                                     : QStringLiteral("normal"));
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
