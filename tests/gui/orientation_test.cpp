// Finding one's way in a recording: the overview strip, the scales with their units, the
// settings line and the level legend, the focus mark and the display bars' resting value, the
// help window's keys.

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/command_line.h"
#include "app/control_help.h"
#include "app/overlay_text.h"
#include "app/scales_overlay.h"
#include "gui_support.h"
#include "view/readout.h"

using vokora::app::OverviewStrip;
using vokora::test::HeldConversion;
using vokora::test::RecordingHooks;
using vokora::test::ScratchCwd;

namespace {

// The rectangles a widget is asked to repaint.
class PaintSpy : public QObject {
  public:
    // The filter lasts as long as the spy does, because Qt drops an event filter when its object
    // is destroyed. Painting from before the spy exists is therefore never counted.
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Grabbing a widget also sends it a paint event, so a test must read these rectangles
        // before it grabs the widget again.
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
        // Returning false passes the event on, so the widget still paints as usual while it is
        // watched.
        return false;
    }
};

QImage grabbed(QWidget* widget) {
    // The grab renders the widget afresh, without waiting for a repaint on the screen. RGB888 has
    // no alpha channel, so pixels compare by colour alone.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

// The time bar's scroll ended at `value` for a geometry bar (window duration, tempo).
void scrollTo(QScrollBar* bar, int value) {
    // With the slider down the new position counts as part of a drag, and letting it go emits
    // sliderReleased. A plain setValue would change the value without that end of a drag.
    bar->setSliderDown(true);
    bar->setSliderPosition(value);
    bar->setSliderDown(false);
}

// Chooses the entry `text` of the picture's context menu.
void chooseFromPictureMenu(TVokora& w, const QString& text) {
    bool chosen = false;
    // The timer is queued before the menu opens, because the check after sendEvent expects the
    // choice to be made by then. The lambda has to run in the menu's own event loop, which also
    // keeps its reference to chosen valid.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            if (a->text() != text) continue;
            // Return triggers the active entry, so the entry has to be made active first.
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            chosen = true;
            return;
        }
        // With no entry of that text the menu is closed, so that its event loop ends and the test
        // fails on the check below instead of hanging.
        menu->close();
    });
    QWidget* box = w.components().PaintBox1;
    const QPoint at(box->width() / 2, box->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
    // A failure here leaves only this helper. The calling test is marked as failed but runs on to
    // its next line.
    QVERIFY2(chosen, qPrintable(text));
}

// Whether pixel column x of the strip shows only the face colour between the mark's top edge
// and the time scale's labels.
bool onlyFace(const QImage& strip, int x) {
    // A single pixel of another colour in these rows is enough to count the column as filled, and
    // the tests use the negated result in that sense. The column must lie inside the image.
    const QColor face = QColor::fromRgb(vokora::form::kFaceColour);
    for (int y = 3; y < strip.height() / 2; ++y) {
        if (strip.pixelColor(x, y) != face) return false;
    }
    return true;
}

// Input seconds in the middle of the picture.
double middleSeconds(const vokora::ViewerState& s) {
    // This is half way along the span the columns cover, so for a picture from 1.0 s to 1.447 s it
    // gives 1.2235 s.
    const vokora::TimeSpan span = vokora::coveredSpan(s);
    return (span.from + span.to) / 2;
}

}  // namespace

// Qt Test runs init before and cleanup after each slot, so every test starts with a new window on
// the example file and may resize it, scroll it or replace it. The window takes its hooks from
// hooks_, so the hooks are made before it and dropped after it.
class OrientationTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void theOverviewGrowsTheWindowAndLeavesTheFormAsItIs();
    void theOverviewShowsTheWholeFileAndItsMarkFollowsTheView();
    void theOverviewFillsInAsTheConversionGoes();
    void clickingTheOverviewCentresThePictureThere();
    void draggingTheMarkScrolls();
    void marksOfTheWindowShowAtTheirTimes();
    void scaleLabelsLieWhollyInsideThePicture();
    void theSettingsLineAndTheLegendSayWhatThePictureIs();
    void theFocusedBarIsMarkedAndHomeRestsTheDisplayBars();
    void helpListsTheKeysAndFormatsBelowTheDesignText();

  private:
    void startOn(const QString& path);
    std::unique_ptr<ScratchCwd> cwd_;
    std::unique_ptr<RecordingHooks> hooks_;
    std::unique_ptr<TVokora> window_;
};

void OrientationTest::init() {
    cwd_ = std::make_unique<ScratchCwd>();
    hooks_ = std::make_unique<RecordingHooks>();
    startOn(vokora::test::examplePath());
}

void OrientationTest::startOn(const QString& path) {
    // On a second call the new window is built before the old one is destroyed by the assignment.
    // A reference to the earlier window is invalid afterwards and has to be taken again.
    window_ =
        std::make_unique<TVokora>(std::vector<std::string>{path.toStdString()}, hooks_->hooks());
    QCOMPARE(vokora::test::showConverted(*window_), QString());
}

void OrientationTest::cleanup() {
    // The window goes first, while the hooks it was given and the scratch directory still exist.
    window_.reset();
    hooks_.reset();
    cwd_.reset();
}

void OrientationTest::theOverviewGrowsTheWindowAndLeavesTheFormAsItIs() {
    TVokora& w = *window_;
    QVERIFY(!w.overviewShown());
    QVERIFY(!w.overviewStrip()->isVisible());
    const QSize size = w.size();
    const QRect box = w.components().PaintBox1->geometry();
    const QRect label = w.components().Label1->geometry();
    // The spy starts before the key is pressed, so a column computation set off by showing the
    // strip would be counted.
    const QSignalSpy computed(&w, &TVokora::columnsComputed);
    QTest::keyClick(&w, Qt::Key_O);
    QVERIFY(w.overviewShown());
    QCOMPARE(w.size(), size + QSize(0, OverviewStrip::kHeight));
    // The form's size leaves the strip out: the window grows by kHeight, but the form keeps the
    // size it had.
    QCOMPARE(w.formSize(), size);
    QCOMPARE(w.overviewStrip()->geometry(),
             QRect(0, size.height(), size.width(), OverviewStrip::kHeight));
    QVERIFY(w.overviewStrip()->isVisible());
    // The form, its picture and the readout line stay where they were: nothing is computed.
    QCOMPARE(w.components().PaintBox1->geometry(), box);
    QCOMPARE(w.components().Label1->geometry(), label);
    QCOMPARE(computed.count(), 0);
    // A wider window: the strip follows its width.
    w.resize(600, w.height());
    QCOMPARE(w.overviewStrip()->width(), 600);
    QCOMPARE(w.components().PaintBox1->height(), box.height());
    QTest::keyClick(&w, Qt::Key_O);
    QVERIFY(!w.overviewShown());
    QVERIFY(!w.overviewStrip()->isVisible());
    // Hiding the strip takes back only its height. The width of 600 set in between stays.
    QCOMPARE(w.size(), QSize(600, size.height()));
    // The picture's menu shows and hides it as well.
    chooseFromPictureMenu(w, "Overview");
    QVERIFY(w.overviewShown() && w.overviewStrip()->isVisible());
    QCOMPARE(w.size(), QSize(600, size.height() + OverviewStrip::kHeight));
    chooseFromPictureMenu(w, "Overview");
    QVERIFY(!w.overviewShown());
    QCOMPARE(w.size(), QSize(600, size.height()));
}

void OrientationTest::theOverviewShowsTheWholeFileAndItsMarkFollowsTheView() {
    TVokora& w = *window_;
    w.setOverviewShown(true);
    OverviewStrip* strip = w.overviewStrip();
    const QColor face = QColor::fromRgb(vokora::form::kFaceColour);
    // Filled in over the whole width: no pixel column is all face colour.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The lambda grabs the strip anew on each try, since the columns fill in while the
            // test waits. One column of plain face colour, in any place, means another try.
            const QImage image = grabbed(strip);
            for (int x = 0; x < image.width(); ++x) {
                bool onlyFace = true;
                for (int y = 0; y < image.height() && onlyFace; ++y)
                    onlyFace = image.pixelColor(x, y) == face;
                if (onlyFace) return false;
            }
            return true;
        }(),
        vokora::test::kConversionWaitMs);
    // The example is 4 s of stream: 447 ms of it fill 447 / 4000 of the strip's 484 pixels.
    const double perSecond = 484 / 4.0;
    const vokora::ViewerState& s = w.state();
    QVERIFY(std::abs(strip->visibleMark().left()) < 0.01);
    QVERIFY(std::abs(strip->visibleMark().width() - 0.447 * perSecond) < 0.01);
    // The time bar counts milliseconds: 2000 puts the left edge at 2 s, which is pixel 242 of the
    // strip.
    w.components().ScrollBox1Bar->setValue(2000);
    QVERIFY(std::abs(strip->visibleMark().left() - 2.0 * perSecond) < 0.01);
    // The fastest tempo: 447 columns 6.496 samples apart.
    scrollTo(w.components().ScrollBar4, 1000000);
    // 447 columns of 6.496 samples are about 2904 samples or 0.0605 s, so the mark shrinks to
    // about 7.3 pixels. Its left edge must stay at 2 s, because a change of tempo keeps the start
    // of the view.
    QVERIFY(std::abs(strip->visibleMark().width() - 447 * s.columnStep() / 48000 * perSecond) <
            0.01);
    QVERIFY(std::abs(strip->visibleMark().left() - 2.0 * perSecond) < 0.01);
}

void OrientationTest::theOverviewFillsInAsTheConversionGoes() {
    // A conversion held halfway through the example's 4 s: the strip shows the half written,
    // the face colour beyond it, and the view's mark already in place; once released, all of it.
    window_.reset();
    // The hold has to exist before the window starts converting, or the conversion could run past
    // the half. 2 * 48000 is 2 s of the stream at 48000 samples a second.
    auto held = std::make_unique<HeldConversion>(2 * 48000);
    window_ = std::make_unique<TVokora>(
        std::vector<std::string>{vokora::test::examplePath().toStdString()}, hooks_->hooks());
    TVokora& w = *window_;
    // FormCreate returns while the conversion is still running, which is the state this test
    // needs. The startOn helper is not used because it expects a converted file.
    QCOMPARE(w.FormCreate(), vokora::app::StartResult::running);
    w.setOverviewShown(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Two waits are needed: first for the conversion to reach the hold, then for the window's
    // state to take in the samples written up to there. Only then do the bounds below, worked out
    // from heldAt, describe what the strip can show.
    QTRY_VERIFY_WITH_TIMEOUT(held->heldAt() > 0, vokora::test::kConversionWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.state().streamSampleCount() >= held->heldAt(),
                             vokora::test::kConversionWaitMs);
    OverviewStrip* strip = w.overviewStrip();
    const double total = static_cast<double>(strip->axis().totalSamples);
    QVERIFY(total >= 4 * 48000);
    // Columns are ready once their 85 ms window lies in the stream (4.3 ms of it beyond the
    // centre); a pixel either side for the rounding.
    const double width = strip->width();
    // 4200 samples are 87.5 ms, a little more than the whole window, so columns left of this bound
    // have all the samples they need. With the hold at 96000 of 192000 samples and a strip of 484
    // pixels, filled is 230 and empty is 244. The pixels between the two are not tested.
    const int filled = static_cast<int>((held->heldAt() - 4200) / total * width) - 1;
    const int empty = static_cast<int>(held->heldAt() / total * width) + 2;
    // This keeps both loops below meaningful: if the hold lay too near either end, one of them
    // would test few columns or none.
    QVERIFY(filled > width / 3 && empty < width * 0.6);
    // The strip fills in after the samples arrive, so the test waits for the last column it
    // expects before looking at them all.
    QTRY_VERIFY_WITH_TIMEOUT(!onlyFace(grabbed(strip), filled - 1),
                             vokora::test::kConversionWaitMs);
    // Both loops read the same image, so the filled and the empty part are judged at one moment.
    QImage image = grabbed(strip);
    for (int x = 0; x < filled; ++x)
        QVERIFY2(!onlyFace(image, x), qPrintable(QString::number(x)));
    for (int x = empty; x < image.width(); ++x)
        QVERIFY2(onlyFace(image, x), qPrintable(QString::number(x)));
    // The conversion must still be held here, or the empty part would prove nothing.
    QVERIFY(w.converting());
    // The mark is scaled by the length of the whole file and not by the part converted so far, so
    // it has its final width already.
    QVERIFY(std::abs(strip->visibleMark().width() - 0.447 * 48000 / total * width) < 0.01);
    held->release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.converting(), vokora::test::kConversionWaitMs);
    // The end of the conversion does not mean that the strip has drawn its last columns, so there
    // is a second wait for the rightmost one.
    QTRY_VERIFY_WITH_TIMEOUT(!onlyFace(grabbed(strip), strip->width() - 1),
                             vokora::test::kConversionWaitMs);
    image = grabbed(strip);
    for (int x = 0; x < image.width(); ++x)
        QVERIFY2(!onlyFace(image, x), qPrintable(QString::number(x)));
}

void OrientationTest::clickingTheOverviewCentresThePictureThere() {
    TVokora& w = *window_;
    w.setOverviewShown(true);
    OverviewStrip* strip = w.overviewStrip();
    const vokora::ViewerState& s = w.state();
    // The places go right, left and right again, so the picture has to move both ways, and none is
    // so near an end that the view would be stopped there.
    for (int x : {300, 100, 250}) {
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, strip->height() / 2));
        const double clicked = strip->axis().secondsAtShare(x / double(strip->width()));
        // The picture can only start at whole steps, so its middle may miss the clicked time by up
        // to one column. At pixel 300 of 484 the time is 300 / 484 * 4, about 2.479 s, and at this
        // tempo a column is 1 ms.
        QVERIFY2(std::abs(middleSeconds(s) - clicked) <= s.columnStep() / 48000,
                 qPrintable(QString("%1 s for %2 s").arg(middleSeconds(s)).arg(clicked)));
        QVERIFY(std::abs(strip->visibleMark().center().x() - x) <= 1);
    }
    // Near either end the picture goes as far as it can.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(2, strip->height() / 2));
    QCOMPARE(w.components().ScrollBox1Bar->value(), 0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 2, strip->height() / 2));
    QCOMPARE(w.components().ScrollBox1Bar->value(), w.components().ScrollBox1Bar->maximum());
}

void OrientationTest::draggingTheMarkScrolls() {
    TVokora& w = *window_;
    w.setOverviewShown(true);
    OverviewStrip* strip = w.overviewStrip();
    const vokora::ViewerState& s = w.state();
    w.components().ScrollBox1Bar->setValue(1000);
    const QRectF mark = strip->visibleMark();
    // With the view at 1 s the mark begins at pixel 121 and is about 54 pixels wide, so 10 pixels
    // in is well inside it. A press outside the mark would centre the picture there instead.
    const QPoint taken(static_cast<int>(mark.left()) + 10, strip->height() / 2);
    // Taking the mark moves nothing; dragging it moves the picture with the pointer.
    const double first = vokora::coveredSpan(s).from;
    QTest::mousePress(strip, Qt::LeftButton, {}, taken);
    QVERIFY(std::abs(vokora::coveredSpan(s).from - first) <= 0.001);
    // The event is built by hand to state the buttons held during the move: the left one here,
    // none in the hover further down. In a move event the button argument itself is NoButton.
    QMouseEvent move(QEvent::MouseMove, taken + QPoint(50, 0),
                     strip->mapToGlobal(taken + QPoint(50, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    // 50 of the strip's 484 pixels are 50 * 4 / 484, about 0.413 s, so the view goes from 1 s to
    // about 1.413 s.
    const double moved = 50 * 4.0 / strip->width();
    QVERIFY2(std::abs(vokora::coveredSpan(s).from - (first + moved)) <= 0.001,
             qPrintable(QString::number(vokora::coveredSpan(s).from)));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, taken + QPoint(50, 0));
    // Without the button held the pointer moves nothing.
    const int position = w.components().ScrollBox1Bar->value();
    // The pointer goes back to where the mark was taken, so a drag that had outlived the release
    // would scroll the picture back and change the bar.
    QMouseEvent hover(QEvent::MouseMove, taken, strip->mapToGlobal(taken), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &hover);
    QCOMPARE(w.components().ScrollBox1Bar->value(), position);
}

void OrientationTest::marksOfTheWindowShowAtTheirTimes() {
    TVokora& w = *window_;
    w.setOverviewShown(true);
    OverviewStrip* strip = w.overviewStrip();
    w.components().ScrollBox1Bar->setValue(3000);  // the view's mark out of the way
    // Truncated to the pixel that holds the time: at 484 pixels for 4 s, 0.5 s is pixel 60, 1.5 s
    // is pixel 181 and 2 s is pixel 242.
    const auto xOf = [&](double seconds) {
        return static_cast<int>(strip->axis().shareOfSeconds(seconds) * strip->width());
    };
    const int y = strip->height() / 3;
    // The marks are drawn over the summary, so their exact colours depend on what lies below. The
    // tests therefore compare the red and blue channels by a margin.
    const auto bluish = [](QColor c) { return c.blue() > c.red() + 20; };
    const auto reddish = [](QColor c) { return c.red() > c.blue() + 100; };
    QImage image = grabbed(strip);
    // Checked before any mark is set, so that blue found here later comes from the span mark and
    // not from the summary.
    QVERIFY(!bluish(image.pixelColor(xOf(1.5), y)));
    strip->setSpanMark(vokora::TimeSpan{1.0, 2.0});
    strip->setLineMark(0.5);
    image = grabbed(strip);
    QVERIFY(bluish(image.pixelColor(xOf(1.5), y)));
    QVERIFY(bluish(image.pixelColor(xOf(1.0) + 2, y)));
    QVERIFY(!bluish(image.pixelColor(xOf(1.0) - 3, y)));
    QVERIFY(!bluish(image.pixelColor(xOf(2.0) + 3, y)));
    QVERIFY(reddish(image.pixelColor(xOf(0.5), y)));
    QVERIFY(!reddish(image.pixelColor(xOf(0.5) + 4, y)));

    // Moved at the display's pace, the line repaints only the pixels it leaves and enters.
    const int x = xOf(0.5);
    // The line is first set to the exact left edge of its pixel, so that a move of a tenth of a
    // pixel stays within that pixel and one of 20 pixels ends exactly 20 further on.
    const double atX = strip->axis().secondsAtShare(static_cast<double>(x) / strip->width());
    const double pixel =
        strip->axis().secondsAtShare(1.0 / strip->width()) - strip->axis().secondsAtShare(0);
    strip->setLineMark(atX);
    // The summary filled in (until then its columns repaint the strip).
    QTRY_VERIFY_WITH_TIMEOUT(!w.converting() && !onlyFace(grabbed(strip), strip->width() - 1),
                             vokora::test::kConversionWaitMs);
    // Repaints still waiting from the grabs and the last columns are let through first, or the spy
    // would count them as the line's.
    QTest::qWait(50);
    PaintSpy spy(strip);
    // No events are handled between the two calls, so their repaints merge into one paint event
    // and the spy expects a single rectangle.
    strip->setLineMark(atX + pixel / 10);
    strip->setLineMark(atX + 20 * pixel);
    QTRY_COMPARE(spy.rects.size(), 1);
    // The rectangle may reach two pixels past the old line at x and the new one at x + 20. For x =
    // 60 that is 58 to 82, while a repaint of the whole strip would start at 0.
    QVERIFY2(spy.rects[0].left() >= x - 2 && spy.rects[0].right() <= x + 22,
             qPrintable(QString("%1 .. %2").arg(spy.rects[0].left()).arg(spy.rects[0].right())));
    QVERIFY(reddish(grabbed(strip).pixelColor(x + 20, y)));

    strip->setSpanMark(std::nullopt);
    strip->setLineMark(std::nullopt);
    image = grabbed(strip);
    QVERIFY(!bluish(image.pixelColor(xOf(1.5), y)));
    QVERIFY(!reddish(image.pixelColor(xOf(0.5), y)));
}

void OrientationTest::scaleLabelsLieWhollyInsideThePicture() {
    // A 0.2 s file as well: its picture is 200 columns wide, narrower than the box.
    const QString shortFile = cwd_->path() + "/short.wav";
    // 1600 samples at 8000 a second make the 0.2 s, which is 200 columns at 1 ms each.
    vokora::test::writeSineWav(shortFile, 8000, 1600, 1000.0);
    const QFontMetrics metrics(vokora::app::overlayFont(window_->font()));
    for (const QString& input : {vokora::test::examplePath(), shortFile}) {
        if (input == shortFile) startOn(shortFile);
        // The reference is taken inside the loop because startOn replaces the window for the
        // second file.
        TVokora& w = *window_;
        for (const QSize size :
             {QSize(484, 437), QSize(1200, 800), QSize(250, 140), QSize(120, 80), QSize(60, 40)}) {
            // The ends of the tempo bar are the slowest and the fastest picture: 7.39 ms a column
            // at -1000000 and 6.496 samples a column at 1000000. They vary both the spacing of the
            // time labels and the width of a short file's picture.
            for (int tempo : {-1000000, 0, 600000, 1000000}) {
                w.resize(size);
                scrollTo(w.components().ScrollBar4, tempo);
                const QString where = QString("%1 %2x%3 tempo %4")
                                          .arg(input)
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(tempo);
                // The layout is worked out from the state, the box size and the font, so its
                // rectangles can be tested without looking at pixels. The metrics come from the
                // overlay's own font, or the text widths below would not match.
                const vokora::app::ScalesLayout layout =
                    vokora::app::layOutScales(w.state(), w.components().PaintBox1->size(), metrics);
                const QRect& picture = layout.picture;
                if (!picture.isEmpty()) {
                    // When the file has fewer columns than the box has pixels, the picture ends
                    // with the columns, and labels must not run into the blank part beside it.
                    QCOMPARE(picture.width(),
                             std::min(w.state().columnCount(), w.components().PaintBox1->width()));
                }
                int hertz = 0, seconds = 0;
                for (std::size_t i = 0; i < layout.labels.size(); ++i) {
                    const vokora::app::OverlayLabel& l = layout.labels[i];
                    QVERIFY2(picture.contains(l.box), qPrintable(where + ": " + l.text));
                    // Each label's box holds its whole text.
                    QVERIFY2(l.box.width() >= metrics.horizontalAdvance(l.text),
                             qPrintable(l.text));
                    // Each label is compared with those before it, so every pair is tested once.
                    for (std::size_t j = 0; j < i; ++j) {
                        QVERIFY2(
                            !l.box.intersects(layout.labels[j].box),
                            qPrintable(where + ": " + l.text + " on " + layout.labels[j].text));
                    }
                    // The comparisons add 0 or 1. The settings line and the legend's labels end
                    // neither in Hz nor in s and hold no colon, so they count as neither scale.
                    hertz += l.text.endsWith(" Hz");
                    seconds += l.text.endsWith(" s") || l.text.contains(':');
                }
                // The legend may be left out where there is no room for it, but if present it must
                // fit inside the picture.
                QVERIFY(layout.legendRamp.isEmpty() || picture.contains(layout.legendRamp));
                if (size.height() >= 437 && input != shortFile) {
                    // Room enough: every 500 Hz labelled (up to 2500 Hz at the design size),
                    // and every time but one beside the 0 Hz label.
                    const int box = w.components().PaintBox1->height();
                    QCOMPARE(hertz, int(vokora::frequencyTicks(w.state(), box).size()));
                    // 0 to 2500 Hz in steps of 500 makes six labels, and a taller box may only add
                    // to them.
                    QVERIFY(hertz >= 6);
                    QVERIFY2(seconds >= int(vokora::timeTicks(w.state()).size()) - 1,
                             qPrintable(where));
                    QVERIFY(!layout.legendRamp.isEmpty());
                }
            }
        }
    }
}

void OrientationTest::theSettingsLineAndTheLegendSayWhatThePictureIs() {
    TVokora& w = *window_;
    const QFontMetrics metrics(vokora::app::overlayFont(w.font()));
    const auto texts = [&] {
        QStringList out;
        for (const auto& l :
             vokora::app::layOutScales(w.state(), w.components().PaintBox1->size(), metrics).labels)
            out << l.text;
        return out;
    };
    // The greys of the legend's ends, intensities -1536 and 1536 at gain 300: levels -5.12 and
    // 5.12, that is 10 log10 of powers e^18.88 and e^29.12.
    QStringList shown = texts();
    // The first three labels are the settings line and the low and high ends of the legend, in
    // that order. The decibels follow from 10 log10 e, about 4.343: 18.88 * 4.343 is 82.0 and
    // 29.12 * 4.343 is 126.5, shown as 126.
    QCOMPARE(shown.mid(0, 3), (QStringList{"window 85.3 ms (N = 512) · 1.00 ms per column · normal",
                                           "82", "126 dB"}));
    QVERIFY(shown.contains("0 Hz"));
    // Which time is labelled, and with how many decimals, depends on the room and the spacing of
    // the ticks, so one of several is enough.
    QVERIFY(shown.contains("1.000 s") || shown.contains("0.500 s") || shown.contains("0.1 s"));
    w.components().SpeedButton4->click();
    scrollTo(w.components().ScrollBar3, 1000000);
    scrollTo(w.components().ScrollBar4, -1000000);
    shown = texts();
    // In the fine picture the legend gives the levels themselves without decibels: -5.12 and 5.12
    // are shown as -5 and 5.
    QCOMPARE(shown.mid(0, 3),
             (QStringList{"window 631 ms (N = 4096) · 7.39 ms per column · fine", "fine -5", "5"}));
    // Brightness moves the legend's values with the greys.
    w.components().SpeedButton4->click();
    w.components().ScrollBar1->setValue(400);  // offset -2000: 6.67 more level units
    shown = texts();
    // The settings line is skipped because the window and the tempo are still at the ends set
    // above. The legend's ends become 18.88 + 6.67 = 25.55 and 29.12 + 6.67 = 35.79, which are 111
    // and 155 dB.
    QCOMPARE(shown.mid(1, 2), (QStringList{"111", "155 dB"}));
}

void OrientationTest::theFocusedBarIsMarkedAndHomeRestsTheDisplayBars() {
    TVokora& w = *window_;
    // A widget has the focus only in the active window, so without this and the wait below
    // hasFocus could stay false.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const vokora::app::VokoraComponents& c = w.components();
    const QColor mark = vokora::app::MarkedScrollBar::focusColour();
    for (QScrollBar* bar :
         {static_cast<QScrollBar*>(c.ScrollBar1), static_cast<QScrollBar*>(c.ScrollBar3),
          static_cast<QScrollBar*>(c.ScrollBox1Bar)}) {
        // The focus is moved to the button first, so that the bar is seen without its mark before
        // the same pixel is looked at with it.
        c.SpeedButton4->setFocus();
        const QPoint edge(bar->width() / 2, 1);
        QVERIFY(grabbed(bar).pixelColor(edge) != mark);
        bar->setFocus();
        QVERIFY(bar->hasFocus());
        QCOMPARE(grabbed(bar).pixelColor(edge), mark);
    }
    // Home puts brightness and contrast back to the middle, End still to the end; a geometry
    // bar's Home is its minimum.
    for (vokora::app::MarkedScrollBar* bar : {c.ScrollBar1, c.ScrollBar2}) {
        bar->setFocus();
        // The bar is moved off the middle before Home, and to the other side before the double
        // click, so that each of them has something to undo.
        bar->setValue(300);
        QTest::keyClick(bar, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(bar->value(), 1000);
        bar->setValue(-700);
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
        QCOMPARE(bar->value(), 0);
    }
    // The bar at rest has to reach the picture's state too, not only the bar's own value.
    QCOMPARE(w.state().brightnessOffset(), 0.0);
    c.ScrollBar4->setFocus();
    QTest::keyClick(c.ScrollBar4, Qt::Key_Home);
    QCOMPARE(c.ScrollBar4->value(), -1000000);
}

void OrientationTest::helpListsTheKeysAndFormatsBelowTheDesignText() {
    const QStringList lines = THelp::helpText().split('\n');
    QCOMPARE(lines[0], QString("Эта программа преназначена для спектрального просмотра звуковых "
                               "WAV файлов в формате PCM."));
    QCOMPARE(lines[6], QString("Вопросы и пожелания направляйте:"));
    QCOMPARE(lines[7], QString("vokora-dev@example.org"));
    QCOMPARE(lines[8], QString());
    QCOMPARE(lines[9], QString("Клавиши и мышь:"));
    const auto table = vokora::app::controlHelp();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The rows of the table follow the heading in table order, one line each, so a new row in
        // the table needs no change here. Adding or removing a line above them would shift every
        // index in this test.
        QCOMPARE(lines[10 + int(i)],
                 QString::fromUtf8(table[i].keysRu) + " — " + QString::fromUtf8(table[i].whatRu));
    }
    QCOMPARE(lines.last(), QString("Читаемые файлы: WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF, CAF, "
                                   "W64 или RF64."));
    // --help lists the same keys.
    const QString usage = QString::fromStdString(vokora::app::viewerUsage());
    for (const vokora::app::ControlHelp& c : table)
        QVERIFY2(usage.contains(QString(c.keys) + "  "), c.keys);
}

int main(int argc, char** argv) {
    // The application object has to exist before init builds the first window, since Qt widgets
    // cannot be made without one.
    vokora::app::VokoraApplication app(argc, argv);
    OrientationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "orientation_test.moc"
