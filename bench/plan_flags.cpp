// Planner-flag measurement for the column transforms: for every window length the viewer can
// use, how long FFTW takes to create a real-to-half-complex plan (with an empty in-memory
// wisdom store, and again once the store holds that size), how long one transform takes (the
// fastest of the repeats, which a busy machine disturbs least), and whether planning the same
// size afresh picks the same algorithm again, for FFTW_ESTIMATE, FFTW_MEASURE and
// FFTW_PATIENT. Nothing is written to disk.
//
//   build/bench/vokora-plan-flags [repeats]

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Flag {
    const char* name;
    unsigned value;
};

struct Figures {
    double firstPlanMs;  // empty wisdom store
    double againPlanMs;  // the same size planned again within the run
    double transformUs;  // one transform, fastest of the repeats
    bool samePlan;       // a fresh planning chose the same algorithm
};

std::string planText(const fftw_plan plan) {
    char* text = fftw_sprint_plan(plan);
    std::string copy(text);
    std::free(text);
    return copy;
}

Figures measure(int n, unsigned flags, int repeats) {
    double* in = fftw_alloc_real(n);
    double* out = fftw_alloc_real(n);
    fftw_forget_wisdom();
    Figures f{};
    auto t0 = Clock::now();
    fftw_plan plan = fftw_plan_r2r_1d(n, in, out, FFTW_R2HC, flags);
    f.firstPlanMs = msSince(t0);
    t0 = Clock::now();
    fftw_plan again = fftw_plan_r2r_1d(n, in, out, FFTW_R2HC, flags);
    f.againPlanMs = msSince(t0);
    fftw_destroy_plan(again);

    for (int j = 0; j < n; ++j)
        in[j] = std::rand() / static_cast<double>(RAND_MAX) - 0.5;
    // Enough transforms per sample to take about a millisecond.
    const int inner = std::max(1, 2000000 / (n * 12));
    std::vector<double> samples;
    for (int r = 0; r < repeats; ++r) {
        t0 = Clock::now();
        for (int k = 0; k < inner; ++k)
            fftw_execute_r2r(plan, in, out);
        samples.push_back(msSince(t0) * 1000.0 / inner);
    }
    f.transformUs = *std::min_element(samples.begin(), samples.end());
    fftw_forget_wisdom();
    fftw_plan fresh = fftw_plan_r2r_1d(n, in, out, FFTW_R2HC, flags);
    f.samePlan = planText(fresh) == planText(plan);
    fftw_destroy_plan(fresh);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const Flag flags[] = {
        {"ESTIMATE", FFTW_ESTIMATE}, {"MEASURE", FFTW_MEASURE}, {"PATIENT", FFTW_PATIENT}};
    std::printf("%6s %-9s %12s %12s %14s %10s\n", "N", "flags", "plan ms", "replan ms",
                "transform us", "same plan");
    for (int n = 128; n <= 4096; n *= 2) {
        for (const Flag& flag : flags) {
            const Figures f = measure(n, flag.value, repeats);
            std::printf("%6d %-9s %12.3f %12.3f %14.3f %10s\n", n, flag.name, f.firstPlanMs,
                        f.againPlanMs, f.transformUs, f.samePlan ? "yes" : "no");
        }
    }
    fftw_forget_wisdom();
    return 0;
}
