#pragma once

// The two cascaded low-pass filters of the fast conversion, with the literal filters' outputs:
// lowpassA over the stream-rate inputs (frame values and inserted zeros), then lowpassB with the
// level restored and clipped. Each half may run on its own thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/fast/instruction_sets.h"

namespace vokora::fast {

// The coefficients of the two cascaded filters, as the literal cascades compute them.
struct Lowpass {
    static constexpr int kNumA = 9, kDenA = 9, kNumB = 7, kDenB = 7;
    std::array<double, kNumA> numA;
    std::array<double, kDenA> denA;
    std::array<double, kNumB> numB;
    std::array<double, kDenB> denB;

    Lowpass();
};

class FilterHalfA {
  public:
    virtual ~FilterHalfA() = default;
    // Appends to yA the outputs that the inputs so far determine.
    virtual void push(const double* u, int count, std::vector<double>& yA) = 0;
    // Appends the outputs of the remaining inputs.
    virtual void finish(std::vector<double>& yA) = 0;
};

class FilterHalfB {
  public:
    virtual ~FilterHalfB() = default;
    virtual void push(const double* yA, int count, std::vector<std::int16_t>& out) = 0;
    virtual void finish(std::vector<std::int16_t>& out) = 0;
};

// With AVX2 and FMA: lowpassA, and lowpassB with the level restored, by verified FMA terms.
// Without: lowpassA passes its inputs on, and the second half runs both filters literally.
std::unique_ptr<FilterHalfA> makeHalfA(const Kernels& kernels);
std::unique_ptr<FilterHalfB> makeHalfB(const Kernels& kernels, double rateRatio);

// The values of one signal for the samples [begin, end()), growing at the end and dropped
// from the front once no longer needed.
class Track {
  public:
    explicit Track(std::int64_t begin) : begin_(begin) {}
    std::int64_t end() const { return begin_ + static_cast<std::int64_t>(size_); }
    double* at(std::int64_t i) { return values_.get() + (i - begin_); }
    // Room for `count` more values, left unset for the caller to fill.
    double* append(int count);
    void dropBefore(std::int64_t i);

  private:
    std::int64_t begin_;
    std::unique_ptr<double[]> values_;
    std::size_t size_ = 0, capacity_ = 0;
};

// One filter with verified FMA terms (kernels with filter kernels: AVX2 and up). Each part runs
// as far as its inputs allow: the feed-forward sums in whole lane groups, and the feedback
// wavefront up to the sample whose last lane entry is already known (taps - 1 samples behind
// its feed-forward sums). The coefficient arrays must outlive the filter.
class SimdFilter {
  public:
    SimdFilter(const Kernels& kernels, const double* num, int numTaps, const double* den,
               int denTaps);

    // Appends to y the outputs that the inputs so far determine.
    void push(const double* x, int count, std::vector<double>& y);
    // Appends the outputs of the remaining inputs.
    void finish(std::vector<double>& y);

  private:
    void advance(std::vector<double>& y);

    const Kernels& kernels_;
    const double* num_;
    int numTaps_, denTaps_;
    FeedbackState feedback_;
    bool started_ = false;
    // Sample 0 is the first sample; the tracks start with their zero history.
    Track x_, ff_{0}, y_;
    std::int64_t inputs_ = 0;
    std::int64_t given_ = 0;
};

}  // namespace vokora::fast
