#pragma once

// Framing of one column: where its analysis points lie in the sample block, how each point's
// sample value is interpolated between block entries, and how it is weighted by a window.
// Block coordinates count block entries: entry k of the block is coordinate k.

#include <cstdint>
#include <span>
#include <vector>

namespace vokora {

// Block coordinate of analysis point j of an n-point frame centred at `centre`:
// centre + (j - n/2) * pointStep, rounded to single precision.
float pointPosition(double centre, int j, int n, double pointStep);

// Four-point cubic (Lagrange) interpolation at block coordinate x between the entries
// trunc(x) - 1 .. trunc(x) + 2. Entries outside the block read as 0.
double interpolateBlock(std::span<const std::int16_t> block, float x);

// The analysis point window * windowFill * value as it is stored.
double analysisPoint(float window, double windowFill, double value);

// Forms the points of a frame centred at `centre`, point by point from the three functions
// above: points[j] = analysisPoint(window[j], windowFill, interpolateBlock(block, x_j)),
// n = window.size() = points.size(). The reference for Framer.
void frameColumn(std::span<const std::int16_t> block, double centre, double pointStep,
                 double windowFill, std::span<const float> window, std::span<double> points);

// Forms the frames of many columns over one block with one or two windows (the fine mode takes
// both windows' points from the same interpolated values). Gives exactly frameColumn's points,
// but takes a faster route wherever the geometry allows it to prove the results identical;
// elsewhere it falls back to frameColumn's steps.
class Framer {
  public:
    // The spans must outlive the Framer. windowB may be empty.
    Framer(std::span<const std::int16_t> block, double pointStep, double windowFill,
           std::span<const float> windowA, std::span<const float> windowB = {});

    // pointsA (and pointsB, with windowB) get window.size() points.
    void frame(double centre, std::span<double> pointsA, std::span<double> pointsB = {}) const;

  private:
    void frameLiteral(double centre, std::span<double> pointsA, std::span<double> pointsB) const;
    bool blockHolds(double centre) const;

    std::span<const std::int16_t> block_;
    double pointStep_;
    double windowFill_;
    std::span<const float> windowA_, windowB_;
    int n_;
    // window[j] * windowFill, exact in double when fastProducts_.
    std::vector<double> weightA_, weightB_;
    bool fastPositions_ = false;
    bool fastProducts_ = false;
};

}  // namespace vokora
