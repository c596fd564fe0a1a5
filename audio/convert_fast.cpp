// The fast frame loop. It writes the same stream as runLiteralLoop, bit for bit; every
// difference in how it computes is exact, for the reasons given where it is made:
//  - The transformer keeps its running sums in doubles and sums its output terms in SIMD
//    lanes; it falls back to the literal serial sum whenever that could round. Its state is an
//    exact function of the last `length` inputs, so a chunk of the input can be transformed
//    from the window before it, by either thread.
//  - The filters form each term with one FMA and keep it only where it provably equals the
//    literal extended-precision term (verifiedTerm); the rest are formed literally. Terms of
//    independent samples share SIMD lanes. Without AVX2 and FMA the filters run literally over
//    blocks instead, skipping the feed-forward terms of inserted zeros.
//  - The running sum of rateRatio and the transformer's division take the double operation
//    where it provably gives the literal result.
//  - The work runs on two threads, joined before the loop returns (ConversionPipeline).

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

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("arch=x86-64-v3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
#endif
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
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("arch=x86-64-v4"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
#endif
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
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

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

    // What every transformer of one length shares: the tables and their rows.
    class Tables {
      public:
        Tables(std::int32_t length, TransformerStep step)
            : n(length),
              h(length / 2),
              bins((h + 15) / 16 * 16),
              step(step),
              cos(length),
              sin(length),
              rowCos(static_cast<std::size_t>(length) * bins),
              rowSin(static_cast<std::size_t>(length) * bins),
              divisor(static_cast<double>(std::int64_t{length} * 32768 * 32768 / 2)),
              quotientLimit(limitFor(length, divisor)) {
            for (std::int32_t j = 0; j < n; ++j) {
                cos[j] = hilbertCos(j, n);
                sin[j] = hilbertSin(j, n);
            }
            for (std::int64_t r = 0; r < n; ++r) {
                for (std::int64_t k = 0; k < h; ++k) {
                    rowCos[r * bins + k] = static_cast<float>(cos[(k * r) % n]);
                    rowSin[r * bins + k] = static_cast<float>(sin[(k * r) % n]);
                }
            }
        }
        const float* cosRow(std::int32_t r) const {
            return rowCos.data() + static_cast<std::size_t>(r) * bins;
        }
        const float* sinRow(std::int32_t r) const {
            return rowSin.data() + static_cast<std::size_t>(r) * bins;
        }

        std::int32_t n, h;
        std::int32_t bins;  // h rounded up to whole 16-lane steps; the extra lanes stay zero
        TransformerStep step;
        std::vector<std::int64_t> cos, sin;
        std::vector<float> rowCos, rowSin;  // row r: table[(k * r) mod length], k < length / 2
        double divisor;
        double quotientLimit;  // see truncatedQuotient

      private:
        static double limitFor(std::int32_t length, double divisor) {
            int k = 40;
            while (std::ldexp(length * (1.0 + 0x1p-11), k - 25) >= 1.0)
                --k;
            return std::ldexp(divisor, k);
        }
    };

    explicit FastHilbert(const Tables& tables)
        : t_(tables),
          sumCos_(tables.bins),
          sumSin_(tables.bins),
          history_(tables.n),
          middle_(tables.h) {}

    // Puts the transformer where the literal one stands after `first` inputs: window holds the
    // length inputs before `first`, oldest first (zeros before the first input). Its sums are
    // exact functions of that window (the invariant of Hilbert), formed here exactly: every
    // product is below 2^31 and every partial sum below 2^53.
    void startAt(std::int64_t first, const std::int32_t* window) {
        if (first == next_) return;  // already there: it transformed the inputs just before
        next_ = first;
        const std::int32_t n = t_.n;
        std::fill(sumCos_.data(), sumCos_.data() + t_.bins, 0.0);
        std::fill(sumSin_.data(), sumSin_.data() + t_.bins, 0.0);
        absSum_ = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const auto slot = static_cast<std::int32_t>((first + i) % n);
            history_[slot] = window[i];
            absSum_ += std::abs(std::int64_t{window[i]});
            if (window[i] == 0) continue;
            const double v = window[i];
            const float* c = t_.cosRow(slot);
            const float* s = t_.sinRow(slot);
            for (std::int32_t k = 0; k < t_.h; ++k) {
                sumCos_[k] += v * c[k];
                sumSin_[k] += v * s[k];
            }
        }
        position_ = static_cast<std::int32_t>(first % n);
        middle_ = (n + t_.h - position_) % n;
    }

    // y[i] = trunc(output) for the inputs x[i], i < count.
    void process(const std::int32_t* x, int count, double* y) {
        const std::int32_t n = t_.n;
        for (int i = 0; i < count; ++i) {
            const std::int32_t p = position_;
            const std::int32_t m = middle_;
            const double v = x[i];
            const auto d = static_cast<std::int32_t>(v - history_[p]);
            absSum_ += static_cast<std::int64_t>(std::fabs(v)) -
                       static_cast<std::int64_t>(std::fabs(history_[p]));
            history_[p] = v;

            double total = 0.0, magnitude = 0.0;
            t_.step(t_.cosRow(p), t_.sinRow(p), t_.cosRow(m), t_.sinRow(m), d, sumCos_.data(),
                    sumSin_.data(), t_.bins, &total, &magnitude);
            if (absSum_ > (std::int64_t{1} << 23) || !(magnitude < 0x1p53)) [[unlikely]] {
                total = literalSum(m);
            }
            y[i] = total;
            ++next_;
            position_ = p + 1 == n ? 0 : p + 1;
            middle_ = m == 0 ? n - 1 : m - 1;
        }
        for (int i = 0; i < count; ++i)
            y[i] = truncatedQuotient(y[i]);
    }

  private:
    // trunc(s / divisor) as Hilbert::process and the conversion form it: the quotient rounded
    // to 64 bits, then to double, then truncated. s is a whole number and divisor is
    // length * 2^29, so s / divisor is a whole number (exact either way) or lies at least
    // 1 / divisor from every whole number. Below 2^K in magnitude, rounding to 64 and then to
    // 53 bits moves it by at most 2^(K - 54) (1 + 2^-11), which quotientLimit keeps below
    // 1 / divisor: the rounded quotient stays between the same whole numbers, and a plain
    // double division (one rounding, no farther) truncates alike.
    std::int32_t truncatedQuotient(double s) const {
        if (std::fabs(s) < t_.quotientLimit) return static_cast<std::int32_t>(s / t_.divisor);
        return static_cast<std::int32_t>(static_cast<double>(static_cast<long double>(s) /
                                                             static_cast<long double>(t_.divisor)));
    }

    // The literal output sum: 64-bit terms in increasing k, each converted to double and
    // added to a double. While sum of |history| <= 2^23 both products of a term are exact in
    // double, so their difference rounded once is the 64-bit term converted to double.
    double literalSum(std::int32_t m) const {
        const float* c = t_.cosRow(m);
        const float* sn = t_.sinRow(m);
        double s = 0.0;
        if (absSum_ <= (std::int64_t{1} << 23)) {
            for (std::int32_t k = 0; k < t_.h; ++k)
                s = s + (sumCos_[k] * c[k] - sumSin_[k] * sn[k]);
            return s;
        }
        for (std::int32_t k = 0; k < t_.h; ++k) {
            const std::int64_t t =
                static_cast<std::int64_t>(sumCos_[k]) * static_cast<std::int64_t>(c[k]) -
                static_cast<std::int64_t>(sumSin_[k]) * static_cast<std::int64_t>(sn[k]);
            s = s + static_cast<double>(t);
        }
        return s;
    }

    const Tables& t_;
    AlignedArray<double> sumCos_, sumSin_;
    std::vector<double> history_;
    std::int64_t absSum_ = 0;  // sum of |history|
    std::int32_t position_ = 0;
    std::int32_t middle_;    // (length + length / 2 - position) mod length
    std::int64_t next_ = 0;  // number of the next input
};

// The transformer stage: fast transformers that can start anywhere (so that chunks of the
// input can be transformed by either thread), or beyond the row tables' size limit one
// literal transformer that must see every input in order.
class TransformerStage {
  public:
    TransformerStage(std::int32_t length, InstructionSet isa) : length_(length) {
        if (length > FastHilbert::kMaxLength) {
            literal_ = std::make_unique<Hilbert>(length);
            return;
        }
        TransformerStep step = baseline::transformerStep;
        if (isa == InstructionSet::avx2) step = avx2::transformerStep;
        if (isa == InstructionSet::avx512) step = avx512::transformerStep;
        tables_ = std::make_unique<FastHilbert::Tables>(length, step);
    }

    std::int32_t length() const { return length_; }
    // Whether chunks may be transformed out of order, each from its window.
    bool anyOrder() const { return tables_ != nullptr; }
    std::unique_ptr<FastHilbert> makeWorker() const {
        return tables_ ? std::make_unique<FastHilbert>(*tables_) : nullptr;
    }

    // y[i] = trunc(output) for the count inputs x[0 ..), the first being input number `first`;
    // x[-length .. 0) are the inputs before it. worker: from makeWorker, or null for the
    // literal transformer (then chunks must come in order).
    void process(FastHilbert* worker, std::int64_t first, const std::int32_t* x, int count,
                 double* y) {
        if (worker) {
            worker->startAt(first, x - length_);
            worker->process(x, count, y);
            return;
        }
        for (int i = 0; i < count; ++i)
            y[i] = static_cast<std::int32_t>(literal_->process(x[i]));
    }

  private:
    std::int32_t length_;
    std::unique_ptr<FastHilbert::Tables> tables_;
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
    explicit RateRaiser(double rateRatio) : rateRatio_(rateRatio) {}

    void push(const double* y, int count, std::vector<double>& u) {
        // How many stream samples each frame gives, then the frame values in place among the
        // zeros.
        counts_.resize(count);
        std::size_t total = 0;
        for (int i = 0; i < count; ++i) {
            int n = 1;
            targetCount_ = nextTargetCount(targetCount_, rateRatio_);
            writtenCount_ = writtenCount_ + 1.0;
            while (writtenCount_ < targetCount_) {
                writtenCount_ = writtenCount_ + 1.0;
                ++n;
            }
            counts_[i] = n;
            total += n;
        }
        std::size_t at = u.size();
        u.resize(at + total, 0.0);
        for (int i = 0; i < count; ++i) {
            u[at] = y[i];
            at += counts_[i];
        }
    }

  private:
    double rateRatio_;
    double targetCount_ = 0.0;
    double writtenCount_ = 0.0;
    std::vector<int> counts_;
};

// The conversion on two threads. The input goes in chunks of frames through the transformer,
// the rate raiser with lowpassA, and lowpassB with the writing of the stream. The front thread
// reads the chunks and runs the rate raiser and lowpassA in order; the calling thread runs
// lowpassB and writes. Either thread transforms whichever chunk is waiting (each from the
// window of inputs before it), so the transformer's work, the largest at high input rates, is
// shared between them, and the filters, the largest at low rates, are split.
class ConversionPipeline {
  public:
    ConversionPipeline(FrameReader& frames, StreamWriter& out, const ConversionSetup& setup,
                       InstructionSet isa)
        : frames_(frames),
          out_(out),
          transformer_(static_cast<std::int32_t>(setup.sampleRate * 0.01), isa),
          raiser_(setup.rateRatio),
          halfA_(makeHalfA(isa)),
          halfB_(makeHalfB(isa, setup.rateRatio)) {}

    bool run() {
        std::thread front([this] { frontLoop(); });
        // Whatever happens here, the front thread is stopped and joined before leaving.
        struct Join {
            ConversionPipeline& pipeline;
            std::thread& thread;
            ~Join() {
                {
                    std::lock_guard lock(pipeline.mutex_);
                    pipeline.cancelled_ = true;
                }
                pipeline.changed_.notify_all();
                thread.join();
            }
        } join{*this, front};

        const std::unique_ptr<FastHilbert> worker = transformer_.makeWorker();
        for (;;) {
            std::unique_lock lock(mutex_);
            Chunk* next = nullptr;
            Chunk* waiting = nullptr;
            changed_.wait(lock, [&] {
                next = !chunks_.empty() && chunks_.front()->state == Chunk::State::ready
                           ? chunks_.front().get()
                           : nullptr;
                waiting = worker ? firstWaiting() : nullptr;
                return next || waiting || failure_ || (frontDone_ && chunks_.empty());
            });
            if (failure_) std::rethrow_exception(failure_);
            if (next) {
                std::unique_ptr<Chunk> chunk = std::move(chunks_.front());
                chunks_.pop_front();
                lock.unlock();
                changed_.notify_all();
                throughLowpassB(chunk->yA);
                if (!out_.ok()) return false;
                // Kept for reuse, so that its buffers are not obtained again for every chunk.
                lock.lock();
                spare_.push_back(std::move(chunk));
            } else if (waiting) {
                transform(*waiting, worker.get(), lock);
            } else {
                break;
            }
        }
        std::vector<std::int16_t> samples;
        halfB_->finish(samples);
        out_.writeClipped(samples.data(), samples.size());
        return out_.flush();
    }

  private:
    static constexpr std::size_t kChunkFrames = 16384;
    static constexpr std::size_t kMaxChunks = 8;

    struct Chunk {
        enum class State { read, transforming, transformed, ready };
        std::int64_t first = 0;       // number of its first frame
        std::vector<std::int32_t> x;  // the transformer's length inputs before, then the frames'
        std::vector<double> y;        // the transformer's outputs
        std::vector<double> yA;       // lowpassA's outputs
        State state = State::read;
    };

    Chunk* firstWaiting() const {
        for (const auto& chunk : chunks_) {
            if (chunk->state == Chunk::State::read) return chunk.get();
        }
        return nullptr;
    }

    // Transforms `chunk`, unlocking while it works.
    void transform(Chunk& chunk, FastHilbert* worker, std::unique_lock<std::mutex>& lock) {
        chunk.state = Chunk::State::transforming;
        lock.unlock();
        const int length = transformer_.length();
        const auto count = static_cast<int>(chunk.x.size()) - length;
        chunk.y.resize(count);
        transformer_.process(worker, chunk.first, chunk.x.data() + length, count, chunk.y.data());
        lock.lock();
        chunk.state = Chunk::State::transformed;
        changed_.notify_all();
    }

    void throughLowpassA(const std::vector<double>& y, std::vector<double>& u,
                         std::vector<double>& yA) {
        u.clear();
        raiser_.push(y.data(), static_cast<int>(y.size()), u);
        halfA_->push(u.data(), static_cast<int>(u.size()), yA);
    }

    void throughLowpassB(const std::vector<double>& yA) {
        samples_.clear();
        halfB_->push(yA.data(), static_cast<int>(yA.size()), samples_);
        out_.writeClipped(samples_.data(), samples_.size());
    }

    // Reading, transforming (in order when the transformer is the literal one), and the rate
    // raiser and lowpassA in order.
    void frontLoop() {
        try {
            const std::unique_ptr<FastHilbert> worker = transformer_.makeWorker();
            std::vector<std::int32_t> window(transformer_.length(), 0);
            std::int64_t framesRead = 0;
            std::int64_t nextForLowpassA = 0;  // number of the next chunk for lowpassA
            std::int64_t chunksRead = 0;
            std::vector<double> u;
            for (;;) {
                std::unique_lock lock(mutex_);
                Chunk* forLowpassA = nullptr;
                Chunk* waiting = nullptr;
                bool read = false;
                changed_.wait(lock, [&] {
                    if (cancelled_) return true;
                    // chunks_ holds the chunks from number firstNumber on.
                    const std::int64_t firstNumber =
                        chunksRead - static_cast<std::int64_t>(chunks_.size());
                    forLowpassA = nullptr;
                    if (nextForLowpassA < chunksRead) {
                        Chunk* c = chunks_[nextForLowpassA - firstNumber].get();
                        if (c->state == Chunk::State::transformed) forLowpassA = c;
                    }
                    read = !inputEnded_ && chunks_.size() < kMaxChunks;
                    waiting = firstWaiting();
                    return forLowpassA || read || waiting ||
                           (inputEnded_ && nextForLowpassA == chunksRead);
                });
                if (cancelled_) break;
                if (forLowpassA) {
                    lock.unlock();
                    throughLowpassA(forLowpassA->y, u, forLowpassA->yA);
                    lock.lock();
                    forLowpassA->state = Chunk::State::ready;
                    ++nextForLowpassA;
                    changed_.notify_all();
                } else if (read) {
                    std::unique_ptr<Chunk> chunk;
                    if (!spare_.empty()) {
                        chunk = std::move(spare_.back());
                        spare_.pop_back();
                    }
                    lock.unlock();
                    if (!chunk) chunk = std::make_unique<Chunk>();
                    chunk->state = Chunk::State::read;
                    chunk->yA.clear();
                    chunk->first = framesRead;
                    chunk->x = window;
                    chunk->x.resize(window.size() + kChunkFrames);
                    const std::size_t n =
                        frames_.next(chunk->x.data() + window.size(), kChunkFrames);
                    chunk->x.resize(window.size() + n);
                    framesRead += static_cast<std::int64_t>(n);
                    std::copy(chunk->x.end() - static_cast<std::ptrdiff_t>(window.size()),
                              chunk->x.end(), window.begin());
                    lock.lock();
                    if (n == 0) {
                        inputEnded_ = true;
                    } else {
                        chunks_.push_back(std::move(chunk));
                        ++chunksRead;
                    }
                    changed_.notify_all();
                } else if (waiting) {
                    transform(*waiting, worker.get(), lock);
                } else {
                    // The input has ended and lowpassA has had every chunk: its last outputs.
                    lock.unlock();
                    auto last = std::make_unique<Chunk>();
                    halfA_->finish(last->yA);
                    last->state = Chunk::State::ready;
                    lock.lock();
                    chunks_.push_back(std::move(last));
                    break;
                }
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            frontDone_ = true;
        }
        changed_.notify_all();
    }

    FrameReader& frames_;
    StreamWriter& out_;
    TransformerStage transformer_;
    RateRaiser raiser_;
    const std::unique_ptr<FilterHalfA> halfA_;
    const std::unique_ptr<FilterHalfB> halfB_;
    std::vector<std::int16_t> samples_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Chunk>> chunks_;  // in input order
    std::vector<std::unique_ptr<Chunk>> spare_;  // consumed, for reuse
    bool inputEnded_ = false;
    bool frontDone_ = false;
    bool cancelled_ = false;
    std::exception_ptr failure_;
};

}  // namespace

InstructionSet availableInstructionSet() {
    return detectInstructionSet();
}

void limitInstructionSet(InstructionSet limit) {
    forcedLimit = limit;
}

bool runFastLoop(FrameReader& frames, StreamWriter& out, const ConversionSetup& setup) {
    ConversionPipeline pipeline(frames, out, setup, chosenInstructionSet());
    return pipeline.run();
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
                                          const std::vector<std::int32_t>& x, int chunk) {
    // Each chunk by a fresh worker from its window, as when the threads take turns.
    TransformerStage stage(length, std::min(isa, detectInstructionSet()));
    std::vector<std::int32_t> padded(length, 0);
    padded.insert(padded.end(), x.begin(), x.end());
    std::vector<double> y(x.size());
    for (std::size_t at = 0; at < x.size(); at += chunk) {
        const auto count = static_cast<int>(std::min<std::size_t>(chunk, x.size() - at));
        const std::unique_ptr<FastHilbert> worker = stage.makeWorker();
        stage.process(worker.get(), static_cast<std::int64_t>(at), padded.data() + length + at,
                      count, y.data() + at);
    }
    return std::vector<std::int32_t>(y.begin(), y.end());
}

}  // namespace vokora::detail
