#pragma once
// The amplitude spectrum of 2n samples: signal values about the channel's
// zero line, a window, a radix-2 decimation-in-frequency transform in double
// precision and the magnitudes of the first n bins over half the window sum.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scope/records.h"
#include "scopelink/spectrum/fft_kernel_dispatch.h"

namespace scope::spectrum {

enum class Window : uint16_t {
    Rectangular = 0,
    Hann = 1,
    Hamming = 2,
    Blackman = 3,
    Triangular = 4,
    FlatTop = 5,
};
inline constexpr uint16_t kWindowCount = 6;

// Any window type above 5 is rectangular.
Window windowOf(uint16_t windowType);

// The window values of one length (>= 2), the symmetric forms, with
// theta = 2 pi i / (length - 1) and pi = 4 atan(1).
class WindowShape {
public:
    WindowShape(Window window, uint32_t length);
    double at(uint32_t i) const;
    // w[i] = at(i) for i < length.
    void fill(double *w) const;

private:
    double theta(uint32_t i) const;

    Window window_;
    uint32_t length_;
    double span_;   // length - 1
    double twoPi_;  // 2 pi, the factor that theta starts from
};

// w[i] for i < length.
double windowValue(Window window, uint32_t i, uint32_t length);

// Working storage of one transform: `bytes` from the heap aligned for any
// vector load, or null when none can be had.
struct StorageRelease {
    void operator()(std::byte *block) const;
};
using Storage = std::unique_ptr<std::byte[], StorageRelease>;
using StorageSource = Storage (*)(std::size_t bytes);
Storage heapStorage(std::size_t bytes);

// 1 with output[0..n-1] written; 0 with the output untouched when n is 0 or
// not a power of two, when the window's sum is not above 0 (some windows of
// two points) or not finite, or when no storage can be had. Every kernel
// gives the same bits.
uint16_t transform(const FftSetup &setup, const uint16_t *samples, uint16_t position,
                   double *output, StorageSource storage = heapStorage,
                   Kernel kernel = fastestKernel());

}  // namespace scope::spectrum
