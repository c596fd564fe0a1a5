// The main window's controls on the example file: what each control recomputes, when the
// geometry bars act, the tone button, the help window, resizing and painting.

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "audio/analysis_stream.h"
#include "gui_support.h"
#include "view/paint_box.h"

using vokora::test::RecordingHooks;
using vokora::test::ScratchCwd;

namespace {

std::vector<double> levelsOf(const vokora::ViewerState& s) {
    return {s.workspace().levels().begin(), s.workspace().levels().end()};
}

std::vector<std::uint8_t> pixels(const vokora::Picture& p) {
    return std::vector<std::uint8_t>(p.data(),
                                     p.data() + static_cast<std::size_t>(p.stride()) * p.height());
}

QList<THelp*> helpWindows() {
    QList<THelp*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* h = qobject_cast<THelp*>(w); h && h->isVisible()) found << h;
    }
    return found;
}

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void componentsSitAtTheirDesignPlacesAndFollowTheirAnchors();
    void firstLayoutFillsThePaintBox();
    void brightnessAndContrastOnlyRemapTheLevels();
    void geometryBarsActOnlyWhenAScrollEnds();
    void timeBarMovesTheView();
    void timeBarPositionsQueuedBehindEachOtherComputeOnce();
    void toneButtonTogglesAndRecomputes();
    void helpButtonKeepsOneWindow();
    void paintBoxShowsThePictureAndFaceColour();

  private:
    std::unique_ptr<ScratchCwd> cwd_;
    std::unique_ptr<RecordingHooks> hooks_;
    std::unique_ptr<TVokora> window_;
    std::unique_ptr<QSignalSpy> computed_;  // every computation of the columns
    int computations() const { return static_cast<int>(computed_->count()); }
};

void ControlsTest::init() {
    cwd_ = std::make_unique<ScratchCwd>();
    hooks_ = std::make_unique<RecordingHooks>();
    window_ = std::make_unique<TVokora>(
        std::vector<std::string>{vokora::test::examplePath().toStdString()}, hooks_->hooks());
    computed_ = std::make_unique<QSignalSpy>(window_.get(), &TVokora::columnsComputed);
    QCOMPARE(vokora::test::showConverted(*window_), QString());
    // The view as the whole stream gives it; from here on each computation is a control's.
    computed_->clear();
}

void ControlsTest::cleanup() {
    computed_.reset();
    window_.reset();
    hooks_.reset();
    cwd_.reset();
}

void ControlsTest::componentsSitAtTheirDesignPlacesAndFollowTheirAnchors() {
    TVokora& w = *window_;
    QCOMPARE(w.size(), QSize(484, 437));
    struct Placed {
        QWidget* widget;
        QRect design;
        QRect grown;  // after growing the client area by 100 x 50
    } placed[] = {
        {w.components().ScrollBar1, {30, 23, 10, 383}, {30, 23, 10, 433}},
        {w.components().ScrollBar2, {16, 23, 10, 383}, {16, 23, 10, 433}},
        {w.components().ScrollBar3, {75, 1, 369, 10}, {75, 1, 469, 10}},
        {w.components().ScrollBar4, {75, 14, 369, 9}, {75, 14, 469, 9}},
        {w.components().ScrollBox1, {34, 406, 452, 14}, {34, 456, 552, 14}},
        {w.components().SpeedButton4, {0, 0, 65, 17}, {0, 0, 65, 17}},
        {w.components().SpeedButton2, {449, 0, 33, 21}, {549, 0, 33, 21}},
        {w.components().PaintBox1, {37, 23, 447, 383}, {37, 23, 547, 433}},
        {w.components().ProgressBar1, {75, 30, 369, 20}, {75, 30, 369, 20}},
    };
    for (const Placed& p : placed)
        QCOMPARE(p.widget->geometry(), p.design);
    QVERIFY(!w.components().ProgressBar1->isVisible());
    QCOMPARE(w.components().SpeedButton4->text(), QString("normal"));
    QCOMPARE(w.components().ScrollBar1->toolTip(), QString("яркость"));
    QCOMPARE(w.components().ScrollBar2->toolTip(), QString("контрастность"));
    QCOMPARE(w.components().ScrollBar3->toolTip(), QString("длительность окна"));
    QCOMPARE(w.components().ScrollBar4->toolTip(), QString("темр"));
    QCOMPARE(w.components().SpeedButton4->toolTip(), QString("фильтр тонов"));

    w.resize(584, 487);
    for (const Placed& p : placed)
        QCOMPARE(p.widget->geometry(), p.grown);
}

void ControlsTest::firstLayoutFillsThePaintBox() {
    const vokora::ViewerState& s = window_->state();
    QVERIFY(s.blocksReady());
    QCOMPARE(s.columnCount(), 447);
    QCOMPARE(s.pictureHeight(), 383);
    QCOMPARE(s.windowLength(), 512);
    QCOMPARE(s.availableColumns(), 4000);  // 4 s at 1 ms per column
    QCOMPARE(window_->components().ScrollBox1Bar->maximum(), 4000 - 452);
    QCOMPARE(window_->components().ScrollBox1Bar->pageStep(), 452);

    // A resize lays the view out again at the new size.
    window_->resize(600, 500);
    QCOMPARE(s.columnCount(), 563);
    QCOMPARE(s.pictureHeight(), 446);
    QCOMPARE(s.picture().width(), 563);
    QCOMPARE(computations(), 1);
}

void ControlsTest::brightnessAndContrastOnlyRemapTheLevels() {
    const vokora::ViewerState& s = window_->state();
    const std::vector<double> levels = levelsOf(s);
    auto before = pixels(s.picture());
    const int computed = computations();

    window_->components().ScrollBar1->setValue(-400);
    QCOMPARE(s.brightnessOffset(), 2000.0);
    auto brighter = pixels(s.picture());
    QVERIFY(brighter != before);

    window_->components().ScrollBar2->setValue(500);
    QVERIFY(pixels(s.picture()) != brighter);
    QCOMPARE(computations(), computed);
    QVERIFY(levelsOf(s) == levels);

    // Back to the start: the same picture as before.
    window_->components().ScrollBar1->setValue(0);
    window_->components().ScrollBar2->setValue(0);
    QVERIFY(pixels(s.picture()) == before);
}

void ControlsTest::geometryBarsActOnlyWhenAScrollEnds() {
    const vokora::ViewerState& s = window_->state();
    QScrollBar* bar = window_->components().ScrollBar3;
    int computed = computations();

    // Dragging the thumb: nothing until it is released, then one layout.
    bar->setSliderDown(true);
    bar->setSliderPosition(300000);
    bar->setSliderPosition(500000);  // 232 ms: 1392 points, a 2048-point window
    QCOMPARE(bar->value(), 500000);
    QCOMPARE(computations(), computed);
    QCOMPARE(s.windowLength(), 512);
    bar->setSliderDown(false);
    QCOMPARE(computations(), ++computed);
    QCOMPARE(s.windowLength(), 2048);

    // A click on the groove pages while the mouse is held; the release lays out once.
    QScrollBar* tempo = window_->components().ScrollBar4;
    const QPoint nearRightEnd(tempo->width() - 20, tempo->height() / 2);
    QTest::mousePress(tempo, Qt::LeftButton, {}, nearRightEnd);
    QVERIFY(tempo->value() > 0);
    QCOMPARE(computations(), computed);
    QTest::mouseRelease(tempo, Qt::LeftButton, {}, nearRightEnd);
    QTRY_COMPARE(computations(), computed + 1);
    ++computed;
    QVERIFY(s.columnStep() < 48.0);

    // A key press is a whole scroll action.
    tempo->setFocus();
    QTest::keyClick(tempo, Qt::Key_Left);
    QCOMPARE(computations(), ++computed);
}

void ControlsTest::timeBarMovesTheView() {
    const vokora::ViewerState& s = window_->state();
    const int computed = computations();
    window_->components().ScrollBox1Bar->setValue(1000);
    QCOMPARE(s.viewPosition(), 48000.0);
    // The columns are computed from the event loop.
    QTRY_COMPARE(computations(), computed + 1);
    window_->components().ScrollBox1Bar->setValue(window_->components().ScrollBox1Bar->maximum());
    QCOMPARE(s.viewPosition(), (4000 - 452) * 48.0);
}

void ControlsTest::timeBarPositionsQueuedBehindEachOtherComputeOnce() {
    const vokora::ViewerState& s = window_->state();
    const int computed = computations();
    // Queued as a drag's positions are behind a long computation.
    const int positions[] = {100, 101, 700, 2200, 1900, 3001};
    for (int position : positions) {
        QMetaObject::invokeMethod(window_->components().ScrollBox1Bar, "setValue",
                                  Qt::QueuedConnection, Q_ARG(int, position));
    }
    QTRY_COMPARE(s.viewPosition(), 3001 * 48.0);
    QTRY_VERIFY(computations() > computed);
    QTest::qWait(20);
    QCOMPARE(computations(), computed + 1);

    // The same picture and levels as a state that went straight there.
    vokora::OpenedStream opened =
        vokora::openAnalysisStream(vokora::test::examplePath().toStdString(), "");
    QVERIFY(opened.stream);
    const TVokora& w = *window_;
    vokora::ViewerState fresh;
    vokora::startView(fresh, std::move(opened.stream->reader),
                      {.width = w.components().PaintBox1->width(),
                       .height = w.components().PaintBox1->height(),
                       .brightness = w.components().ScrollBar1->value(),
                       .contrast = w.components().ScrollBar2->value(),
                       .window = w.components().ScrollBar3->value(),
                       .tempo = w.components().ScrollBar4->value(),
                       .position = 3001});
    QVERIFY(levelsOf(s) == levelsOf(fresh));
    QVERIFY(pixels(s.picture()) == pixels(fresh.picture()));
}

void ControlsTest::toneButtonTogglesAndRecomputes() {
    const vokora::ViewerState& s = window_->state();
    const std::vector<double> normalLevels = levelsOf(s);
    const int computed = computations();

    window_->components().SpeedButton4->click();
    QCOMPARE(window_->components().SpeedButton4->text(), QString("fine"));
    QCOMPARE(s.toneMode(), vokora::ToneMode::fine);
    QCOMPARE(computations(), computed + 1);
    QVERIFY(levelsOf(s) != normalLevels);

    window_->components().SpeedButton4->click();
    QCOMPARE(window_->components().SpeedButton4->text(), QString("normal"));
    QCOMPARE(s.toneMode(), vokora::ToneMode::normal);
    QCOMPARE(computations(), computed + 2);
    QVERIFY(levelsOf(s) == normalLevels);
}

void ControlsTest::helpButtonKeepsOneWindow() {
    window_->components().SpeedButton2->click();
    window_->components().SpeedButton2->click();
    QCOMPARE(helpWindows().size(), 1);
    THelp* help = window_->helpWindow();
    QVERIFY(help);
    QCOMPARE(help->width(), 300);
    QCOMPARE(help->x(), window_->x() + 50);
    QCOMPARE(help->windowTitle(), QString("Help"));
    QCOMPARE(help->Memo1->toPlainText(), THelp::helpText());
    QVERIFY(help->Memo1->isReadOnly());

    // Moved and resized by the user, then closed with Escape.
    help->move(help->x() + 200, help->y());
    help->resize(500, 150);
    QTest::keyClick(help->Memo1, Qt::Key_Escape);
    QTRY_VERIFY(!window_->helpWindow());
    QCOMPARE(helpWindows().size(), 0);

    // The next press makes a fresh window at the design place.
    window_->components().SpeedButton2->click();
    QVERIFY(window_->helpWindow());
    QCOMPARE(window_->helpWindow()->width(), 300);
    QCOMPARE(window_->helpWindow()->x(), window_->x() + 50);
    window_->helpWindow()->close();
    QTRY_VERIFY(!window_->helpWindow());
}

void ControlsTest::paintBoxShowsThePictureAndFaceColour() {
    // The example fills the box; a 0.2 s file gives 200 columns and face colour beyond them.
    const QString shortFile = cwd_->path() + "/short.wav";
    vokora::test::writeSineWav(shortFile, 8000, 1600, 1000.0);
    TVokora shortWindow({shortFile.toStdString()}, hooks_->hooks());
    QCOMPARE(shortWindow.FormCreate(), vokora::app::StartResult::running);
    shortWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortWindow));
    QTRY_VERIFY_WITH_TIMEOUT(shortWindow.state().streamComplete(), vokora::test::kConversionWaitMs);
    QCOMPARE(shortWindow.state().columnCount(), 200);

    for (TVokora* w : {window_.get(), &shortWindow}) {
        const vokora::ViewerState& s = w->state();
        const QImage shown =
            w->components().PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB888);
        const vokora::Picture expected = vokora::renderPaintBox(
            s.picture(), w->components().PaintBox1->width(), w->components().PaintBox1->height());
        QCOMPARE(shown.size(), QSize(expected.width(), expected.height()));
        for (int y = 0; y < shown.height(); ++y) {
            const uchar* line = shown.constScanLine(y);
            const std::uint8_t* want = expected.scanLine(y);
            for (int x = 0; x < shown.width(); ++x) {
                // QImage RGB888 is red, green, blue; the picture is blue, green, red.
                if (line[3 * x] != want[3 * x + 2] || line[3 * x + 1] != want[3 * x + 1] ||
                    line[3 * x + 2] != want[3 * x]) {
                    QFAIL(qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
                }
            }
        }
    }
    const QImage shortShown = shortWindow.components().PaintBox1->grab().toImage();
    QCOMPARE(shortShown.pixelColor(300, 100), QColor::fromRgb(vokora::form::kFaceColour));
}

int main(int argc, char** argv) {
    vokora::app::VokoraApplication app(argc, argv);
    ControlsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "controls_test.moc"
