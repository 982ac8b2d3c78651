// dsoFFT against FFTW on the same samples, as ratios measured in one run:
//   whole call  dsoFFT with the rectangular window against FFTW's real
//               transform with the signal values before and the magnitudes
//               over the norm after, as dsoFFT computes them (four at a time
//               with AVX where the processor has it, as dsoFFT does);
//   transform   the butterflies and the reordering of the first half alone,
//               for each kernel, against fftw_execute; each run first copies
//               the input back over the in-place data, and the ratio without
//               that copy is shown too;
// with FFTW_ESTIMATE and FFTW_MEASURE plans made once; then the whole call
// for every window. Each figure is the best of several rounds, the rounds
// of all contenders interleaved.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "scope/scopelink.h"
#include "scopelink/spectrum/fft_kernel_dispatch.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Where this is not defined, the #if below reads it as 0 and the plain versions of processorHasAvx
// and magnitudesAvx are built instead.
#define SCOPE_BENCH_AVX 1
#endif

namespace {

using Clock = std::chrono::steady_clock;
using scope::spectrum::Kernel;

constexpr uint16_t kPosition = 100;
constexpr double kDivision = 0.5;
// One sample step is 0.5 * 0.03125 = 0.015625 in signal value. With kPosition 100, sample 155 maps
// to 0, sample 0 to -2.421875 and sample 255 to 1.5625.
constexpr double kScale = kDivision * 0.03125;
constexpr int kRounds = 7;
constexpr double kRoundSeconds = 0.04;
constexpr double kTransformGoal = 3.0;
constexpr double kWholeCallGoal = 4.0;

// Being volatile, it forces each run's read and write to happen, so the compiler cannot drop a
// transform whose result nobody else reads.
volatile double sink = 0.0;

// Seconds per run of each contender, the best of the rounds; the contenders
// take their turns round by round.
std::vector<double> bestTimes(const std::vector<std::function<void()>> &contenders) {
    // Larger than any real time, so the first round replaces it.
    std::vector<double> best(contenders.size(), 1e30);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            // The other contenders have run since this one's last turn, so one untimed call brings
            // its code and data back into the cache.
            contenders[c]();  // warm
            uint64_t runs = 0;
            const auto start = Clock::now();
            double elapsed = 0.0;
            // The clock is read once per 16 calls to keep its cost out of short contenders. The
            // body runs at least once, so runs is never 0 in the division below.
            do {
                for (int i = 0; i < 16; ++i) contenders[c]();
                runs += 16;
                elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            } while (elapsed < kRoundSeconds);
            best[c] = std::min(best[c], elapsed / static_cast<double>(runs));
        }
    }
    return best;
}

// Plain scalar form, used without AVX and also for the bins left over after magnitudesAvx's groups
// of four.
void magnitudes(const fftw_complex *bins, uint32_t count, double norm, double *output) {
    for (uint32_t i = 0; i < count; ++i)
        output[i] = std::sqrt(bins[i][0] * bins[i][0] + bins[i][1] * bins[i][1]) / norm;
}

#if SCOPE_BENCH_AVX
bool processorHasAvx() { return __builtin_cpu_supports("avx"); }

// The attribute enables AVX for this function alone, so the rest of the program still runs on
// processors without it. Call it only once processorHasAvx has returned true.
__attribute__((target("avx"))) void magnitudesAvx(const fftw_complex *bins, uint32_t count,
                                                  double norm, double *output) {
    const __m256d divisor = _mm256_set1_pd(norm);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d a = _mm256_loadu_pd(bins[i]);               // r0 i0 r1 i1
        const __m256d b = _mm256_loadu_pd(bins[i + 2]);           // r2 i2 r3 i3
        // The unpack instructions work inside each 128-bit half. Pairing bins 0 and 2, then 1 and
        // 3, first makes them yield r0 r1 r2 r3 and i0 i1 i2 i3 in bin order.
        const __m256d low = _mm256_permute2f128_pd(a, b, 0x20);   // r0 i0 r2 i2
        const __m256d high = _mm256_permute2f128_pd(a, b, 0x31);  // r1 i1 r3 i3
        const __m256d re = _mm256_unpacklo_pd(low, high);
        const __m256d im = _mm256_unpackhi_pd(low, high);
        const __m256d square = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
        _mm256_storeu_pd(output + i, _mm256_div_pd(_mm256_sqrt_pd(square), divisor));
    }
    // Handles the last count % 4 bins; for count 512 there are none.
    magnitudes(bins + i, count - i, norm, output + i);
}
#else
bool processorHasAvx() { return false; }
void magnitudesAvx(const fftw_complex *bins, uint32_t count, double norm, double *output) {
    magnitudes(bins, count, norm, output);
}
#endif

// Owns one plan and the two buffers it was made for. Members are initialized in declaration order,
// so in and out must stay above plan, which is built from them.
struct Fftw {
    uint32_t length;
    double *in;
    fftw_complex *out;
    fftw_plan plan;
    bool avx = processorHasAvx();

    // A real transform of points values gives points / 2 + 1 bins. Planning with FFTW_MEASURE
    // overwrites the buffers, so input has to be filled in after construction.
    Fftw(uint32_t points, unsigned flags)
        : length(points),
          in(fftw_alloc_real(points)),
          out(fftw_alloc_complex(points / 2 + 1)),
          plan(fftw_plan_dft_r2c_1d(static_cast<int>(points), in, out, flags)) {}
    ~Fftw() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    // A copy would destroy the same plan and free the same buffers twice.
    Fftw(const Fftw &) = delete;
    Fftw &operator=(const Fftw &) = delete;

    // Signal values, the transform, the first half's magnitudes over the norm.
    void spectrum(const uint16_t *samples, double *output) {
        // The sum is done in int, so samples below 155 give negative values instead of wrapping.
        for (uint32_t i = 0; i < length; ++i) in[i] = (samples[i] + kPosition - 255) * kScale;
        fftw_execute(plan);
        // For length 1024 the norm is 512, and the 512 bins from 0 to 511 are written; the last
        // one, bin 512, is left out.
        const double norm = 0.5 * length;
        if (avx)
            magnitudesAvx(out, length / 2, norm, output);
        else
            magnitudes(out, length / 2, norm, output);
    }
};

// The transform stage of dsoFFT on buffers of its own.
struct TransformStage {
    Kernel kernel;
    uint32_t bits = 0;
    // signal keeps the untouched input, because the transform works in place on re and im.
    std::vector<double> signal, re, im, twiddleRe, twiddleIm, binRe, binIm;

    // The number of values must be a power of two, at least 2. The loop then finds its exponent:
    // 1024 values give bits 10 and 1 << 9 = 512 twiddles, the size of the twiddle buffers. Any
    // other size would round bits up past what the buffers hold.
    TransformStage(Kernel chosen, const std::vector<double> &values)
        : kernel(chosen),
          signal(values),
          re(values.size()),
          im(values.size()),
          twiddleRe(values.size() / 2),
          twiddleIm(values.size() / 2),
          binRe(values.size() / 2),
          binIm(values.size() / 2) {
        while ((std::size_t{1} << bits) < values.size()) ++bits;
        scope::spectrum::rotateTwiddles(1u << (bits - 1), {twiddleRe.data(), twiddleIm.data()});
    }

    // The input is real, so the imaginary part starts at zero. It is also timed alone in compare,
    // to take the copy's cost out of run's time.
    void restore() {
        std::copy(signal.begin(), signal.end(), re.begin());
        std::fill(im.begin(), im.end(), 0.0);
    }

    void run() {
        restore();
        scope::spectrum::transformFirstHalf(kernel, {re.data(), im.data()}, bits,
                                            {twiddleRe.data(), twiddleIm.data()},
                                            {binRe.data(), binIm.data()});
        sink = sink + binRe[1];
    }
};

const char *kernelName(Kernel kernel) {
    switch (kernel) {
    case Kernel::Portable: return "portable";
    case Kernel::Sse2: return "SSE2";
    case Kernel::Avx: return "AVX";
    }
    return "?";
}

// Indexed by the same window number that compare puts into each FftSetup, so the order must match.
const char *kWindowNames[] = {"rectangular", "Hann",       "Hamming",
                              "Blackman",    "triangular", "flat top"};

double us(double seconds) { return seconds * 1e6; }

// Both are time ratios: below 1 means faster than FFTW, above 1 slower.
struct Ratios {
    uint32_t length;
    double wholeCall;  // against FFTW_ESTIMATE
    double transform;  // the fastest kernel against fftw_execute, FFTW_ESTIMATE
};

Ratios compare(uint32_t length) {
    // Seeded with the length, so every run of the program measures the same samples.
    std::mt19937 random(length);
    std::vector<uint16_t> samples(length);
    for (auto &s : samples) s = static_cast<uint16_t>(random() % 256);
    const auto n = static_cast<uint16_t>(length / 2);
    std::vector<double> output(n), fftwOutput(n);

    Fftw estimate(length, FFTW_ESTIMATE);
    Fftw measure(length, FFTW_MEASURE);
    std::vector<double> values(length);
    for (uint32_t i = 0; i < length; ++i) values[i] = (samples[i] + kPosition - 255) * kScale;
    // Done after both plans exist, since planning may overwrite the buffers. The bare fftw_execute
    // contenders read this input, and spectrum rewrites it with the same values.
    std::copy(values.begin(), values.end(), estimate.in);
    std::copy(values.begin(), values.end(), measure.in);

    // Filled completely before the contenders take references to its elements; growing it later
    // could leave those dangling.
    std::vector<TransformStage> stages;
    for (const Kernel kernel : scope::spectrum::kKernels)
        if (scope::spectrum::kernelAvailable(kernel)) stages.emplace_back(kernel, values);

    FftSetup setups[6];
    for (uint16_t w = 0; w < 6; ++w) setups[w] = {0, w, n, 0, kDivision};

    // The order is fixed: times[0] to times[5] are read by position below, and the kernels' stages
    // follow from index 6.
    std::vector<std::function<void()>> contenders{
        [&] { dsoFFT(&setups[0], samples.data(), kPosition, output.data()); },
        [&] { estimate.spectrum(samples.data(), fftwOutput.data()); },
        [&] { measure.spectrum(samples.data(), fftwOutput.data()); },
        [&] { fftw_execute(estimate.plan); },
        [&] { fftw_execute(measure.plan); },
        [&] { stages.front().restore(); },
    };
    for (auto &stage : stages) contenders.push_back([&stage] { stage.run(); });
    const auto times = bestTimes(contenders);
    const double whole = times[0], wholeEstimate = times[1], wholeMeasure = times[2];
    const double executeEstimate = times[3], executeMeasure = times[4], restore = times[5];

    double largestGap = 0.0;
    // Both are computed once more because the timed rounds left fftwOutput holding the
    // FFTW_MEASURE plan's result.
    dsoFFT(&setups[0], samples.data(), kPosition, output.data());
    estimate.spectrum(samples.data(), fftwOutput.data());
    for (uint32_t i = 0; i < n; ++i)
        largestGap = std::max(largestGap, std::fabs(output[i] - fftwOutput[i]));

    std::printf("2n = %u (dsoFFT and FFTW differ by %.2g at most)\n", length, largestGap);
    std::printf(
        "  whole call, rectangular: dsoFFT %8.2f us | FFTW estimate %8.2f us: x%.2f"
        " | FFTW measure %8.2f us: x%.2f\n",
        us(whole), us(wholeEstimate), whole / wholeEstimate, us(wholeMeasure),
        whole / wholeMeasure);
    std::printf(
        "  transform stage: FFTW execute, estimate %.2f us, measure %.2f us;"
        " input copy %.2f us\n",
        us(executeEstimate), us(executeMeasure), us(restore));
    double fastest = 0.0;
    for (std::size_t k = 0; k < stages.size(); ++k) {
        const double transform = times[6 + k];
        std::printf(
            "    %-8s %8.2f us: x%.2f of estimate, x%.2f of measure;"
            " without the copy x%.2f and x%.2f\n",
            kernelName(stages[k].kernel), us(transform), transform / executeEstimate,
            transform / executeMeasure, (transform - restore) / executeEstimate,
            (transform - restore) / executeMeasure);
        // Takes the time of the kernel that fastestKernel names, which need not be the smallest
        // time measured here.
        if (stages[k].kernel == scope::spectrum::fastestKernel()) fastest = transform;
    }

    std::vector<std::function<void()>> windows;
    // w is captured by value because the loop variable is gone by the time the contenders run.
    for (uint16_t w = 0; w < 6; ++w)
        windows.push_back([&, w] { dsoFFT(&setups[w], samples.data(), kPosition, output.data()); });
    // FFTW is timed again as index 6, so the window ratios compare times from the same interleaved
    // rounds.
    windows.push_back([&] { estimate.spectrum(samples.data(), fftwOutput.data()); });
    const auto windowTimes = bestTimes(windows);
    for (uint16_t w = 0; w < 6; ++w)
        std::printf("  whole call, %-12s %8.2f us: x%.2f of FFTW estimate's whole call\n",
                    kWindowNames[w], us(windowTimes[w]), windowTimes[w] / windowTimes[6]);
    return {length, whole / wholeEstimate, fastest / executeEstimate};
}

}  // namespace

int main() {
    std::printf("dsoFFT runs the %s kernel\n", kernelName(scope::spectrum::fastestKernel()));
    std::vector<Ratios> ratios;
    // Powers of two, as TransformStage requires.
    for (const uint32_t length : {1024u, 4096u, 16384u}) ratios.push_back(compare(length));
    std::printf("against FFTW_ESTIMATE (goals: transform stage x%.0f, whole call x%.0f):\n",
                kTransformGoal, kWholeCallGoal);
    // The verdict uses the unrounded ratio: 3.004 against a goal of 3 prints as x3.00 but MISSED.
    // A missed goal does not change the exit code.
    for (const Ratios &r : ratios)
        std::printf("  2n = %5u: transform stage x%.2f %s, whole call x%.2f %s\n", r.length,
                    r.transform, r.transform <= kTransformGoal ? "met" : "MISSED", r.wholeCall,
                    r.wholeCall <= kWholeCallGoal ? "met" : "MISSED");
    return 0;
}
