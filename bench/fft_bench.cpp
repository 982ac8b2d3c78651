// dsoFFT against FFTW on the same samples, as ratios measured in one run:
//   whole call  dsoFFT with the rectangular window against FFTW's real
//               transform with the signal values before and the magnitudes
//               over the norm after, as dsoFFT computes them (with AVX where
//               dsoFFT uses it);
//   transform   the butterflies and the reordering of the first half alone
//               (with the copy of the input that restores the in-place data)
//               against fftw_execute;
// with FFTW_ESTIMATE and FFTW_MEASURE plans made once, then the whole call
// for every window. Each figure is the best of several rounds, the rounds
// of all contenders interleaved.
#include <fftw3.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scope/scopelink.h"
#include "scopelink/spectrum/fft.h"
#include "scopelink/spectrum/fft_kernel.h"

namespace {

using Clock = std::chrono::steady_clock;
using scope::spectrum::ConstSplitComplex;
using scope::spectrum::SplitComplex;

constexpr uint16_t kPosition = 100;
constexpr double kDivision = 0.5;
constexpr int kRounds = 7;
constexpr double kRoundSeconds = 0.04;

volatile double sink = 0.0;

// Seconds per run of `work`, the best of the rounds of `contenders`, which
// take their turns round by round.
std::vector<double> bestTimes(const std::vector<std::function<void()>> &contenders) {
    std::vector<double> best(contenders.size(), 1e30);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            contenders[c]();  // warm
            uint64_t runs = 0;
            const auto start = Clock::now();
            double elapsed = 0.0;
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

struct Fftw {
    uint32_t length;
    double *in;
    fftw_complex *out;
    fftw_plan plan;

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
    Fftw(const Fftw &) = delete;
    Fftw &operator=(const Fftw &) = delete;

    // Signal values, the transform, the first half's magnitudes over the norm.
    void spectrum(const uint16_t *samples, double *output) {
        const double scale = kDivision * 0.03125;
        for (uint32_t i = 0; i < length; ++i)
            in[i] = (samples[i] + kPosition - 255) * scale;
        fftw_execute(plan);
        if (useAvx)
            magnitudesAvx(out, length / 2, 0.5 * length, output);
        else
            magnitudes(out, length / 2, 0.5 * length, output);
    }

    const bool useAvx = __builtin_cpu_supports("avx");

    static void magnitudes(const fftw_complex *bins, uint32_t count, double norm, double *output) {
        for (uint32_t i = 0; i < count; ++i)
            output[i] = std::sqrt(bins[i][0] * bins[i][0] + bins[i][1] * bins[i][1]) / norm;
    }

    // As fast as dsoFFT's own magnitudes: four bins at a time.
    __attribute__((target("avx"))) static void magnitudesAvx(const fftw_complex *bins,
                                                             uint32_t count, double norm,
                                                             double *output) {
        const __m256d divisor = _mm256_set1_pd(norm);
        uint32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const __m256d a = _mm256_loadu_pd(bins[i]);      // r0 i0 r1 i1
            const __m256d b = _mm256_loadu_pd(bins[i + 2]);  // r2 i2 r3 i3
            const __m256d low = _mm256_permute2f128_pd(a, b, 0x20);   // r0 i0 r2 i2
            const __m256d high = _mm256_permute2f128_pd(a, b, 0x31);  // r1 i1 r3 i3
            const __m256d re = _mm256_unpacklo_pd(low, high);
            const __m256d im = _mm256_unpackhi_pd(low, high);
            const __m256d square = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
            _mm256_storeu_pd(output + i, _mm256_div_pd(_mm256_sqrt_pd(square), divisor));
        }
        magnitudes(bins + i, count - i, norm, output + i);
    }
};

// The transform stage of dsoFFT on its own buffers.
struct TransformStage {
    uint32_t bits;
    uint32_t length;
    std::vector<double> signal, re, im, twiddleRe, twiddleIm, scratchRe, scratchIm;
    scope::spectrum::Kernel kernel = scope::spectrum::fastestKernel();

    TransformStage(const std::vector<double> &values)
        : bits(0), length(static_cast<uint32_t>(values.size())), signal(values), re(length),
          im(length), twiddleRe(length / 2), twiddleIm(length / 2), scratchRe(length / 2),
          scratchIm(length / 2) {
        while ((1u << bits) < length) ++bits;
        scope::spectrum::rotateTwiddles(length / 2, {twiddleRe.data(), twiddleIm.data()});
    }

    void restore() {
        std::copy(signal.begin(), signal.end(), re.begin());
        std::fill(im.begin(), im.end(), 0.0);
    }

    void run() {
        scope::spectrum::transformFirstHalf(kernel, {re.data(), im.data()}, bits,
                                            {twiddleRe.data(), twiddleIm.data()},
                                            {scratchRe.data(), scratchIm.data()});
        sink = sink + scratchRe[1];
    }
};

const char *kWindowNames[] = {"rectangular", "Hann", "Hamming", "Blackman", "triangular",
                              "flat top"};

void compare(uint32_t length) {
    std::mt19937 random(length);
    std::vector<uint16_t> samples(length);
    for (auto &s : samples) s = static_cast<uint16_t>(random() % 256);
    const uint16_t n = static_cast<uint16_t>(length / 2);
    std::vector<double> output(n), fftwOutput(n);

    Fftw estimate(length, FFTW_ESTIMATE);
    Fftw measure(length, FFTW_MEASURE);
    std::vector<double> values(length);
    for (uint32_t i = 0; i < length; ++i) values[i] = (samples[i] + kPosition - 255) * kDivision * 0.03125;
    std::copy(values.begin(), values.end(), estimate.in);
    std::copy(values.begin(), values.end(), measure.in);
    TransformStage stage(values);

    FftSetup setups[6];
    for (uint16_t w = 0; w < 6; ++w) setups[w] = {0, w, n, 0, kDivision};

    const auto times = bestTimes({
        [&] { dsoFFT(&setups[0], samples.data(), kPosition, output.data()); },
        [&] { estimate.spectrum(samples.data(), fftwOutput.data()); },
        [&] { measure.spectrum(samples.data(), fftwOutput.data()); },
        [&] { stage.restore(); stage.run(); },
        [&] { stage.restore(); },
        [&] { fftw_execute(estimate.plan); },
        [&] { fftw_execute(measure.plan); },
    });
    const double whole = times[0], wholeEstimate = times[1], wholeMeasure = times[2];
    const double transform = times[3], restore = times[4];
    const double executeEstimate = times[5], executeMeasure = times[6];

    // The two agree, up to rounding, on what they computed.
    double largestGap = 0.0;
    dsoFFT(&setups[0], samples.data(), kPosition, output.data());
    estimate.spectrum(samples.data(), fftwOutput.data());
    for (uint32_t i = 0; i < n; ++i) largestGap = std::max(largestGap, std::fabs(output[i] - fftwOutput[i]));

    const auto us = [](double seconds) { return seconds * 1e6; };
    std::printf("2n = %u (largest difference from FFTW %.2g)\n", length, largestGap);
    std::printf("  whole call, rectangular: dsoFFT %8.2f us  FFTW estimate %8.2f us (x%.2f)  "
                "measure %8.2f us (x%.2f)\n",
                us(whole), us(wholeEstimate), whole / wholeEstimate, us(wholeMeasure),
                whole / wholeMeasure);
    std::printf("  transform stage:         dsoFFT %8.2f us  FFTW estimate %8.2f us (x%.2f)  "
                "measure %8.2f us (x%.2f)\n",
                us(transform), us(executeEstimate), transform / executeEstimate,
                us(executeMeasure), transform / executeMeasure);
    std::printf("    of which the input copy %.2f us; without it x%.2f and x%.2f\n", us(restore),
                (transform - restore) / executeEstimate, (transform - restore) / executeMeasure);

    std::vector<std::function<void()>> windows;
    for (uint16_t w = 0; w < 6; ++w)
        windows.push_back([&, w] { dsoFFT(&setups[w], samples.data(), kPosition, output.data()); });
    windows.push_back([&] { estimate.spectrum(samples.data(), fftwOutput.data()); });
    const auto windowTimes = bestTimes(windows);
    for (uint16_t w = 0; w < 6; ++w)
        std::printf("  whole call, %-12s %8.2f us (x%.2f of FFTW estimate's whole call)\n",
                    kWindowNames[w], us(windowTimes[w]), windowTimes[w] / windowTimes[6]);
}

}  // namespace

int main() {
    std::printf("kernel: %s\n",
                scope::spectrum::fastestKernel() == scope::spectrum::Kernel::Avx    ? "AVX"
                : scope::spectrum::fastestKernel() == scope::spectrum::Kernel::Sse2 ? "SSE2"
                                                                                    : "portable");
    for (const uint32_t length : {1024u, 4096u, 16384u}) compare(length);
    return 0;
}
