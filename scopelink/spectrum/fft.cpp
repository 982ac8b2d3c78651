#include "scopelink/spectrum/fft.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/bytes.h"
#include "scope/scopelink.h"

namespace scope::spectrum {
namespace {

constexpr double kZeroLineSample = 255.0;
constexpr double kStepPerDivision = 0.03125;  // one sample step is 1/32 division

uint32_t stageCount(uint32_t points) {
    // The quotient of two rounded logarithms can land just below a whole number, and truncation
    // would then lose a stage; the 0.001 lifts it back, so 2.9999999 for 8 points still gives 3.
    return static_cast<uint32_t>(std::log(static_cast<double>(points)) / std::log(2.0) + 0.001);
}

// Clearing the lowest set bit leaves nothing of a power of two: 8 & 7 is 0, but 12 & 11 is 8. Zero
// would pass that test, hence its own check.
bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool usableNorm(double windowSum) { return std::isfinite(windowSum) && windowSum > 0.0; }

}  // namespace

Window windowOf(uint16_t windowType) {
    return windowType < kWindowCount ? static_cast<Window>(windowType) : Window::Rectangular;
}

WindowShape::WindowShape(Window window, uint32_t length)
    : window_(window),
      length_(length),
      span_(static_cast<double>(length - 1)),
      twoPi_(2.0 * (4.0 * std::atan(1.0))) {}

double WindowShape::theta(uint32_t i) const { return twoPi_ * static_cast<double>(i) / span_; }

double WindowShape::at(uint32_t i) const {
    switch (window_) {
    case Window::Rectangular: return 1.0;
    case Window::Hann: return 0.5 - 0.5 * std::cos(theta(i));
    case Window::Hamming: return 0.54 - 0.46 * std::cos(theta(i));
    case Window::Blackman: {
        const double t = theta(i);
        return 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
    }
    case Window::Triangular: {
        const double rise = 2.0 * static_cast<double>(i) / span_;
        return i < length_ / 2 ? rise : 2.0 - rise;
    }
    case Window::FlatTop: {
        const double t = theta(i);
        return 0.5 * (1.0 - 1.93 * std::cos(t) + 1.29 * std::cos(2.0 * t) -
                      0.388 * std::cos(3.0 * t) + 0.0322 * std::cos(4.0 * t));
    }
    }
    return 1.0;
}

void WindowShape::fill(double *w) const {
    switch (window_) {
    case Window::Rectangular: std::fill_n(w, length_, 1.0); return;
    case Window::Triangular: {
        // One loop per half, without a branch, so that the divisions
        // run side by side.
        const uint32_t middle = length_ / 2;
        for (uint32_t i = 0; i < middle; ++i) w[i] = 2.0 * static_cast<double>(i) / span_;
        for (uint32_t i = middle; i < length_; ++i)
            w[i] = 2.0 - 2.0 * static_cast<double>(i) / span_;
        return;
    }
    default:
        for (uint32_t i = 0; i < length_; ++i) w[i] = at(i);
    }
}

double windowValue(Window window, uint32_t i, uint32_t length) {
    return WindowShape(window, length).at(i);
}

// Storage obtained with an alignment must be released with the same one, so the 64 here and in
// heapStorage change together.
void StorageRelease::operator()(std::byte *block) const {
    ::operator delete[](block, std::align_val_t{64});
}

Storage heapStorage(std::size_t bytes) {
    return Storage(
        static_cast<std::byte *>(::operator new[](bytes, std::align_val_t{64}, std::nothrow)));
}

namespace {

// Signal value i times its window value into re, the window values staged
// in `w`; gives the window sum, taken in index order.
double windowedSignal(const uint16_t *samples, uint16_t position, double scale, Window window,
                      uint32_t length, double *re, double *w) {
    // A sample of 255 - position counts as zero. With position 100 the offset is -155: sample 155
    // gives 0, and sample 187, 32 steps higher, gives exactly one divisionValue.
    const double offset = static_cast<double>(position) - kZeroLineSample;
    if (window == Window::Rectangular) {
        // x x 1 is x, and a sum of ones is their count.
        for (uint32_t i = 0; i < length; ++i)
            re[i] = (static_cast<double>(samples[i]) + offset) * scale;
        return static_cast<double>(length);
    }
    WindowShape(window, length).fill(w);
    for (uint32_t i = 0; i < length; ++i)
        re[i] = (static_cast<double>(samples[i]) + offset) * scale * w[i];
    double sum = 0.0;
    for (uint32_t i = 0; i < length; ++i) sum += w[i];
    return sum;
}

// The working storage of one transform of `length` points, carved out of one
// block: the data, the twiddle factors (`length` doubles, where the window
// values stand before them), and as many again for the stages' twiddle
// copies and then the bins of the first half.
struct Workspace {
    SplitComplex data;
    SplitComplex twiddles;
    SplitComplex bins;

    // Four runs of `length` doubles: real data, imaginary data, twiddles, bins. For length 8 they
    // start at doubles 0, 8, 16 and 24, the last two split into halves of 4.
    static std::size_t bytes(uint32_t length) { return sizeof(double) * 4 * std::size_t{length}; }

    Workspace(std::byte *block, uint32_t length) {
        auto *values = reinterpret_cast<double *>(block);
        const uint32_t half = length / 2;
        data = {values, values + length};
        twiddles = {values + 2 * length, values + 2 * length + half};
        bins = {values + 3 * length, values + 3 * length + half};
    }
};

}  // namespace

uint16_t transform(const FftSetup &setup, const uint16_t *samples, uint16_t position,
                   double *output, StorageSource storage, Kernel kernel) {
    const uint32_t n = setup.binCount;
    if (!isPowerOfTwo(n)) return 0;
    const uint32_t length = 2 * n;
    const uint32_t bits = stageCount(length);
    if ((1u << bits) != length) return 0;

    Storage block = storage(Workspace::bytes(length));
    if (!block) return 0;
    const Workspace work(block.get(), length);

    const double scale = setup.divisionValue * kStepPerDivision;
    const double windowSum = windowedSignal(samples, position, scale, windowOf(setup.windowType),
                                            length, work.data.re, work.twiddles.re);
    // Two points leave some windows with nothing (Hann, triangular) or with
    // a rounding below zero (Blackman) to normalise by.
    if (!usableNorm(windowSum)) return 0;
    std::fill_n(work.data.im, length, 0.0);

    rotateTwiddles(n, work.twiddles);
    transformFirstHalf(kernel, work.data, bits, {work.twiddles.re, work.twiddles.im}, work.bins);
    magnitudes(kernel, {work.bins.re, work.bins.im}, n, 0.5 * windowSum, output);
    return 1;
}

}  // namespace scope::spectrum

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoFFT(const FftSetup *setup, const uint16_t *samples,
                                                uint32_t position, double *output) {
    if (!setup || !samples || !output) return 0;
    return scope::spectrum::transform(*setup, samples, scope::low16(position), output);
}
