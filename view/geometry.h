#pragma once

// The analysis geometry that follows from the control positions. Every formula is evaluated
// in extended precision and rounded where its result is stored; conversions to integers
// truncate toward zero.

#include <cstdint>

#include "audio/wav_header.h"

namespace vokora {

inline constexpr double kStreamRate = streamFormat.sampleRate;  // Hz
inline constexpr double kUpperFrequency = 3000.0;               // Hz at the picture's top edge
inline constexpr double kDefaultWindowDuration = 0.08533333333333334;  // s: 512 points

// Window duration in seconds: 85.3 ms scaled by e^(2 position / max), 11.5 ms .. 630.5 ms.
double windowDurationFor(int position, int max);
// Stream samples between two columns: 1 ms of stream scaled by e^(-2 position / max).
double columnStepFor(int position, int max, double streamRate);
// Two window durations of stream samples.
int marginSamplesFor(double windowDuration, double streamRate);

struct WindowShape {
    float points;       // g = 2 * upperFrequency * T in single precision
    int windowLength;   // N: the smallest power of two not below g
    double windowFill;  // g / N
    double pointStep;   // stream samples between analysis points
};
WindowShape windowShapeFor(double windowDuration, double upperFrequency, double streamRate);

// Columns that cover the whole stream, saturated at the largest int.
int availableColumnsFor(std::int64_t streamSampleCount, double columnStep);
// Stream samples from the first to the last of `columnCount` columns; 0 when there are none.
int spanSamplesFor(int columnCount, double columnStep);

}  // namespace vokora

namespace vokora {

// The time bar counts columns; its page is the visible width, so its largest position leaves
// one page of columns to the right.
inline int timeBarMaximum(int availableColumns, int page) {
    return availableColumns > page ? availableColumns - page : 0;
}

}  // namespace vokora
