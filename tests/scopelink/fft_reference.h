/*
 * Turns 2 * binCount raw samples into binCount amplitudes with a radix-2 decimation-in-frequency
 * FFT in plain double arithmetic. fft scales the samples, weights them with window, runs the
 * butterflies through times, undoes the bit-reversed order and divides each magnitude by half the
 * window sum. Regrouping or reordering the floating-point steps can change the last bits of the
 * result.
 */
#pragma once
// The transform written out in straight loops, one step after the other, for
// the library's output to be compared with bit for bit: signal values,
// window, complex data, twiddles by repeated rotation, the butterflies in
// their loop order, the flagged reordering, the normalisation.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace scope::test::reference {

struct Complex {
    double re;
    double im;
};

inline Complex times(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline double window(uint16_t type, uint32_t i, uint32_t length) {
    const double pi = 4.0 * std::atan(1.0);
    // Needs a length of at least 2, since length - 1 divides.
    const double theta = 2.0 * pi * i / (length - 1);
    switch (type) {
    case 1: return 0.5 - 0.5 * std::cos(theta);
    case 2: return 0.54 - 0.46 * std::cos(theta);
    case 3: return 0.42 - 0.5 * std::cos(theta) + 0.08 * std::cos(2 * theta);
    case 4: return i < length / 2 ? 2.0 * i / (length - 1) : 2.0 - 2.0 * i / (length - 1);
    case 5:
        return 0.5 * (1 - 1.93 * std::cos(theta) + 1.29 * std::cos(2 * theta) -
                      0.388 * std::cos(3 * theta) + 0.0322 * std::cos(4 * theta));
    default: return 1.0;
    }
}

inline std::vector<double> fft(uint16_t windowType, uint16_t binCount, double divisionValue,
                               const uint16_t *sample, uint16_t position) {
    const uint32_t n = binCount;
    const uint32_t length = 2 * n;
    // Integer promotion lets sample + position - 255 go below zero. Sample 187 at position 100
    // with divisionValue 0.5 gives 32 * 0.015625 = 0.5.
    std::vector<double> x(length), w(length);
    for (uint32_t i = 0; i < length; ++i)
        x[i] = (sample[i] + position - 255) * (divisionValue * 0.03125);

    // The 0.001 keeps a quotient that rounds to just under a whole number from losing a bit when
    // truncated.
    const auto bits = static_cast<uint32_t>(std::log(double(length)) / std::log(2.0) + 0.001);
    const uint32_t size = 1u << bits;
    for (uint32_t i = 0; i < length; ++i) w[i] = window(windowType, i, length);

    std::vector<Complex> data(length);
    for (uint32_t i = 0; i < length; ++i) data[i] = {x[i] * w[i], 0.0};

    const double pi = 4.0 * std::atan(1.0);
    const double phi = pi / (size / 2);
    std::vector<Complex> t(size / 2);
    t[0] = {1.0, 0.0};
    if (size / 2 > 1) t[1] = {std::cos(phi), -std::sin(phi)};
    for (uint32_t k = 1; k + 1 < size / 2; ++k) t[k + 1] = times(t[k], t[1]);

    for (uint32_t s = 0; s < bits; ++s) {
        // For size 8, h runs 4, 2, 1 and r runs 1, 2, 4, so j * r stays below size / 2.
        const uint32_t h = size / (1u << (s + 1));
        const uint32_t r = 1u << s;
        for (uint32_t j = 0; j < h; ++j) {
            for (uint32_t k = j; k < size; k += 2 * h) {
                const Complex a = data[k];
                const Complex d = data[k + h];
                data[k] = {a.re + d.re, a.im + d.im};
                data[k + h] = times({a.re - d.re, a.im - d.im}, t[j * r]);
            }
        }
    }

    std::vector<uint8_t> flag(size, 0);
    // A flagged index was already swapped as the partner of a lower one, and a second swap would
    // undo that. For size 8, 1 swaps with 4, then 4 is skipped. The last index is all ones, its
    // own reversal, so the loop stops before it.
    for (uint32_t i = 0; i + 2 <= size; ++i) {
        if (flag[i]) continue;
        uint32_t q = 0;
        for (uint32_t b = 0; b < bits; ++b)
            if (i & (1u << b)) q |= 1u << (bits - 1 - b);
        flag[q] = 1;
        std::swap(data[i], data[q]);
    }

    double sum = 0.0;
    for (uint32_t i = 0; i < length; ++i) sum += w[i];
    const double norm = 0.5 * sum;
    std::vector<double> output(n);
    for (uint32_t i = 0; i < n; ++i)
        output[i] = std::sqrt(data[i].re * data[i].re + data[i].im * data[i].im) / norm;
    return output;
}

}  // namespace scope::test::reference
