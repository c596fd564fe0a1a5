#include "view/viewer_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vokora {
namespace {

bool allWhite(const Picture& p) {
    for (int y = 0; y < p.height(); ++y) {
        const std::uint8_t* line = p.scanLine(y);
        if (!std::all_of(line, line + 3 * p.width(), [](std::uint8_t b) { return b == 0xFF; })) {
            return false;
        }
    }
    return true;
}

ViewerState started(int paintBoxHeight = 383) {
    ViewerState s;
    s.initialise(paintBoxHeight, StreamReader(), 0, 1000, 0, 1000);
    return s;
}

TEST(ViewerState, StartsWithTheInitialSizesAndNoBlock) {
    ViewerState s = started();
    EXPECT_EQ(s.windowLength, 512);
    EXPECT_EQ(s.columnCount, 2);
    EXPECT_EQ(s.pictureHeight, 383);
    EXPECT_EQ(s.upperFrequency, 3000.0);
    EXPECT_EQ(s.pointStep, 8.0);
    EXPECT_EQ(s.windowFill, 1.0);
    EXPECT_EQ(s.windowDuration, 0.0);
    EXPECT_EQ(s.columnStep, 0.0);
    EXPECT_EQ(s.marginSamples, 10000);
    EXPECT_FALSE(s.blocksReady);
    EXPECT_TRUE(s.sampleBlock.empty());
    EXPECT_EQ(s.columnSpectra.size(), 2u * 257u);
    EXPECT_EQ(s.columnLevels.size(), 2u * 257u);
    EXPECT_EQ(s.fftPlan.size(), 512);
    EXPECT_EQ(s.picture.width(), 2);
    EXPECT_EQ(s.picture.height(), 383);
    EXPECT_TRUE(allWhite(s.picture));
    EXPECT_EQ(s.colourTableCentre, s.colourTable.data() + 32768);
}

TEST(ViewerState, ReleasingTheViewBuffersIsHarmlessBeforeLayoutAndWhenRepeated) {
    ViewerState s = started();
    s.releaseViewBuffers();
    s.releaseViewBuffers();
    EXPECT_FALSE(s.blocksReady);
    EXPECT_TRUE(s.sampleBlock.empty());
    s.blocksReady = true;
    s.sampleBlock.assign(100, 7);
    s.releaseViewBuffers();
    s.releaseViewBuffers();
    EXPECT_FALSE(s.blocksReady);
    EXPECT_TRUE(s.sampleBlock.empty());
}

TEST(ViewerState, AskingForTheCurrentSizesKeepsBuffersAndContents) {
    ViewerState s = started();
    s.columnLevels[3] = 1.5;
    s.columnSpectra[4] = {2.0f, -3.0f};
    s.picture.scanLine(5)[1] = 17;
    s.windowFull[10] = 42.0f;
    const double* levels = s.columnLevels.data();
    const double* input = s.fftInput.data();
    const std::uint8_t* pixels = s.picture.data();

    s.reallocateForColumnCount(s.columnCount);
    s.reallocateForPictureHeight(s.pictureHeight);
    s.reallocateForWindowLength(s.windowLength);

    EXPECT_EQ(s.columnLevels.data(), levels);
    EXPECT_EQ(s.fftInput.data(), input);
    EXPECT_EQ(s.picture.data(), pixels);
    EXPECT_EQ(s.columnLevels[3], 1.5);
    EXPECT_EQ(s.columnSpectra[4].im, -3.0f);
    EXPECT_EQ(s.picture.scanLine(5)[1], 17);
    EXPECT_EQ(s.windowFull[10], 42.0f);
}

TEST(ViewerState, ReallocationGivesWhitePicturesAndZeroSpectraOfTheNewSize) {
    ViewerState s = started();
    s.columnSpectra[1] = {1.0f, 1.0f};
    s.picture.scanLine(2)[0] = 0;

    s.reallocateForColumnCount(447);
    EXPECT_EQ(s.picture.width(), 447);
    EXPECT_EQ(s.picture.height(), 383);
    EXPECT_TRUE(allWhite(s.picture));
    EXPECT_EQ(s.columnSpectra.size(), 447u * 257u);
    EXPECT_TRUE(std::all_of(s.columnSpectra.begin(), s.columnSpectra.end(),
                            [](SpectrumValue v) { return v.re == 0.0f && v.im == 0.0f; }));

    s.picture.scanLine(2)[0] = 0;
    s.reallocateForPictureHeight(200);
    EXPECT_EQ(s.picture.width(), 447);
    EXPECT_EQ(s.picture.height(), 200);
    EXPECT_TRUE(allWhite(s.picture));

    s.reallocateForWindowLength(1024);
    EXPECT_EQ(s.fftPlan.size(), 1024);
    EXPECT_EQ(s.windowFull.size(), 1024u);
    EXPECT_EQ(s.fftInput.size(), 1024u);
    EXPECT_EQ(s.columnLevels.size(), 447u * 513u);
    EXPECT_EQ(s.picture.height(), 200);  // the picture is not touched
}

}  // namespace
}  // namespace vokora
