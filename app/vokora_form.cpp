#include "app/vokora_form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include "view/form_design.h"
#include "view/geometry.h"

namespace vokora::app {
namespace {

QRect designRect(const form::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

MarkedScrollBar* makeBar(QWidget* parent, const char* name, Qt::Orientation orientation, int max,
                         const QString& hint) {
    auto* bar = new MarkedScrollBar(orientation, parent);
    bar->setObjectName(name);
    bar->setRange(-max, max);
    bar->setValue(0);
    // Steps that move visibly: a hundredth of the range per arrow, a tenth per page.
    bar->setSingleStep(2 * max / 100);
    bar->setPageStep(2 * max / 10);
    bar->setToolTip(hint);
    return bar;
}

template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

void setUpWindow(QWidget& window) {
    window.setObjectName("TVokora");
    window.setWindowTitle(QStringLiteral("Vokora"));
    QFont face("MS Sans Serif");
    face.setPixelSize(13);
    window.setFont(face);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(form::kFaceColour));
    window.setPalette(palette);
    placeWindow(window, QSize(form::kClientWidth, form::kClientHeight));
}

// The time position: a lime bar along the bottom of a box a little taller than it.
MarkedScrollBar* makeTimeBar(QWidget* box) {
    auto* bar = named(new MarkedScrollBar(Qt::Horizontal, box), "ScrollBox1Bar");
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: #00ff00; height: 9px; margin: 0 9px 0 9px; }"
        "QScrollBar::handle:horizontal { background: #a0a0a0; min-width: 12px; }"
        "QScrollBar::add-line:horizontal { background: #c8c8c8; width: 9px;"
        " subcontrol-position: right; subcontrol-origin: margin; }"
        "QScrollBar::sub-line:horizontal { background: #c8c8c8; width: 9px;"
        " subcontrol-position: left; subcontrol-origin: margin; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }"));
    // Columns over the box's width until the first layout sets the stream's width.
    bar->setPageStep(form::kTimeBox.width);
    bar->setRange(0, timeBarMaximum(form::kInitialTimeRange, form::kTimeBox.width));
    bar->setSingleStep(1);
    return bar;
}

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = named(new QToolButton(parent), name);
    button->setText(caption);
    return button;
}

}  // namespace

void placeWindow(QWidget& window, QSize clientSize) {
    // At the design place, unless that is partly off the screen (small screens, large scale
    // factors).
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1 << 20, 1 << 20);
    const form::Rect placed =
        form::fitOnScreen({form::kLeft, form::kTop, clientSize.width(), clientSize.height()},
                          {screen.x(), screen.y(), screen.width(), screen.height()});
    window.move(placed.x, placed.y);
    window.resize(placed.width, placed.height);
}

void PaintBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (onPaint) onPaint(painter, event->rect());
}

VokoraComponents buildForm(QWidget& window, AnchorLayout& anchors) {
    setUpWindow(window);
    VokoraComponents c;
    QWidget* w = &window;
    const auto place = [&](QWidget* widget, const form::Rect& r, int sides) {
        anchors.place(widget, designRect(r), sides);
    };
    c.ScrollBar1 =
        makeBar(w, "ScrollBar1", Qt::Vertical, form::kDisplayBarMax, QStringLiteral("яркость"));
    c.ScrollBar1->setMaximumWidth(form::kVerticalBarWidthLimit);
    c.ScrollBar1->setRestingValue(0);
    place(c.ScrollBar1, form::kBrightnessBar, AnchorLeft | AnchorTop | AnchorBottom);
    c.ScrollBar2 = makeBar(w, "ScrollBar2", Qt::Vertical, form::kDisplayBarMax,
                           QStringLiteral("контрастность"));
    c.ScrollBar2->setMaximumWidth(form::kVerticalBarWidthLimit);
    c.ScrollBar2->setRestingValue(0);
    place(c.ScrollBar2, form::kContrastBar, AnchorLeft | AnchorTop | AnchorBottom);
    c.ScrollBar3 = makeBar(w, "ScrollBar3", Qt::Horizontal, form::kGeometryBarMax,
                           QStringLiteral("длительность окна"));
    place(c.ScrollBar3, form::kWindowDurationBar, AnchorLeft | AnchorTop | AnchorRight);
    c.ScrollBar4 =
        makeBar(w, "ScrollBar4", Qt::Horizontal, form::kGeometryBarMax, QStringLiteral("темр"));
    place(c.ScrollBar4, form::kTempoBar, AnchorLeft | AnchorTop | AnchorRight);

    c.ScrollBox1 = named(new QWidget(w), "ScrollBox1");
    place(c.ScrollBox1, form::kTimeBox, AnchorLeft | AnchorRight | AnchorBottom);
    c.ScrollBox1Bar = makeTimeBar(c.ScrollBox1);

    c.SpeedButton4 = makeButton(w, "SpeedButton4", QStringLiteral("normal"));
    c.SpeedButton4->setCheckable(true);
    c.SpeedButton4->setToolTip(QStringLiteral("фильтр тонов"));
    place(c.SpeedButton4, form::kToneButton, AnchorLeft | AnchorTop);
    c.SpeedButton2 = makeButton(w, "SpeedButton2", QStringLiteral("Help"));
    place(c.SpeedButton2, form::kHelpButton, AnchorTop | AnchorRight);

    c.PaintBox1 = named(new PaintBox(w), "PaintBox1");
    place(c.PaintBox1, form::kPaintBox, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);
    c.ProgressBar1 = named(new QProgressBar(w), "ProgressBar1");
    place(c.ProgressBar1, form::kProgressBar, AnchorLeft | AnchorTop);
    c.ProgressBar1->hide();
    c.Label1 = named(new QLabel(w), "Label1");
    place(c.Label1, form::kLabel, AnchorLeft | AnchorBottom);
    return c;
}

void placeTimeBar(const VokoraComponents& c) {
    const int thickness = form::kTimeBarThickness;
    c.ScrollBox1Bar->setGeometry(0, c.ScrollBox1->height() - thickness, c.ScrollBox1->width(),
                                 thickness);
}

}  // namespace vokora::app
