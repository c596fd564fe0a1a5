// The pitch and formant tracks over the picture: the keys and the menu show and hide them, the
// readout gives their values at the column under the pointer, and they are drawn over the
// picture, never into it nor into a saved picture.

#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/application.h"
#include "audio/mono_decode.h"
#include "gui_support.h"
#include "test_support.h"
#include "tracks/tracks.h"
#include "view/track_marks.h"
#include "vowel_synth.h"

using vokora::test::RecordingHooks;
using vokora::test::renderedPicture;
using vokora::test::ScratchCwd;
using vokora::test::shownPicture;

namespace {

constexpr int kRate = 16000;

// 0.2 s of silence, a woman's /a/ of 0.3 s, 0.7 s of silence, as a 16-bit WAV. The default
// view (447 columns of 1 ms) shows 0 .. 0.45 s; with its margin the tracks are computed up to
// 0.75 s, in the silence, so they equal the whole file's.
void writeVowel(const std::filesystem::path& path) {
    vokora::test::SynthRecipe recipe;
    recipe.rate = kRate;
    recipe.voice = vokora::test::femaleVoice();
    recipe.segments = {vokora::test::gap(vokora::test::Segment::Kind::silence, 0.2),
                       vokora::test::steadyVowel(recipe.voice, 'a', 0.3),
                       vokora::test::gap(vokora::test::Segment::Kind::silence, 0.7)};
    const vokora::test::Synthesis s = vokora::test::synthesize(recipe);
    std::vector<std::int16_t> samples;
    for (double v : s.samples)
        samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
    const vokora::test::Bytes bytes =
        vokora::test::pcmWav({.sampleRate = kRate}, vokora::test::int16Samples(samples));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> pixels(const vokora::Picture& p) {
    return {p.data(), p.data() + static_cast<std::size_t>(p.stride()) * p.height()};
}

}  // namespace

class TracksTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void keysAndTheMenuShowAndHideEachTrack();
    void readoutAddsTheTracksAtTheColumnUnderThePointer();
    void tracksAreDrawnOverThePictureNeverIntoItNorIntoASavedOne();

  private:
    std::unique_ptr<ScratchCwd> cwd_;
    std::unique_ptr<RecordingHooks> hooks_;
    std::unique_ptr<TVokora> window_;
    std::string path_;
};

void TracksTest::init() {
    cwd_ = std::make_unique<ScratchCwd>();
    path_ = (cwd_->path() + "/vowel.wav").toStdString();
    writeVowel(path_);
    hooks_ = std::make_unique<RecordingHooks>();
    window_ = std::make_unique<TVokora>(std::vector<std::string>{path_}, hooks_->hooks());
    QCOMPARE(vokora::test::showConverted(*window_), QString());
}

void TracksTest::cleanup() {
    window_.reset();
    hooks_.reset();
    cwd_.reset();
}

void TracksTest::keysAndTheMenuShowAndHideEachTrack() {
    TVokora& w = *window_;
    const vokora::app::TracksOverlay& t = w.tracks();
    QVERIFY(!t.pitchShown() && !t.formantsShown());
    QTest::keyClick(&w, Qt::Key_P);
    QVERIFY(t.pitchShown() && !t.formantsShown());
    QTest::keyClick(&w, Qt::Key_F);
    QVERIFY(t.pitchShown() && t.formantsShown());
    QTest::keyClick(&w, Qt::Key_P);
    QVERIFY(!t.pitchShown() && t.formantsShown());
    QTest::keyClick(&w, Qt::Key_F);
    QVERIFY(!t.pitchShown() && !t.formantsShown());

    // The menu's entries: checked as the tracks are shown; the ceiling's choices.
    const auto entries = [&] {
        auto menu = std::make_unique<QMenu>();
        w.tracks().addMenuEntries(*menu);
        return menu;
    };
    const auto find = [](QMenu& menu, const QString& text) -> QAction* {
        for (QAction* a : menu.actions()) {
            if (a->text() == text) return a;
            if (a->menu()) {
                for (QAction* b : a->menu()->actions())
                    if (b->text() == text) return b;
            }
        }
        return nullptr;
    };
    auto menu = entries();
    QVERIFY(!find(*menu, "Pitch")->isChecked());
    find(*menu, "Pitch")->trigger();
    QVERIFY(t.pitchShown() && !t.formantsShown());
    find(*menu, "Formants")->trigger();
    QVERIFY(t.pitchShown() && t.formantsShown());
    menu = entries();
    QVERIFY(find(*menu, "Pitch")->isChecked() && find(*menu, "Formants")->isChecked());
    QVERIFY(find(*menu, "Automatic")->isChecked());
    QCOMPARE(t.ceiling(), 0.0);
    for (const auto& [text, hertz] : {std::pair{"5000 Hz", 5000.0}, std::pair{"5500 Hz", 5500.0},
                                      std::pair{"8000 Hz", 8000.0}, std::pair{"Automatic", 0.0}}) {
        find(*menu, text)->trigger();
        QCOMPARE(t.ceiling(), hertz);
        auto again = entries();
        QVERIFY2(find(*again, text)->isChecked(), text);
    }
}

void TracksTest::readoutAddsTheTracksAtTheColumnUnderThePointer() {
    TVokora& w = *window_;
    QWidget* box = w.components().PaintBox1;
    const vokora::MonoInput input = vokora::readMonoInput(path_);
    const std::vector<vokora::tracks::TrackFrame> whole =
        vokora::tracks::computeTracks(input.samples, input.rate);
    const auto fields = [&] {
        const QStringList parts = w.components().Label1->text().split("   ");
        return parts.mid(3).join("   ");
    };
    // Column x stands for the input at x ms less 5 ms (the transformer's delay): x = 304 is
    // 0.299 s, frame 30, in the vowel; x = 100 is in the silence before it.
    QTest::mouseMove(box, QPoint(304, 300));
    QCOMPARE(fields(), QString());
    QTest::keyClick(&w, Qt::Key_P);
    QTest::keyClick(&w, Qt::Key_F);
    QTRY_VERIFY_WITH_TIMEOUT(w.tracks().upToDate(), vokora::test::kConversionWaitMs);
    QVERIFY(!std::isnan(whole[30].f0));
    QTest::mouseMove(box, QPoint(303, 300));
    QTest::mouseMove(box, QPoint(304, 300));
    QCOMPARE(fields(), QString::fromStdString(vokora::trackReadout(&whole[30], true, true)));
    QVERIFY(fields().startsWith("F0 ") && fields().contains("  F1-3 "));
    // The whole line fits the window at its design size.
    QVERIFY(w.components().Label1->geometry().right() < w.width());
    QTest::mouseMove(box, QPoint(100, 300));
    QCOMPARE(fields(), QString("F0 -  F1-3 -"));
    QTest::keyClick(&w, Qt::Key_F);
    QTest::mouseMove(box, QPoint(304, 300));
    QCOMPARE(fields(), QString::fromStdString(vokora::trackReadout(&whole[30], true, false)));
    QTest::keyClick(&w, Qt::Key_P);
    QTest::mouseMove(box, QPoint(303, 300));
    QCOMPARE(fields(), QString());
}

void TracksTest::tracksAreDrawnOverThePictureNeverIntoItNorIntoASavedOne() {
    TVokora& w = *window_;
    const std::vector<std::uint8_t> stored = pixels(w.state().picture());
    const QImage plain = renderedPicture(w);
    QCOMPARE(shownPicture(w), plain);
    QTest::keyClick(&w, Qt::Key_P);
    QTest::keyClick(&w, Qt::Key_F);
    QTRY_VERIFY_WITH_TIMEOUT(w.tracks().upToDate(), vokora::test::kConversionWaitMs);
    const QImage withTracks = shownPicture(w);
    QVERIFY(withTracks != plain);
    // Drawn over the vowel's columns (0.2 .. 0.5 s), left of the pitch's scale, and not over
    // the silence before it.
    const auto changed = [&](int from, int to) {
        int count = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = from; x < to; ++x)
                count += withTracks.pixel(x, y) != plain.pixel(x, y);
        }
        return count;
    };
    QCOMPARE(changed(0, 150), 0);
    QVERIFY(changed(230, 360) > 4 * 130);
    QVERIFY(pixels(w.state().picture()) == stored);
    hooks_->saveAnswer = cwd_->path() + "/saved.png";
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(QImage(hooks_->saveAnswer).convertToFormat(QImage::Format_RGB888), plain);
    // Each alone draws less than both, and something else than the other.
    QTest::keyClick(&w, Qt::Key_F);
    const QImage pitchAlone = shownPicture(w);
    QTest::keyClick(&w, Qt::Key_P);
    QTest::keyClick(&w, Qt::Key_F);
    const QImage formantsAlone = shownPicture(w);
    for (const QImage& one : {pitchAlone, formantsAlone}) {
        QVERIFY(one != plain && one != withTracks);
    }
    QVERIFY(pitchAlone != formantsAlone);
    QTest::keyClick(&w, Qt::Key_F);
    QCOMPARE(shownPicture(w), plain);
    QVERIFY(pixels(w.state().picture()) == stored);
}

int main(int argc, char** argv) {
    vokora::app::VokoraApplication app(argc, argv);
    TracksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tracks_test.moc"
