/*
 * Builds a sin(x)/x display by brute force. The factor chosen from the setup selects a kernel,
 * built once per factor and kept for the process. The record samples around the trigger go into a
 * work area one factor apart, and each gap between them is filled from 21 neighbouring samples.
 * The display is then a window of that area, shifted so that the trigger sample lands at the
 * trigger position's place on the screen.
 */
#include "tests/scopekit/interpolation/sinc_reference.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace scope::test {
namespace {

constexpr int kPoints = 32768;
constexpr int kWorkEntries = 50000;
constexpr int kLastSource = 10239;

int trunc(double value) { return static_cast<int>(value); }

using Kernel = std::vector<std::vector<double>>;

// Made by this file for each factor it meets, whatever the library keeps.
const Kernel &kernelFor(double f) {
    static std::map<double, Kernel> kernels;
    auto [entry, made] = kernels.try_emplace(f, 21, std::vector<double>(5000, 0.0));
    Kernel &kernel = entry->second;
    if (!made) return kernel;
    // Starts at 1 because x = 0 with k = 0 would divide 0 by 0; from 1 up, x lies strictly between
    // 0 and 1 and x - k is never 0. Column 0 stays unused.
    for (int j = 1; j < f; ++j) {
        const double x = j / f;
        for (int k = -10; k <= 10; ++k)
            kernel[static_cast<std::size_t>(k + 10)][static_cast<std::size_t>(j)] =
                std::sin((x - k) * 3.141592653589793) / ((x - k) * 3.141592653589793);
    }
    return kernel;
}

}  // namespace

double sincFactor(const CaptureSetup &setup) {
    constexpr double kBoth[] = {2500, 1000, 500, 250};
    constexpr double kOther[] = {1250, 500, 250, 125};
    const bool both = setup.channelMode == 2 && setup.triggerSource != 2;
    // The timebase indexes four entries unchecked, so it must be 0 to 3.
    return both ? kBoth[setup.timebase] : kOther[setup.timebase];
}

std::vector<uint16_t> referenceSincDisplay(const CaptureSetup &setup,
                                           const std::vector<uint16_t> &record) {
    const double f = sincFactor(setup);
    const int pos = std::min<int>(setup.triggerPosition, 100);
    const int start = std::max(pos == 100 ? 10239 : trunc(pos * 102.4), 40);
    const int anchor = pos == 100 ? 32767 : trunc(pos * 327.68);

    const Kernel &kernel = kernelFor(f);
    auto sample = [&](int index) {
        return static_cast<int>(
            record[static_cast<std::size_t>(std::clamp(index, 0, kLastSource))]);
    };

    std::vector<int32_t> work(kWorkEntries, 0);
    const int samples = trunc(kPoints / f) + 1;
    // At position 50 and factor 125 there are 263 samples, 131 of them before sample 5120, so the
    // first is 4989.
    const int before = trunc((pos * samples) * 0.01);
    const int first = start >= before ? start - before : start;
    for (int i = 0; i < samples; ++i)
        work[static_cast<std::size_t>(trunc(i * f))] = sample(first + i);
    for (int i = 0; i < samples; ++i) {
        const int s = first + i;
        const int p = trunc(i * f);
        // The 21 samples around the gap, read once for all its points.
        double taps[21];
        for (int k = -10; k <= 10; ++k) taps[k + 10] = sample(s + k);
        for (int j = 1; j < f; ++j) {
            int32_t value;
            if (sample(s) == 255 && sample(s + 1) == 255) {
                value = 255;
            } else if (sample(s) == 0 && sample(s + 1) == 0) {
                value = 0;
            } else {
                double sum = 0.0;
                for (int k = -10; k <= 10; ++k)
                    sum += taps[k + 10] *
                           kernel[static_cast<std::size_t>(k + 10)][static_cast<std::size_t>(j)];
                // Not clamped to 0 to 255: a sum of -3.7 truncates to -3 and shows as 65533.
                value = static_cast<int16_t>(trunc(sum));
            }
            work[static_cast<std::size_t>(p + j)] = value;
        }
    }

    // Points beyond either end of the work area show the nearest entry.
    std::vector<uint16_t> display(kPoints);
    for (int m = 0; m < kPoints; ++m) {
        const int p = std::clamp(m + anchor - start, 0, kWorkEntries - 1);
        display[static_cast<std::size_t>(m)] =
            static_cast<uint16_t>(work[static_cast<std::size_t>(p)]);
    }
    display[0] = display[1];
    return display;
}

}  // namespace scope::test
