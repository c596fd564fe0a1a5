// Reading values off the picture: the readout under the pointer, the scales over the picture,
// the wheel, and saving the picture as shown.

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>

#include "app/application.h"
#include "gui_support.h"
#include "view/colour_map.h"
#include "view/paint_box.h"

using vokora::test::RecordingHooks;
using vokora::test::ScratchCwd;

namespace {

std::vector<std::uint8_t> pixels(const vokora::Picture& p) {
    return {p.data(), p.data() + static_cast<std::size_t>(p.stride()) * p.height()};
}

using vokora::test::renderedPicture;
using vokora::test::shownPicture;

void wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void readoutShowsTheColumnRowAndLevelUnderThePointer();
    void scalesAreDrawnOverThePictureNeverIntoIt();
    void aRepaintOfAPartShowsThatPartOfThePicture();
    void theWheelMovesATenthOfTheWidthOrAPage();
    void theSavedPictureIsThePaintBoxAsShown();
    void exportedPicturesFollowTheControlsAsTheWindowDoes();

  private:
    std::unique_ptr<ScratchCwd> cwd_;
    std::unique_ptr<RecordingHooks> hooks_;
    std::unique_ptr<TVokora> window_;
};

void PictureTest::init() {
    cwd_ = std::make_unique<ScratchCwd>();
    hooks_ = std::make_unique<RecordingHooks>();
    window_ = std::make_unique<TVokora>(
        std::vector<std::string>{vokora::test::examplePath().toStdString()}, hooks_->hooks());
    QCOMPARE(vokora::test::showConverted(*window_), QString());
}

void PictureTest::cleanup() {
    window_.reset();
    hooks_.reset();
    cwd_.reset();
}

void PictureTest::readoutShowsTheColumnRowAndLevelUnderThePointer() {
    TVokora& w = *window_;
    QWidget* box = w.components().PaintBox1;
    const vokora::ViewerState& s = w.state();
    w.components().ScrollBox1Bar->setValue(1000);  // the view starts 1 s into the sound
    for (vokora::ToneMode mode : {vokora::ToneMode::normal, vokora::ToneMode::fine}) {
        if (s.toneMode() != mode) w.components().SpeedButton4->click();
        // (x, y) in the paint box: the picture fills it, y = 0 is its top scan line.
        for (const QPoint at : {QPoint(0, 382), QPoint(100, 200), QPoint(446, 2)}) {
            QTest::mouseMove(box, at);
            const QStringList parts = w.components().Label1->text().split(' ', Qt::SkipEmptyParts);
            QCOMPARE(parts.size(), 6);
            // Column x is centred 1 ms of sound (48 stream samples) per column after 1 s of
            // stream, which stands for the input 5 ms earlier (the transformer's delay).
            QCOMPARE(parts[0].toDouble(), std::round((0.995 + at.x() * 0.001) * 1e4) / 1e4);
            QCOMPARE(parts[1], QString("s"));
            // Row j = 383 - y from the bottom shows bin trunc(j * 257 / 383); bins are 11.71875 Hz
            // apart at the default window.
            const int bin = vokora::rowBin(383 - at.y(), 512, 1.0, 383);
            QCOMPARE(bin, static_cast<int>((383 - at.y()) * static_cast<float>(257.0 / 383)));
            QCOMPARE(parts[2].toDouble(), std::round(bin * 117.1875) / 10);
            QCOMPARE(parts[3], QString("Hz"));
            const double level = s.workspace().levelRow(at.x())[bin];
            if (mode == vokora::ToneMode::normal) {
                const vokora::SpectrumValue v = s.workspace().spectra()[at.x() * 257 + bin];
                const double power = double{v.re} * v.re + double{v.im} * v.im + 1e-14;
                QCOMPARE(parts[4].toDouble(), std::round(100 * std::log10(power)) / 10);
                QCOMPARE(parts[5], QString("dB"));
                // The stored level is the natural logarithm of the same power, less 24.
                QVERIFY(std::fabs(level - (std::log(power) - 24)) < 1e-12);
            } else {
                QCOMPARE(parts[4], QString("fine"));
                QCOMPARE(parts[5].toDouble(), QString::number(level, 'g', 4).toDouble());
            }
        }
        // The two top rows hold no level.
        for (const int y : {0, 1}) {
            QTest::mouseMove(box, QPoint(10, y));
            QCOMPARE(w.components().Label1->text(), QString());
        }
        QTest::mouseMove(box, QPoint(10, 100));
        QVERIFY(!w.components().Label1->text().isEmpty());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(box, &leave);
        QCOMPARE(w.components().Label1->text(), QString());
    }
}

void PictureTest::scalesAreDrawnOverThePictureNeverIntoIt() {
    TVokora& w = *window_;
    const std::vector<std::uint8_t> stored = pixels(w.state().picture());
    QCOMPARE(shownPicture(w), renderedPicture(w));
    QVERIFY(!w.scalesShown());
    QTest::keyClick(&w, Qt::Key_G);
    QVERIFY(w.scalesShown());
    const QImage withScales = shownPicture(w), plain = renderedPicture(w);
    // Black tick lines with a light edge (seen on every grey): every 500 Hz up the left edge
    // (bin f * 512 / 6000 is row bin / F, F = 257 / 383 in single precision, so y = 383 - row),
    // the edge below; every 0.1 s (100 columns) along the bottom edge from 0 s, 5 columns in
    // (column 0 stands for the input at -5 ms, the transformer's delay), the edge to the right.
    // Between them the picture shows through.
    const QColor black(Qt::black);
    const auto light = [](QColor c) {
        return c.red() >= 215 && c.green() >= 215 && c.blue() >= 215;
    };
    for (const int y : {319, 256, 192, 129, 65}) {
        QCOMPARE(withScales.pixelColor(3, y), black);
        QVERIFY(light(withScales.pixelColor(3, y + 1)));
        QCOMPARE(withScales.pixelColor(3, y - 12), plain.pixelColor(3, y - 12));
    }
    for (const int x : {5, 105, 205, 305, 405}) {
        QCOMPARE(withScales.pixelColor(x, 379), black);
        QVERIFY(light(withScales.pixelColor(x + 1, 379)));
        QCOMPARE(withScales.pixelColor(x + 50, 379), plain.pixelColor(x + 50, 379));
    }
    QVERIFY(pixels(w.state().picture()) == stored);
    QTest::keyClick(&w, Qt::Key_G);
    QVERIFY(!w.scalesShown());
    QCOMPARE(shownPicture(w), renderedPicture(w));
}

void PictureTest::aRepaintOfAPartShowsThatPartOfThePicture() {
    // The play cursor repaints narrow strips: each part painted alone shows the picture there.
    TVokora& w = *window_;
    w.components().ScrollBox1Bar->setValue(1000);
    QWidget* box = w.components().PaintBox1;
    const QImage whole = renderedPicture(w);
    for (const QRect part :
         {QRect(0, 0, 1, box->height()), QRect(200, 0, 3, box->height()),
          QRect(box->width() - 2, 0, 2, box->height()), QRect(120, 150, 17, 40)}) {
        QImage painted(box->size(), QImage::Format_RGB32);
        painted.fill(Qt::magenta);
        box->render(&painted, part.topLeft(), QRegion(part), QWidget::DrawChildren);
        QCOMPARE(
            painted.copy(QRect(part.topLeft(), part.size())).convertToFormat(QImage::Format_RGB888),
            whole.copy(part));
    }
}

void PictureTest::theWheelMovesATenthOfTheWidthOrAPage() {
    TVokora& w = *window_;
    QScrollBar* bar = w.components().ScrollBox1Bar;
    const int width = w.components().PaintBox1->width();  // 447 columns visible
    wheel(w.components().PaintBox1, -120);
    QCOMPARE(bar->value(), width / 10);
    QCOMPARE(w.state().viewPosition(), width / 10 * 48.0);
    wheel(w.components().PaintBox1, -120, Qt::ShiftModifier);
    QCOMPARE(bar->value(), width / 10 + width);
    wheel(w.components().PaintBox1, 60);  // half a notch: nothing yet
    QCOMPARE(bar->value(), width / 10 + width);
    wheel(w.components().PaintBox1, 60);
    QCOMPARE(bar->value(), width);
    wheel(w.components().PaintBox1, 120 * 20);  // never before the start
    QCOMPARE(bar->value(), 0);
}

void PictureTest::theSavedPictureIsThePaintBoxAsShown() {
    TVokora& w = *window_;
    for (bool scales : {false, true}) {
        w.setScalesShown(scales);
        hooks_->saveAnswer = cwd_->path() + (scales ? "/with-scales.png" : "/plain.png");
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        const QImage saved(hooks_->saveAnswer);
        QVERIFY(!saved.isNull());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB888), shownPicture(w));
        if (!scales) QCOMPARE(saved.convertToFormat(QImage::Format_RGB888), renderedPicture(w));
    }
    QCOMPARE(hooks_->saveCalls, 2);
    // Cancelling the dialog saves nothing; a folder that does not exist is reported.
    hooks_->saveAnswer.clear();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!w.savePicture(cwd_->path() + "/no/such/folder.png"));
    QCOMPARE(hooks_->errorsShown.size(), 1);
    QCOMPARE(QDir(cwd_->path()).entryList(QDir::Files),
             (QStringList{"plain.png", "with-scales.png"}));
}

// vokora-export picture with the window's brightness, contrast and tone filter writes what the
// window's paint box shows, pixel for pixel; each of them changes the picture.
void PictureTest::exportedPicturesFollowTheControlsAsTheWindowDoes() {
    TVokora& w = *window_;
    const struct {
        int brightness, contrast;
        bool fine;
    } settings[] = {
        {0, 0, false}, {300, 0, false}, {0, -400, false}, {0, 0, true}, {-200, 500, true}};
    const QString out = cwd_->path() + "/exported.png";
    QImage plain;
    for (const auto& s : settings) {
        const QString name = QString("brightness %1, contrast %2%3")
                                 .arg(s.brightness)
                                 .arg(s.contrast)
                                 .arg(s.fine ? ", fine" : "");
        w.components().ScrollBar1->setValue(s.brightness);
        w.components().ScrollBar2->setValue(s.contrast);
        if ((w.state().toneMode() == vokora::ToneMode::fine) != s.fine) {
            w.components().SpeedButton4->click();
        }
        QStringList args{"picture",
                         vokora::test::examplePath(),
                         out,
                         "--brightness",
                         QString::number(s.brightness),
                         "--contrast",
                         QString::number(s.contrast)};
        if (s.fine) args << "--fine";
        QProcess exporter;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", cwd_->path());
        exporter.setProcessEnvironment(environment);
        exporter.start(VOKORA_EXPORT_PATH, args);
        QVERIFY2(exporter.waitForFinished(120000), qPrintable(name));
        QVERIFY2(exporter.exitStatus() == QProcess::NormalExit && exporter.exitCode() == 0,
                 qPrintable(name + ": " + exporter.readAllStandardError()));
        const QImage exported = QImage(out).convertToFormat(QImage::Format_RGB888);
        QVERIFY2(exported == shownPicture(w), qPrintable(name));
        if (plain.isNull()) {
            plain = exported;
        } else {
            QVERIFY2(exported != plain, qPrintable(name));
        }
    }
}

int main(int argc, char** argv) {
    vokora::app::VokoraApplication app(argc, argv);
    PictureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "picture_test.moc"
