#include "scopelink/spectrum/fft.h"

#include <cmath>
#include <new>
#include <utility>

#include "common/bytes.h"
#include "scope/scopelink.h"

namespace scope::spectrum {
namespace {

constexpr double kZeroLineSample = 255.0;
constexpr double kStepPerDivision = 0.03125;  // one sample step is 1/32 division

struct Complex {
    double re;
    double im;
};

Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

double pi() { return 4.0 * std::atan(1.0); }

uint32_t stageCount(uint32_t points) {
    return static_cast<uint32_t>(std::log(static_cast<double>(points)) / std::log(2.0) + 0.001);
}

uint32_t reversedBits(uint32_t value, uint32_t bits) {
    uint32_t reversed = 0;
    for (uint32_t b = 0; b < bits; ++b) reversed |= ((value >> b) & 1u) << (bits - 1 - b);
    return reversed;
}

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

Window windowOf(uint16_t windowType) {
    return windowType < kWindowCount ? static_cast<Window>(windowType) : Window::Rectangular;
}

double windowValue(Window window, uint32_t i, uint32_t length) {
    const double span = static_cast<double>(length - 1);
    const double theta = 2.0 * pi() * static_cast<double>(i) / span;
    switch (window) {
        case Window::Rectangular: return 1.0;
        case Window::Hann: return 0.5 - 0.5 * std::cos(theta);
        case Window::Hamming: return 0.54 - 0.46 * std::cos(theta);
        case Window::Blackman: return 0.42 - 0.5 * std::cos(theta) + 0.08 * std::cos(2.0 * theta);
        case Window::Triangular: {
            const double rise = 2.0 * static_cast<double>(i) / span;
            return i < length / 2 ? rise : 2.0 - rise;
        }
        case Window::FlatTop:
            return 0.5 * (1.0 - 1.93 * std::cos(theta) + 1.29 * std::cos(2.0 * theta) -
                          0.388 * std::cos(3.0 * theta) + 0.0322 * std::cos(4.0 * theta));
    }
    return 1.0;
}

void StorageRelease::operator()(std::byte *block) const {
    ::operator delete[](block, std::align_val_t{64});
}

Storage heapStorage(std::size_t bytes) {
    return Storage(static_cast<std::byte *>(
        ::operator new[](bytes, std::align_val_t{64}, std::nothrow)));
}

uint16_t transform(const FftSetup &setup, const uint16_t *samples, uint16_t position,
                   double *output, StorageSource storage) {
    const uint32_t n = setup.binCount;
    if (!isPowerOfTwo(n)) return 0;
    const uint32_t length = 2 * n;
    const uint32_t bits = stageCount(length);
    const uint32_t size = 1u << bits;
    if (size != length) return 0;

    const std::size_t bytes = sizeof(double) * length * 2 + sizeof(Complex) * length +
                              sizeof(Complex) * (size / 2) + size;
    Storage block = storage(bytes);
    if (!block) return 0;
    auto *x = reinterpret_cast<double *>(block.get());
    double *w = x + length;
    auto *data = reinterpret_cast<Complex *>(w + length);
    Complex *twiddle = data + length;
    auto *flags = reinterpret_cast<uint8_t *>(twiddle + size / 2);

    const double scale = setup.divisionValue * kStepPerDivision;
    for (uint32_t i = 0; i < length; ++i)
        x[i] = (static_cast<double>(samples[i]) + static_cast<double>(position) - kZeroLineSample) * scale;
    const Window window = windowOf(setup.windowType);
    for (uint32_t i = 0; i < length; ++i) w[i] = windowValue(window, i, length);
    for (uint32_t i = 0; i < length; ++i) data[i] = {x[i] * w[i], 0.0};

    const double phi = pi() / static_cast<double>(size / 2);
    twiddle[0] = {1.0, 0.0};
    if (size / 2 > 1) twiddle[1] = {std::cos(phi), -std::sin(phi)};
    for (uint32_t k = 1; k + 1 < size / 2; ++k) twiddle[k + 1] = twiddle[k] * twiddle[1];

    for (uint32_t s = 0; s < bits; ++s) {
        const uint32_t h = size >> (s + 1);
        const uint32_t r = 1u << s;
        for (uint32_t j = 0; j < h; ++j) {
            const Complex t = twiddle[j * r];
            for (uint32_t k = j; k < size; k += 2 * h) {
                const Complex a = data[k];
                const Complex d = data[k + h];
                data[k] = {a.re + d.re, a.im + d.im};
                data[k + h] = Complex{a.re - d.re, a.im - d.im} * t;
            }
        }
    }

    for (uint32_t i = 0; i < size; ++i) flags[i] = 0;
    for (uint32_t i = 0; i + 1 < size; ++i) {
        if (flags[i]) continue;
        const uint32_t q = reversedBits(i, bits);
        flags[q] = 1;
        std::swap(data[i], data[q]);
    }

    double sum = 0.0;
    for (uint32_t i = 0; i < length; ++i) sum += w[i];
    const double norm = 0.5 * sum;
    for (uint32_t i = 0; i < n; ++i)
        output[i] = std::sqrt(data[i].re * data[i].re + data[i].im * data[i].im) / norm;
    return 1;
}

}  // namespace scope::spectrum

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoFFT(const FftSetup *setup, const uint16_t *samples,
                                                uint32_t position, double *output) {
    if (!setup || !samples || !output) return 0;
    return scope::spectrum::transform(*setup, samples, scope::low16(position), output);
}
