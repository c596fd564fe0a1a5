// The fast frame loop. It writes the same stream as runLiteralLoop, bit for bit; every
// difference in how it computes is exact, for the reasons given where it is made:
//  - The transformer keeps its running sums in doubles and sums its output terms in SIMD
//    lanes; it falls back to the literal serial sum whenever that could round.
//  - The filters form each term with one FMA and keep it only where it provably equals the
//    literal extended-precision term (verifiedTerm); the rest are formed literally. Terms of
//    independent samples share SIMD lanes. Without AVX2 and FMA the filters run literally over
//    blocks instead, skipping the feed-forward terms of inserted zeros.
//  - The transformer and the filters run on two threads, joined before the loop returns.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "audio/convert_internal.h"
#include "audio/hilbert.h"

namespace vokora::detail {
namespace {

// A filter term exactly as FILTR<double>::process forms it: the product in extended precision,
// added to acc in extended precision, the result rounded to double. A feedback term is the same
// with the coefficient negated (negation is exact, and a - b is a + (-b)).
inline double filterTerm(double acc, double c, double v) {
    return static_cast<double>(static_cast<long double>(acc) +
                               static_cast<long double>(c) * static_cast<long double>(v));
}

// Storage for SIMD lanes, 64-byte aligned.
template <typename T>
class AlignedArray {
  public:
    explicit AlignedArray(std::size_t n)
        : data_(static_cast<T*>(::operator new[](n * sizeof(T), std::align_val_t{64}))), size_(n) {
        std::fill(data_, data_ + n, T{});
    }
    ~AlignedArray() { ::operator delete[](data_, std::align_val_t{64}); }
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }

  private:
    T* data_;
    std::size_t size_;
};

// Restores the level: clip(trunc(y * rateRatio)), the product formed in extended precision.
// x87 conversion to an integer rounds by the control word, and changing that word for every
// sample stalls the pipeline; so the product is rounded to the nearest double d, truncated,
// and the truncation corrected where rounding carried d across a whole number: for v >= 0,
// trunc(d) exceeds trunc(v) only if it exceeds v; for v < 0 symmetrically.
inline std::int16_t restoreLevel(double y, double rateRatio) {
    const long double v = static_cast<long double>(y) * rateRatio;
    const double d = std::clamp(static_cast<double>(v), -40000.0, 40000.0);
    int t = static_cast<int>(d);
    if (v >= 0.0L) {
        if (static_cast<long double>(t) > v) --t;
    } else if (static_cast<long double>(t) < v) {
        ++t;
    }
    return static_cast<std::int16_t>(std::clamp(t, -32768, 32767));
}

// The kernels for processors without AVX2 and FMA.
namespace baseline {

using D = double __attribute__((vector_size(16)));
using F = float __attribute__((vector_size(8)));

inline D load(const float* p) {
    F f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, D);
}

void transformerStep(const float* cosP, const float* sinP, const float* cosM, const float* sinM,
                     double d, double* sumCos, double* sumSin, int bins, double* total,
                     double* magnitude) {
    D t0 = {}, a0 = {};
    const D dv = D{} + d;
    for (int at = 0; at < bins; at += 2) {
        D sc, ss;
        std::memcpy(&sc, sumCos + at, sizeof sc);
        std::memcpy(&ss, sumSin + at, sizeof ss);
        sc += dv * load(cosP + at);
        ss += dv * load(sinP + at);
        std::memcpy(sumCos + at, &sc, sizeof sc);
        std::memcpy(sumSin + at, &ss, sizeof ss);
        const D t = sc * load(cosM + at) - ss * load(sinM + at);
        t0 += t;
        a0 += t < 0 ? -t : t;
    }
    *total = t0[0] + t0[1];
    *magnitude = a0[0] + a0[1];
}

}  // namespace baseline

#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
namespace avx2 {
constexpr int kLanes = 4;
using D = double __attribute__((vector_size(32)));
using I = long long __attribute__((vector_size(32)));
inline D fmaV(D a, D b, D c) {
    return (D)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
inline D loadFloats(const float* p) {
    return (D)_mm256_cvtps_pd(_mm_loadu_ps(p));
}
inline bool allSet(I m) {
    return _mm256_movemask_pd((__m256d)m) == 0xF;
}
inline D broadcast(double x) {
    return (D)_mm256_set1_pd(x);
}
inline D truncV(D x) {
    return (D)_mm256_round_pd((__m256d)x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
inline void shiftLanes(const D* r, D e, D* acc) {
    acc[0] = __builtin_shufflevector(r[0], r[1], 1, 2, 3, 4);
    acc[1] = __builtin_shufflevector(r[1], e, 1, 2, 3, 4);
}
#include "audio/convert_simd.inc"
}  // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
namespace avx512 {
constexpr int kLanes = 8;
using D = double __attribute__((vector_size(64)));
using I = long long __attribute__((vector_size(64)));
inline D fmaV(D a, D b, D c) {
    return (D)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
// The masked form: the plain one trips a false uninitialised-value warning in GCC 12.
inline D loadFloats(const float* p) {
    return (D)_mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(p));
}
inline bool allSet(I m) {
    return _mm512_movepi64_mask((__m512i)m) == 0xFF;
}
inline D broadcast(double x) {
    return (D)_mm512_set1_pd(x);
}
inline D truncV(D x) {
    return (D)_mm512_maskz_roundscale_pd(0xFF, (__m512d)x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
inline void shiftLanes(const D* r, D e, D* acc) {
    acc[0] = __builtin_shufflevector(r[0], e, 1, 2, 3, 4, 5, 6, 7, 8);
}
#include "audio/convert_simd.inc"
}  // namespace avx512
#pragma GCC pop_options

InstructionSet detectInstructionSet() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return InstructionSet::avx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return InstructionSet::avx2;
    }
    return InstructionSet::baseline;
}

InstructionSet forcedLimit = InstructionSet::avx512;

InstructionSet chosenInstructionSet() {
    static const InstructionSet detected = detectInstructionSet();
    return std::min(detected, forcedLimit);
}

using TransformerStep = void (*)(const float*, const float*, const float*, const float*, double,
                                 double*, double*, int, double*, double*);

// Hilbert with the same output for the inputs the conversion passes (whole numbers within
// -20480 .. 20320).
//
// Exactness. Every table entry is a whole number of magnitude at most 32768, so it is exact
// as a float and as a double. d * table < 40800 * 32768 < 2^31 and every running sum stays
// below length * 20480 * 32768 < 2^53 (length <= 7680), so the double sums hold exactly the
// literal 64-bit values. A product sumCos[k] * table is exact while it stays within 2^53,
// which |sumCos[k]| <= 32768 * A guarantees for A = sum of |history| <= 2^23; then a term t_k
// is exact whenever |t_k| <= 2^53. If in addition the computed sum of |t_k| is below 2^53,
// every t_k and every partial sum, in any order, is a whole number within 2^53 and exact, so
// the lane sums equal the literal serial double sum. (Were some true |t_k| or the true sum of
// magnitudes 2^53 or more, rounding being monotonic, the computed sum of magnitudes would be
// at least 2^53.) Otherwise the literal sum is formed from the exact sums.
class FastHilbert {
  public:
    // Row tables take length * length * 4 bytes.
    static constexpr std::int32_t kMaxLength = 2048;

    FastHilbert(std::int32_t length, TransformerStep step)
        : n_(length),
          h_(length / 2),
          bins_((h_ + 15) / 16 * 16),
          step_(step),
          cos_(length),
          sin_(length),
          rowCos_(static_cast<std::size_t>(length) * bins_),
          rowSin_(static_cast<std::size_t>(length) * bins_),
          sumCos_(bins_),
          sumSin_(bins_),
          history_(length),
          middle_(length / 2),
          divisor_(static_cast<double>(std::int64_t{length} * 32768 * 32768 / 2)),
          quotientLimit_(quotientLimit(length, divisor_)) {
        for (std::int32_t j = 0; j < n_; ++j) {
            cos_[j] = hilbertCos(j, n_);
            sin_[j] = hilbertSin(j, n_);
        }
        for (std::int64_t r = 0; r < n_; ++r) {
            float* c = rowCos_.data() + r * bins_;
            float* s = rowSin_.data() + r * bins_;
            for (std::int64_t k = 0; k < h_; ++k) {
                c[k] = static_cast<float>(cos_[(k * r) % n_]);
                s[k] = static_cast<float>(sin_[(k * r) % n_]);
            }
        }
    }

    // y[i] = trunc(output) for the inputs x[i], i < count.
    void process(const std::int32_t* x, int count, std::int32_t* y) {
        if (count > static_cast<int>(sums_.size())) sums_.resize(count);
        for (int i = 0; i < count; ++i) {
            const std::int32_t p = position_;
            const std::int32_t m = middle_;
            const double v = x[i];
            const auto d = static_cast<std::int32_t>(v - history_[p]);
            absSum_ += static_cast<std::int64_t>(std::fabs(v)) -
                       static_cast<std::int64_t>(std::fabs(history_[p]));
            history_[p] = v;

            double total = 0.0, magnitude = 0.0;
            step_(rowCos_.data() + static_cast<std::size_t>(p) * bins_,
                  rowSin_.data() + static_cast<std::size_t>(p) * bins_,
                  rowCos_.data() + static_cast<std::size_t>(m) * bins_,
                  rowSin_.data() + static_cast<std::size_t>(m) * bins_, d, sumCos_.data(),
                  sumSin_.data(), bins_, &total, &magnitude);
            if (absSum_ > (std::int64_t{1} << 23) || !(magnitude < 0x1p53)) [[unlikely]] {
                total = literalSum(m);
            }
            sums_[i] = total;
            position_ = p + 1 == n_ ? 0 : p + 1;
            middle_ = m == 0 ? n_ - 1 : m - 1;
        }
        for (int i = 0; i < count; ++i)
            y[i] = truncatedQuotient(sums_[i]);
    }

  private:
    // trunc(s / divisor) as Hilbert::process and the conversion form it: the quotient rounded
    // to 64 bits, then to double, then truncated. s is a whole number and divisor is
    // length * 2^29, so s / divisor is a whole number (exact either way) or lies at least
    // 1 / divisor from every whole number. Below 2^K in magnitude, rounding to 64 and then to
    // 53 bits moves it by at most 2^(K - 54) (1 + 2^-11), which quotientLimit_ keeps below
    // 1 / divisor: the rounded quotient stays between the same whole numbers, and a plain
    // double division (one rounding, no farther) truncates alike.
    std::int32_t truncatedQuotient(double s) const {
        if (std::fabs(s) < quotientLimit_) return static_cast<std::int32_t>(s / divisor_);
        return static_cast<std::int32_t>(
            static_cast<double>(static_cast<long double>(s) / static_cast<long double>(divisor_)));
    }

    static double quotientLimit(std::int32_t length, double divisor) {
        int k = 40;
        while (std::ldexp(length * (1.0 + 0x1p-11), k - 25) >= 1.0)
            --k;
        return std::ldexp(divisor, k);
    }

    // The literal output sum: 64-bit terms in increasing k, each converted to double and
    // added to a double.
    double literalSum(std::int64_t m) const {
        double s = 0.0;
        for (std::int64_t k = 0; k < h_; ++k) {
            const std::int64_t j = (k * m) % n_;
            const std::int64_t t = static_cast<std::int64_t>(sumCos_[k]) * cos_[j] -
                                   static_cast<std::int64_t>(sumSin_[k]) * sin_[j];
            s = s + static_cast<double>(t);
        }
        return s;
    }

    std::int32_t n_, h_;
    std::int32_t bins_;  // h_ rounded up to whole 16-lane steps; the extra lanes stay zero
    TransformerStep step_;
    std::vector<std::int64_t> cos_, sin_;
    std::vector<float> rowCos_, rowSin_;  // row r: table[(k * r) mod length], k < length / 2
    AlignedArray<double> sumCos_, sumSin_;
    std::vector<double> history_;
    std::int64_t absSum_ = 0;  // sum of |history|
    std::int32_t position_ = 0;
    std::int32_t middle_;  // (length + length / 2 - position) mod length
    double divisor_;
    double quotientLimit_;
    std::vector<double> sums_;  // output sums of one call, before the division
};

// The transformer of either kind: the literal one beyond the row tables' size limit.
class Transformer {
  public:
    Transformer(std::int32_t length, InstructionSet isa) {
        if (length > FastHilbert::kMaxLength) {
            literal_ = std::make_unique<Hilbert>(length);
            return;
        }
        TransformerStep step = baseline::transformerStep;
        if (isa == InstructionSet::avx2) step = avx2::transformerStep;
        if (isa == InstructionSet::avx512) step = avx512::transformerStep;
        fast_ = std::make_unique<FastHilbert>(length, step);
    }
    void process(const std::int32_t* x, int count, std::int32_t* y) {
        if (fast_) {
            fast_->process(x, count, y);
            return;
        }
        for (int i = 0; i < count; ++i)
            y[i] = static_cast<std::int32_t>(literal_->process(x[i]));
    }

  private:
    std::unique_ptr<FastHilbert> fast_;
    std::unique_ptr<Hilbert> literal_;
};

// The coefficients of the two cascaded filters.
struct Lowpass {
    static constexpr int kNumA = 9, kDenA = 9, kNumB = 7, kDenB = 7;
    std::array<double, kNumA> numA;
    std::array<double, kDenA> denA;
    std::array<double, kNumB> numB;
    std::array<double, kDenB> denB;

    Lowpass() {
        const FILTR<double> a = makeLowpassA();
        const FILTR<double> b = makeLowpassB();
        std::copy(a.num.coef, a.num.coef + kNumA, numA.begin());
        std::copy(a.den.coef, a.den.coef + kDenA, denA.begin());
        std::copy(b.num.coef, b.num.coef + kNumB, numB.begin());
        std::copy(b.den.coef, b.den.coef + kDenB, denB.begin());
    }
};

// The two halves of the filtering: lowpassA over the stream-rate inputs u (frame values and
// inserted zeros), then lowpassB, the level restored and clipped. Each half may run on its
// own thread.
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

// Without AVX2 and FMA the first half passes u on, and the second runs both filters
// literally over blocks.
class PassOn final : public FilterHalfA {
  public:
    void push(const double* u, int count, std::vector<double>& yA) override {
        yA.insert(yA.end(), u, u + count);
    }
    void finish(std::vector<double>&) override {}
};

// The literal filters over blocks.
//
// Skipping a feed-forward term whose history value is +0.0 is exact: its product is +0.0 or
// -0.0, and adding either to acc changes nothing unless acc is -0.0. acc never is: it starts
// at +0.0, a sum of two non-zero values that cancel is +0.0 when rounding to nearest, and
// +0.0 plus +-0.0 is +0.0. Each acc receives the remaining terms in the literal order, from
// the oldest input to the newest, because the inputs are taken in stream order.
class BlockFilters final : public FilterHalfB {
  public:
    explicit BlockFilters(double rateRatio) : rateRatio_(rateRatio) {
        std::fill(std::begin(ffA_), std::end(ffA_), 0.0);
        std::fill(std::begin(yA_), std::end(yA_), 0.0);
        std::fill(std::begin(yB_), std::end(yB_), 0.0);
    }

    void push(const double* u, int count, std::vector<std::int16_t>& out) override {
        for (int i = 0; i < count; ++i) {
            if (u[i] != 0.0) {
                // Every later sample within reach takes its term for this input now.
                double* acc = ffA_ + filled_;
                for (int k = 0; k < Lowpass::kNumA; ++k) {
                    acc[k] = filterTerm(acc[k], lowpass_.numA[k], u[i]);
                }
            }
            if (++filled_ == kBlock) finishBlock(out);
        }
    }

    void finish(std::vector<std::int16_t>& out) override { finishBlock(out); }

  private:
    static constexpr int kBlock = 4096;
    static constexpr int kNumA = Lowpass::kNumA, kDenA = Lowpass::kDenA;
    static constexpr int kNumB = Lowpass::kNumB, kDenB = Lowpass::kDenB;

    void finishBlock(std::vector<std::int16_t>& out) {
        const int count = filled_;
        if (count == 0) return;
        double* yA = yA_ + kDenA - 1;  // yA[n - j] for j up to 8 reaches the carried history
        double* yB = yB_ + kDenB - 1;
        for (int n = 0; n < count; ++n) {
            double acc = ffA_[n];
            for (int j = kDenA - 1; j >= 1; --j) {
                acc = filterTerm(acc, -lowpass_.denA[j], yA[n - j]);
            }
            yA[n] = acc;
            double accB = +0.0;
            for (int i = kNumB - 1; i >= 0; --i) {
                accB = filterTerm(accB, lowpass_.numB[i], yA[n - i]);
            }
            for (int j = kDenB - 1; j >= 1; --j) {
                accB = filterTerm(accB, -lowpass_.denB[j], yB[n - j]);
            }
            yB[n] = accB;
            out.push_back(restoreLevel(accB, rateRatio_));
        }
        // Carry the histories and the partial feed-forward sums into the next block.
        std::copy(yA + count - (kDenA - 1), yA + count, yA_);
        std::copy(yB + count - (kDenB - 1), yB + count, yB_);
        std::copy(ffA_ + count, ffA_ + count + kNumA - 1, ffA_);
        std::fill(ffA_ + kNumA - 1, ffA_ + count + kNumA - 1, 0.0);
        filled_ = 0;
    }

    Lowpass lowpass_;
    double rateRatio_;
    int filled_ = 0;
    double ffA_[kBlock + kNumA - 1];  // partial feed-forward sums of lowpassA
    double yA_[kDenA - 1 + kBlock];   // outputs of lowpassA, 8 carried before the block
    double yB_[kDenB - 1 + kBlock];   // outputs of lowpassB, 6 carried before the block
};

// The values of one signal for the samples [begin, end()), growing at the end and dropped
// from the front once no longer needed.
class Track {
  public:
    explicit Track(std::int64_t begin) : begin_(begin) {}
    std::int64_t end() const { return begin_ + static_cast<std::int64_t>(size_); }
    double* at(std::int64_t i) { return values_.get() + (i - begin_); }
    // Room for `count` more values, left unset for the caller to fill.
    double* append(int count) {
        if (size_ + count > capacity_) {
            capacity_ = std::max<std::size_t>(2 * capacity_, size_ + count + 4096);
            std::unique_ptr<double[]> grown(new double[capacity_]);
            std::copy(values_.get(), values_.get() + size_, grown.get());
            values_ = std::move(grown);
        }
        size_ += count;
        return values_.get() + size_ - count;
    }
    void dropBefore(std::int64_t i) {
        const auto drop = static_cast<std::size_t>(i - begin_);
        if (drop < 65536) return;  // moved in large steps only
        std::copy(values_.get() + drop, values_.get() + size_, values_.get());
        size_ -= drop;
        begin_ = i;
    }

  private:
    std::int64_t begin_;
    std::unique_ptr<double[]> values_;
    std::size_t size_ = 0, capacity_ = 0;
};

// One filter with verified FMA terms, for one instruction set (K: the kernel namespace's
// feedForward and Feedback). Each part runs as far as its inputs allow: the feed-forward sums
// in whole lane groups, and the feedback wavefront up to the sample whose last lane entry is
// already known (taps - 1 samples behind its feed-forward sums).
template <class K>
class SimdFilter {
    using Feedback = typename K::Feedback;
    static constexpr int kLanes = K::kLanes;

  public:
    SimdFilter(const double* num, int numTaps, const double* den, int denTaps)
        : num_(num),
          numTaps_(numTaps),
          denTaps_(denTaps),
          feedback_(den, denTaps),
          x_(-(numTaps - 1)),
          y_(-1) {
        // Zero history before the first sample.
        std::fill_n(x_.append(numTaps - 1), numTaps - 1, 0.0);
        *y_.append(1) = 0.0;
    }

    // Appends to y the outputs that the inputs so far determine.
    void push(const double* x, int count, std::vector<double>& y) {
        std::copy(x, x + count, x_.append(count));
        inputs_ += count;
        advance(y);
    }

    // Appends the outputs of the remaining inputs. Zero inputs after the end let every part
    // finish the real samples; what they produce themselves is dropped.
    void finish(std::vector<double>& y) {
        const std::int64_t real = inputs_;
        while (given_ < real) {
            std::fill_n(x_.append(kLanes), kLanes, 0.0);
            advance(y);
        }
        y.resize(y.size() - static_cast<std::size_t>(given_ - real));
        given_ = real;
    }

  private:
    void advance(std::vector<double>& y) {
        const std::int64_t next = ff_.end();
        const auto count = static_cast<int>((x_.end() - next) / kLanes * kLanes);
        if (count > 0) {
            double* ff = ff_.append(count);
            K::feedForward(x_.at(next), count, num_, numTaps_, ff);
        }
        if (!started_ && ff_.end() >= denTaps_ - 1) {
            feedback_.start(ff_.at(0));
            started_ = true;
        }
        const std::int64_t first = y_.end();
        const auto steps = static_cast<int>(ff_.end() - (denTaps_ - 1) - first);
        if (started_ && steps > 0) {
            double* out = y_.append(steps);
            feedback_.run(ff_.at(first), steps, out);
        }
        y.insert(y.end(), y_.at(given_), y_.at(y_.end()));
        given_ = y_.end();

        x_.dropBefore(ff_.end() - (numTaps_ - 1));
        ff_.dropBefore(y_.end());
        y_.dropBefore(y_.end() - 1);
    }

    const double* num_;
    int numTaps_, denTaps_;
    Feedback feedback_;
    bool started_ = false;
    // Sample 0 is the first sample; the tracks start with their zero history.
    Track x_, ff_{0}, y_;
    std::int64_t inputs_ = 0;
    std::int64_t given_ = 0;
};

template <class K>
class SimdHalfA final : public FilterHalfA {
  public:
    SimdHalfA()
        : filter_(lowpass_.numA.data(), Lowpass::kNumA, lowpass_.denA.data(), Lowpass::kDenA) {}
    void push(const double* u, int count, std::vector<double>& yA) override {
        filter_.push(u, count, yA);
    }
    void finish(std::vector<double>& yA) override { filter_.finish(yA); }

  private:
    Lowpass lowpass_;
    SimdFilter<K> filter_;
};

template <class K>
class SimdHalfB final : public FilterHalfB {
  public:
    explicit SimdHalfB(double rateRatio)
        : rateRatio_(rateRatio),
          filter_(lowpass_.numB.data(), Lowpass::kNumB, lowpass_.denB.data(), Lowpass::kDenB) {}
    void push(const double* yA, int count, std::vector<std::int16_t>& out) override {
        yB_.clear();
        filter_.push(yA, count, yB_);
        restore(out);
    }
    void finish(std::vector<std::int16_t>& out) override {
        yB_.clear();
        filter_.finish(yB_);
        restore(out);
    }

  private:
    void restore(std::vector<std::int16_t>& out) const {
        const std::size_t at = out.size();
        const auto count = static_cast<int>(yB_.size());
        out.resize(at + count);
        const int lanes = count / K::kLanes * K::kLanes;
        K::restoreLevels(yB_.data(), lanes, rateRatio_, out.data() + at);
        for (int n = lanes; n < count; ++n)
            out[at + n] = restoreLevel(yB_[n], rateRatio_);
    }

    Lowpass lowpass_;
    double rateRatio_;
    SimdFilter<K> filter_;
    std::vector<double> yB_;
};

template <class Feedback_, int kLanes_, auto feedForward_, auto restoreLevels_>
struct Kernels {
    using Feedback = Feedback_;
    static constexpr int kLanes = kLanes_;
    static constexpr auto feedForward = feedForward_;
    static constexpr auto restoreLevels = restoreLevels_;
};
using Avx2Kernels = Kernels<avx2::Feedback, avx2::kLanes, avx2::feedForward, avx2::restoreLevels>;
using Avx512Kernels =
    Kernels<avx512::Feedback, avx512::kLanes, avx512::feedForward, avx512::restoreLevels>;

std::unique_ptr<FilterHalfA> makeHalfA(InstructionSet isa) {
    if (isa == InstructionSet::avx512) return std::make_unique<SimdHalfA<Avx512Kernels>>();
    if (isa == InstructionSet::avx2) return std::make_unique<SimdHalfA<Avx2Kernels>>();
    return std::make_unique<PassOn>();
}

std::unique_ptr<FilterHalfB> makeHalfB(InstructionSet isa, double rateRatio) {
    if (isa == InstructionSet::avx512) return std::make_unique<SimdHalfB<Avx512Kernels>>(rateRatio);
    if (isa == InstructionSet::avx2) return std::make_unique<SimdHalfB<Avx2Kernels>>(rateRatio);
    return std::make_unique<BlockFilters>(rateRatio);
}

// Frames through the transformer: one value y per frame.
class FrontEnd {
  public:
    FrontEnd(FrameReader& frames, const ConversionSetup& setup, InstructionSet isa)
        : frames_(frames), transformer_(static_cast<std::int32_t>(setup.sampleRate * 0.01), isa) {}

    // Appends y for the next frames; false at the end of the input.
    bool next(std::vector<double>& y) {
        const std::size_t n = frames_.next(values_, std::size(values_));
        if (n == 0) return false;
        transformer_.process(values_, static_cast<int>(n), outputs_);
        y.insert(y.end(), outputs_, outputs_ + n);
        return true;
    }

  private:
    FrameReader& frames_;
    Transformer transformer_;
    std::int32_t values_[4096];
    std::int32_t outputs_[4096];
};

// targetCount + rateRatio, summed in extended precision and rounded to double where it is
// stored. The double sum r = RN53(S) of the exact sum S is taken where the extended rounding
// (off by at most 2^-64 |S|) cannot carry S onto or across a rounding boundary of RN53, as in
// verifiedTerm: |S - r| (exact by TwoSum) + 2^-63 |r| below half the gap from |r| to the next
// double toward zero.
double nextTargetCount(double t, double rateRatio) {
    const double r = t + rateRatio;
    const double bb = r - t;
    const double z = (t - (r - bb)) + (rateRatio - bb);
    const double ar = std::fabs(r);
    std::uint64_t bits;
    std::memcpy(&bits, &ar, sizeof bits);
    --bits;
    double below;
    std::memcpy(&below, &bits, sizeof below);
    if (2.0 * (std::fabs(z) + ar * 0x1p-63) < ar - below) [[likely]] {
        return r;
    }
    return static_cast<double>(static_cast<long double>(t) + rateRatio);
}

// Raises the rate to 48000 per second: each frame value y followed by the zeros that bring
// writtenCount up to targetCount, the running sum of rateRatio.
class RateRaiser {
  public:
    explicit RateRaiser(double rateRatio)
        : rateRatio_(rateRatio), maxPerFrame_(static_cast<std::size_t>(std::ceil(rateRatio)) + 1) {}

    void push(const double* y, int count, std::vector<double>& u) {
        // At most ceil(rateRatio) + 1 samples per frame.
        const std::size_t at = u.size();
        u.resize(at + static_cast<std::size_t>(count) * (maxPerFrame_ + 1));
        double* out = u.data() + at;
        for (int i = 0; i < count; ++i) {
            *out++ = y[i];
            targetCount_ = nextTargetCount(targetCount_, rateRatio_);
            writtenCount_ = writtenCount_ + 1.0;
            while (writtenCount_ < targetCount_) {
                writtenCount_ = writtenCount_ + 1.0;
                *out++ = 0.0;
            }
        }
        u.resize(static_cast<std::size_t>(out - u.data()));
    }

  private:
    double rateRatio_;
    std::size_t maxPerFrame_;
    double targetCount_ = 0.0;
    double writtenCount_ = 0.0;
};

// A bounded queue of chunks between the two threads.
class ChunkQueue {
  public:
    // False once the consumer has given up.
    bool push(std::vector<double>&& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return chunks_.size() < kDepth || cancelled_; });
        if (cancelled_) return false;
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
        return true;
    }
    // False once the producer has closed the queue and every chunk was taken.
    bool pop(std::vector<double>& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !chunks_.empty() || closed_; });
        if (chunks_.empty()) return false;
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        changed_.notify_all();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

  private:
    static constexpr std::size_t kDepth = 8;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<double>> chunks_;
    bool closed_ = false;
    bool cancelled_ = false;
};

}  // namespace

// Transformers shorter than this (input rates below 20000 Hz) leave the front thread time for
// lowpassA.
constexpr std::int32_t kFrontLowpassBelow = 200;

void limitInstructionSet(InstructionSet limit) {
    forcedLimit = limit;
}

// Two threads: the front one reads the frames and runs the transformer (and raises the rate
// and runs lowpassA when the transformer is short and cheap, so that the two threads carry
// similar loads); this one runs the rest and writes the stream.
bool runFastLoop(FrameReader& frames, StreamWriter& out, const ConversionSetup& setup) {
    const InstructionSet isa = chosenInstructionSet();
    const auto length = static_cast<std::int32_t>(setup.sampleRate * 0.01);
    const bool lowpassAInFront = length < kFrontLowpassBelow && isa != InstructionSet::baseline;
    FrontEnd front(frames, setup, isa);
    RateRaiser raiser(setup.rateRatio);
    const std::unique_ptr<FilterHalfA> halfA = makeHalfA(isa);
    const std::unique_ptr<FilterHalfB> halfB = makeHalfB(isa, setup.rateRatio);

    // y per frame through the rate raiser and lowpassA; at the end (more == false) the outputs
    // of lowpassA still owed.
    const auto throughLowpassA = [&](const std::vector<double>& y, bool more,
                                     std::vector<double>& u, std::vector<double>& yA) {
        if (!more) {
            halfA->finish(yA);
            return;
        }
        u.clear();
        raiser.push(y.data(), static_cast<int>(y.size()), u);
        halfA->push(u.data(), static_cast<int>(u.size()), yA);
    };

    ChunkQueue queue;
    std::exception_ptr frontFailure;
    std::thread frontThread([&] {
        try {
            std::vector<double> y, u;
            for (;;) {
                y.clear();
                const bool more = front.next(y);
                std::vector<double> chunk;
                if (lowpassAInFront) {
                    throughLowpassA(y, more, u, chunk);
                } else {
                    chunk.swap(y);
                }
                if (!chunk.empty() && !queue.push(std::move(chunk))) break;
                if (!more) break;
            }
        } catch (...) {
            frontFailure = std::current_exception();
        }
        queue.close();
    });
    // Whatever happens here, the front thread is stopped and joined before leaving.
    struct Join {
        ChunkQueue& queue;
        std::thread& thread;
        ~Join() {
            queue.cancel();
            thread.join();
        }
    } join{queue, frontThread};

    std::vector<double> chunk, u, yA;
    std::vector<std::int16_t> samples;
    const auto throughLowpassB = [&](const std::vector<double>& input) {
        samples.clear();
        halfB->push(input.data(), static_cast<int>(input.size()), samples);
        out.writeClipped(samples.data(), samples.size());
    };
    while (queue.pop(chunk)) {
        if (lowpassAInFront) {
            throughLowpassB(chunk);
        } else {
            yA.clear();
            throughLowpassA(chunk, true, u, yA);
            throughLowpassB(yA);
        }
        if (!out.ok()) return false;
    }
    if (frontFailure) std::rethrow_exception(frontFailure);
    if (!lowpassAInFront) {
        yA.clear();
        throughLowpassA(chunk, false, u, yA);
        throughLowpassB(yA);
    }
    samples.clear();
    halfB->finish(samples);
    out.writeClipped(samples.data(), samples.size());
    return out.flush();
}

double fastFilterTerm(InstructionSet isa, double acc, double c, double v) {
    isa = std::min(isa, detectInstructionSet());
    if (isa == InstructionSet::avx512) return avx512::scalarTerm(acc, c, v);
    if (isa == InstructionSet::avx2) return avx2::scalarTerm(acc, c, v);
    return filterTerm(acc, c, v);
}

double fastTargetCount(double targetCount, double rateRatio) {
    return nextTargetCount(targetCount, rateRatio);
}

std::vector<double> fastLowpass(InstructionSet isa, bool lowpassA, const std::vector<double>& x,
                                int chunk) {
    isa = std::min(isa, detectInstructionSet());
    const Lowpass lowpass;
    const auto run = [&](auto filter) {
        std::vector<double> y;
        for (std::size_t at = 0; at < x.size(); at += chunk) {
            const auto count = static_cast<int>(std::min<std::size_t>(chunk, x.size() - at));
            filter.push(x.data() + at, count, y);
        }
        filter.finish(y);
        return y;
    };
    const double* num = lowpassA ? lowpass.numA.data() : lowpass.numB.data();
    const double* den = lowpassA ? lowpass.denA.data() : lowpass.denB.data();
    const int taps = lowpassA ? Lowpass::kNumA : Lowpass::kNumB;
    if (isa == InstructionSet::avx512) return run(SimdFilter<Avx512Kernels>(num, taps, den, taps));
    if (isa == InstructionSet::avx2) return run(SimdFilter<Avx2Kernels>(num, taps, den, taps));
    return {};  // the literal block filters have no separate lowpassA
}

std::vector<std::int32_t> fastTransformer(InstructionSet isa, std::int32_t length,
                                          const std::vector<std::int32_t>& x) {
    Transformer transformer(length, std::min(isa, detectInstructionSet()));
    std::vector<std::int32_t> y(x.size());
    for (std::size_t at = 0; at < x.size(); at += 1000) {
        const auto count = static_cast<int>(std::min<std::size_t>(1000, x.size() - at));
        transformer.process(x.data() + at, count, y.data() + at);
    }
    return y;
}

}  // namespace vokora::detail
