#include "view/geometry.h"

#include <cmath>
#include <limits>

namespace vokora {

double windowDurationFor(int position, int max) {
    const long double e = std::exp(2.0L * position / max);
    return static_cast<double>(static_cast<long double>(kDefaultWindowDuration) * e);
}

double columnStepFor(int position, int max, double streamRate) {
    const long double e = std::exp(-2.0L * position / max);
    return static_cast<double>(static_cast<long double>(0.001) * streamRate * e);
}

int marginSamplesFor(double windowDuration, double streamRate) {
    return static_cast<int>(2.0L * windowDuration * streamRate);
}

WindowShape windowShapeFor(double windowDuration, double upperFrequency, double streamRate) {
    WindowShape shape{};
    shape.points = static_cast<float>(2.0L * upperFrequency * windowDuration);
    int n = 1;
    while (n < shape.points)
        n *= 2;
    shape.windowLength = n;
    shape.windowFill = static_cast<double>(static_cast<long double>(shape.points) / n);
    shape.pointStep = static_cast<double>(0.5L * streamRate * shape.windowFill / upperFrequency);
    return shape;
}

int availableColumnsFor(std::int64_t streamSampleCount, double columnStep) {
    const long double columns = streamSampleCount / static_cast<long double>(columnStep);
    if (columns >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(columns);
}

int spanSamplesFor(int columnCount, double columnStep) {
    if (columnCount <= 0) return 0;
    return static_cast<int>((columnCount - 1) * static_cast<long double>(columnStep));
}

}  // namespace vokora
