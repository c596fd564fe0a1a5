// Listening without a sound server (as on a machine with no sound card): the selection made with
// the mouse, drawn over the picture and left out of a saved picture, kept in input time across a
// tempo change and summed up in the readout line; and Space, whatever has the focus, saying that
// there is no sound output while the viewer goes on. Run with PULSE_SERVER pointing nowhere.

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "gui_support.h"
#include "view/readout.h"
#include "view/selection.h"

using vokora::TimeSpan;
using vokora::test::RecordingHooks;
using vokora::test::ScratchCwd;

namespace {

// The paint box columns where the shown picture differs from the stored one.
QList<int> markedColumns(const TVokora& window) {
    const QImage a = vokora::test::shownPicture(window), b = vokora::test::renderedPicture(window);
    QList<int> columns;
    for (int x = 0; x < a.width(); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

QList<int> range(int first, int last) {
    QList<int> out;
    for (int x = first; x <= last; ++x)
        out << x;
    return out;
}

}  // namespace

class ListeningTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void aDragSelectsABandThatASavedPictureLeavesOut();
    void aClickSetsThePlayStartShiftExtendsEscapeClearsCtrlASelectsTheView();
    void theReadoutLineSumsUpTheSelectionAwayFromThePicture();
    void theSelectionStaysPutInInputTimeWhenTheTempoChanges();
    void withoutASoundServerSpaceSaysSoWhateverHasTheFocus();

  private:
    double at(int x) const { return vokora::secondsAtColumn(window_->state(), x); }
    QWidget* box() const { return window_->components().PaintBox1; }
    void drag(int from, int to, Qt::KeyboardModifiers modifiers = {});

    std::unique_ptr<ScratchCwd> cwd_;
    std::unique_ptr<RecordingHooks> hooks_;
    std::unique_ptr<TVokora> window_;
};

void ListeningTest::init() {
    cwd_ = std::make_unique<ScratchCwd>();
    hooks_ = std::make_unique<RecordingHooks>();
    window_ = std::make_unique<TVokora>(
        std::vector<std::string>{vokora::test::examplePath().toStdString()}, hooks_->hooks());
    QCOMPARE(vokora::test::showConverted(*window_), QString());
    window_->components().ScrollBox1Bar->setValue(500);  // half a second in
    QTRY_COMPARE(window_->state().viewPosition(), 500 * 48.0);
}

void ListeningTest::cleanup() {
    window_.reset();
    hooks_.reset();
    cwd_.reset();
}

void ListeningTest::drag(int from, int to, Qt::KeyboardModifiers modifiers) {
    const int y = box()->height() / 2;
    QTest::mousePress(box(), Qt::LeftButton, modifiers, QPoint(from, y));
    QTest::mouseMove(box(), QPoint((from + to) / 2, y));
    QTest::mouseMove(box(), QPoint(to, y));
    QTest::mouseRelease(box(), Qt::LeftButton, modifiers, QPoint(to, y));
}

void ListeningTest::aDragSelectsABandThatASavedPictureLeavesOut() {
    const vokora::app::Listening& l = window_->listening();
    QSignalSpy changed(&l, &vokora::app::Listening::selectionChanged);
    drag(300, 120);
    QCOMPARE(l.selection(), std::optional(TimeSpan{at(120), at(300)}));
    QVERIFY(!l.playStart());
    QVERIFY(changed.count() >= 1);
    // A band over the picture's full height at those columns, none elsewhere.
    QCOMPARE(markedColumns(*window_), range(120, 300));
    const std::vector<std::uint8_t> before(window_->state().picture().data(),
                                           window_->state().picture().data() + 16);
    hooks_->saveAnswer = cwd_->path() + "/saved.png";
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(QImage(hooks_->saveAnswer).convertToFormat(QImage::Format_RGB888),
             vokora::test::renderedPicture(*window_));
    QVERIFY(std::equal(before.begin(), before.end(), window_->state().picture().data()));
    // A press and release without moving is a click, not a selection.
    drag(50, 50);
    QVERIFY(!l.selection());
    QCOMPARE(l.playStart(), std::optional(at(50)));
}

void ListeningTest::aClickSetsThePlayStartShiftExtendsEscapeClearsCtrlASelectsTheView() {
    const vokora::app::Listening& l = window_->listening();
    const int y = 100;
    QTest::mouseClick(box(), Qt::LeftButton, {}, QPoint(150, y));
    QCOMPARE(l.playStart(), std::optional(at(150)));
    QCOMPARE(markedColumns(*window_), QList<int>{150});  // the play start's line
    QTest::mouseClick(box(), Qt::LeftButton, Qt::ShiftModifier, QPoint(250, y));
    QCOMPARE(l.selection(), std::optional(TimeSpan{at(150), at(250)}));
    QTest::mouseClick(box(), Qt::LeftButton, Qt::ShiftModifier, QPoint(160, y));
    QCOMPARE(l.selection(), std::optional(TimeSpan{at(160), at(250)}));
    // Shift and a drag move the end Shift took.
    drag(170, 400, Qt::ShiftModifier);
    QCOMPARE(l.selection(), std::optional(TimeSpan{at(250), at(400)}));
    // Escape from whichever control has the focus.
    QTest::keyClick(window_->components().ScrollBar1, Qt::Key_Escape);
    QVERIFY(!l.selection() && !l.playStart());
    QCOMPARE(markedColumns(*window_), QList<int>{});
    QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(l.selection(), std::optional(vokora::visibleSpan(window_->state())));
    QCOMPARE(markedColumns(*window_), range(0, window_->state().columnCount() - 1));
}

void ListeningTest::theReadoutLineSumsUpTheSelectionAwayFromThePicture() {
    QLabel* line = window_->components().Label1;
    drag(100, 200);
    QVERIFY(window_->listening().selection());
    const TimeSpan s = *window_->listening().selection();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box(), &leave);
    QCOMPARE(line->text(), QStringLiteral("selection %1 s to %2 s (%3 s)")
                               .arg(s.from, 0, 'f', 4)
                               .arg(s.to, 0, 'f', 4)
                               .arg(s.to - s.from, 0, 'f', 4));
    QTest::mouseMove(box(), QPoint(10, 100));
    QVERIFY(line->text().endsWith(" dB"));
    QApplication::sendEvent(box(), &leave);
    QVERIFY(line->text().startsWith("selection "));
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QCOMPARE(line->text(), QString());
}

void ListeningTest::theSelectionStaysPutInInputTimeWhenTheTempoChanges() {
    drag(100, 200);
    QVERIFY(window_->listening().selection());
    const TimeSpan selected = *window_->listening().selection();
    const double step = window_->state().columnStep();
    QScrollBar* tempo = window_->components().ScrollBar4;
    tempo->setFocus();
    QTest::keyClick(tempo, Qt::Key_Right);  // fewer columns a second
    QVERIFY(window_->state().columnStep() > step);
    QCOMPARE(window_->listening().selection(), std::optional(selected));
    // The band lies where the new columns put those times.
    const int left =
        static_cast<int>(std::round(vokora::columnAtSeconds(window_->state(), selected.from)));
    const int right =
        static_cast<int>(std::round(vokora::columnAtSeconds(window_->state(), selected.to)));
    QVERIFY(right - left < 100);
    QCOMPARE(markedColumns(*window_), range(left, right));
}

void ListeningTest::withoutASoundServerSpaceSaysSoWhateverHasTheFocus() {
    vokora::test::StderrCapture errors;
    QLabel* line = window_->components().Label1;
    QToolButton* tone = window_->components().SpeedButton4;
    const QString said = QStringLiteral("No sound output: no sound server or audio device.");
    for (QWidget* focus : std::initializer_list<QWidget*>{tone, window_->components().ScrollBar1,
                                                          window_->components().ScrollBox1Bar}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(line->text(), said);
        QVERIFY(!window_->listening().playing());
    }
    QTest::keyClick(tone, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(line->text(), said);
    QCOMPARE(tone->text(), QString("normal"));  // Space was not the button's
    // The viewer goes on: the time bar moves the view, and the readout takes the line back once
    // the message has stood for a few seconds.
    window_->components().ScrollBox1Bar->setValue(1000);
    QTRY_COMPARE(window_->state().viewPosition(), 1000 * 48.0);
    QTest::mouseMove(box(), QPoint(10, 100));
    QCOMPARE(line->text(), said);
    QTRY_VERIFY_WITH_TIMEOUT(line->text().endsWith(" dB"), 20000);
    QCOMPARE(QString::fromStdString(errors.text()).count("vokora: " + said), 1);
}

int main(int argc, char** argv) {
    vokora::app::VokoraApplication app(argc, argv);
    ListeningTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "listening_test.moc"
