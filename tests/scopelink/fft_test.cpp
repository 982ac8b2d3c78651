// The amplitude spectrum: zero and constant input, a sine on an exact bin for
// every window against a direct DFT of the same windowed data, the window
// shapes, the rejected calls, and the output of the export and of every
// kernel bit for bit against the transform written out in straight loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "scope/scopelink.h"
#include "scopelink/spectrum/fft.h"
#include "tests/scopelink/fft_reference.h"

namespace scope::test {
namespace {

constexpr uint16_t kPosition = 100;
constexpr uint16_t kZeroLine = 255 - kPosition;
constexpr double kDivision = 0.5;
constexpr double kCountsPerDivision = 32.0;
constexpr double kUntouched = -12345.0;
constexpr uint16_t kWindowTypes[] = {0, 1, 2, 3, 4, 5};

FftSetup setupOf(uint16_t windowType, uint16_t binCount, double divisionValue = kDivision) {
    return FftSetup{0xFFFF, windowType, binCount, 0xFFFF, divisionValue};
}

std::vector<double> spectrumOf(const FftSetup &setup, const std::vector<uint16_t> &samples,
                               uint32_t position = kPosition) {
    std::vector<double> output(setup.binCount, kUntouched);
    EXPECT_EQ(dsoFFT(&setup, samples.data(), position, output.data()), 1);
    return output;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The first bin where two spectra differ in their bits, for the message.
std::string firstDifference(const std::vector<double> &a, const std::vector<double> &b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return "bin " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " +
                   std::to_string(b[i]);
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

std::vector<uint16_t> randomSamples(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<uint16_t> samples(count);
    for (auto &s : samples) s = static_cast<uint16_t>(sample(random));
    return samples;
}

// A sine of `amplitude` divisions about the zero line with `periods` periods
// in `count` samples, rounded to whole sample counts.
std::vector<uint16_t> sineSamples(uint32_t count, uint32_t periods, double amplitude) {
    const double pi = 4.0 * std::atan(1.0);
    std::vector<uint16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i) {
        const double phase = 2.0 * pi * periods * i / count;
        samples[i] = static_cast<uint16_t>(
            std::lround(kZeroLine + amplitude * kCountsPerDivision * std::sin(phase)));
    }
    return samples;
}

// |DFT| of the windowed signal values over half the window sum, in long double.
std::vector<double> directSpectrum(uint16_t windowType, const std::vector<uint16_t> &samples) {
    const auto length = static_cast<uint32_t>(samples.size());
    const long double pi = 4.0L * std::atan(1.0L);
    std::vector<long double> cosines(length), sines(length), windowed(length);
    long double windowSum = 0.0L;
    for (uint32_t i = 0; i < length; ++i) {
        cosines[i] = std::cos(2.0L * pi * i / length);
        sines[i] = std::sin(2.0L * pi * i / length);
        const long double w = reference::window(windowType, i, length);
        windowSum += w;
        windowed[i] = (samples[i] + kPosition - 255) * (kDivision / kCountsPerDivision) * w;
    }
    std::vector<double> output(length / 2);
    for (uint32_t k = 0; k < length / 2; ++k) {
        long double re = 0.0L, im = 0.0L;
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t turn = static_cast<uint32_t>(uint64_t{i} * k % length);
            re += windowed[i] * cosines[turn];
            im -= windowed[i] * sines[turn];
        }
        output[k] = static_cast<double>(std::sqrt(re * re + im * im) / (0.5L * windowSum));
    }
    return output;
}

double largest(const std::vector<double> &values) {
    double most = 0.0;
    for (const double v : values) most = std::max(most, std::fabs(v));
    return most;
}

TEST(FftSpectrum, ZeroLineGivesZeroInEveryBin) {
    const std::vector<uint16_t> samples(1024, kZeroLine);
    for (const uint16_t windowType : kWindowTypes) {
        const auto output = spectrumOf(setupOf(windowType, 512), samples);
        for (uint32_t i = 0; i < output.size(); ++i)
            ASSERT_EQ(output[i], 0.0) << "window " << windowType << " bin " << i;
    }
}

// One division above the zero line: bin 0 takes the factor 2 of the others.
TEST(FftSpectrum, ConstantOffsetGivesTwiceItInBinZero) {
    const std::vector<uint16_t> samples(1024, kZeroLine + 32);
    for (const double division : {0.5, 0.01, 5.0}) {
        const auto output = spectrumOf(setupOf(0, 512, division), samples);
        EXPECT_DOUBLE_EQ(output[0], 2.0 * division);
        for (uint32_t i = 1; i < output.size(); ++i)
            ASSERT_NEAR(output[i], 0.0, 1e-12 * division) << "bin " << i;
    }
}

// The position is the low half of its slot, and moves the zero line.
TEST(FftSpectrum, PositionSetsTheZeroLine) {
    const std::vector<uint16_t> samples(64, 200);
    const auto output = spectrumOf(setupOf(0, 32), samples, 0x10000u + 55);  // zero line 200
    for (const double v : output) EXPECT_EQ(v, 0.0);
    EXPECT_DOUBLE_EQ(spectrumOf(setupOf(0, 32), samples, 87)[0], 2.0 * kDivision);
}

// With a quarter of the points per period the samples are exact, and the
// rectangular window gives the amplitude itself; the others come close.
TEST(FftSpectrum, SineOnABinGivesItsAmplitude) {
    constexpr uint32_t kLength = 1024;
    constexpr double kAmplitude = 3.0;
    const auto samples = sineSamples(kLength, kLength / 4, kAmplitude);
    for (const uint16_t windowType : kWindowTypes) {
        const auto output = spectrumOf(setupOf(windowType, kLength / 2), samples);
        const double tolerance = windowType == 0 ? 1e-12 : 1e-6;
        EXPECT_NEAR(output[kLength / 4], kAmplitude * kDivision, tolerance * kAmplitude * kDivision)
            << "window " << windowType;
    }
}

struct SineCase {
    uint32_t length;
    uint32_t periods;
};

class SineAgainstDft : public testing::TestWithParam<SineCase> {};

// Every bin of every window against a direct DFT of the same windowed data,
// to 1e-9 of the largest bin.
TEST_P(SineAgainstDft, EveryWindowMatchesTheDirectTransform) {
    const auto [length, periods] = GetParam();
    const auto samples = sineSamples(length, periods, 2.5);
    for (const uint16_t windowType : kWindowTypes) {
        const auto output =
            spectrumOf(setupOf(windowType, static_cast<uint16_t>(length / 2)), samples);
        const auto expected = directSpectrum(windowType, samples);
        const double tolerance = 1e-9 * largest(expected);
        for (uint32_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR(output[k], expected[k], tolerance)
                << "window " << windowType << " bin " << k;
        EXPECT_GT(output[periods], 0.9 * largest(expected)) << "window " << windowType;
    }
}

INSTANTIATE_TEST_SUITE_P(, SineAgainstDft,
                         testing::Values(SineCase{16, 3}, SineCase{256, 17}, SineCase{1024, 100},
                                         SineCase{2048, 511}));

TEST(FftSpectrum, WindowTypesAboveFiveAreRectangular) {
    const auto samples = randomSamples(256, 7);
    const auto rectangular = spectrumOf(setupOf(0, 128), samples);
    for (const uint16_t windowType : {uint16_t{6}, uint16_t{9}, uint16_t{0xFFFF}})
        EXPECT_TRUE(sameBits(spectrumOf(setupOf(windowType, 128), samples), rectangular))
            << "window " << windowType;
}

struct WindowShape {
    uint16_t windowType;
    double values[5];  // at i = 0 to 4 of five points: theta 0, pi/2, pi, 3pi/2, 2pi
};

class WindowShapes : public testing::TestWithParam<WindowShape> {};

// The window values at worked points, both the library's and the straight
// version's.
TEST_P(WindowShapes, TakeTheirWorkedValues) {
    const WindowShape &shape = GetParam();
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(spectrum::windowValue(spectrum::windowOf(shape.windowType), i, 5),
                    shape.values[i], 1e-15)
            << "i = " << i;
        EXPECT_NEAR(reference::window(shape.windowType, i, 5), shape.values[i], 1e-15)
            << "i = " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , WindowShapes,
    testing::Values(WindowShape{0, {1, 1, 1, 1, 1}}, WindowShape{1, {0, 0.5, 1, 0.5, 0}},
                    WindowShape{2, {0.08, 0.54, 1, 0.54, 0.08}},
                    WindowShape{3, {0, 0.34, 1, 0.34, 0}},
                    // Five points: i below 5 / 2 = 2 rise, from 2 on fall.
                    WindowShape{4, {0, 0.5, 1, 0.5, 0}},
                    WindowShape{5, {0.0021, -0.1289, 2.3201, -0.1289, 0.0021}}));

// An even count: the triangle rises to just below 1 and falls from just
// below 1 again.
TEST(TriangularWindow, EvenCountPeaksAtItsMiddleTwo) {
    const spectrum::Window triangle = spectrum::Window::Triangular;
    EXPECT_DOUBLE_EQ(spectrum::windowValue(triangle, 0, 8), 0.0);
    EXPECT_DOUBLE_EQ(spectrum::windowValue(triangle, 3, 8), 6.0 / 7.0);
    EXPECT_DOUBLE_EQ(spectrum::windowValue(triangle, 4, 8), 2.0 - 8.0 / 7.0);
    EXPECT_NEAR(spectrum::windowValue(triangle, 7, 8), 0.0, 1e-15);
}

// A count that is 0 or not a power of two would run the transform over
// another size than the samples; nothing is written.
TEST(FftRejections, CountsThatAreNoPowerOfTwoWriteNothing) {
    const auto samples = randomSamples(2 * 0xFFFF, 3);
    std::vector<double> output(0xFFFF, kUntouched);
    for (const uint32_t count : {0u, 3u, 6u, 12u, 100u, 1000u, 0x7FFFu, 0xFFFFu}) {
        const auto binCount = static_cast<uint16_t>(count);
        const FftSetup setup = setupOf(0, binCount);
        EXPECT_EQ(dsoFFT(&setup, samples.data(), kPosition, output.data()), 0) << binCount;
    }
    for (const double v : output) ASSERT_EQ(v, kUntouched);
}

// Over two points the Hann and triangular windows are 0 at both ends and the
// Blackman window rounds to just below 0: nothing to normalise by.
TEST(FftRejections, WindowsWithoutAPositiveSumWriteNothing) {
    struct Case {
        uint16_t windowType;
        uint16_t result;
    };
    constexpr Case kCases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {9, 1}};
    const std::vector<uint16_t> samples{kZeroLine + 32, kZeroLine + 32};
    for (const Case c : kCases) {
        const FftSetup setup = setupOf(c.windowType, 1);
        double output = kUntouched;
        EXPECT_EQ(dsoFFT(&setup, samples.data(), kPosition, &output), c.result) << c.windowType;
        if (c.result == 0) {
            EXPECT_EQ(output, kUntouched) << c.windowType;
        } else {
            EXPECT_TRUE(std::isfinite(output) && output > 0.0) << c.windowType << ": " << output;
        }
    }
}

TEST(FftRejections, NullPointersWriteNothing) {
    const auto samples = randomSamples(64, 4);
    std::vector<double> output(32, kUntouched);
    const FftSetup setup = setupOf(0, 32);
    EXPECT_EQ(dsoFFT(nullptr, samples.data(), kPosition, output.data()), 0);
    EXPECT_EQ(dsoFFT(&setup, nullptr, kPosition, output.data()), 0);
    EXPECT_EQ(dsoFFT(&setup, samples.data(), kPosition, nullptr), 0);
    for (const double v : output) EXPECT_EQ(v, kUntouched);
}

TEST(FftRejections, NoWorkingStorageWritesNothing) {
    const auto samples = randomSamples(64, 5);
    std::vector<double> output(32, kUntouched);
    const auto noStorage = [](std::size_t) { return spectrum::Storage(); };
    EXPECT_EQ(
        spectrum::transform(setupOf(1, 32), samples.data(), kPosition, output.data(), noStorage),
        0);
    for (const double v : output) EXPECT_EQ(v, kUntouched);
}

struct Exactness {
    uint16_t binCount;
    uint32_t seed;
};

class BitExact : public testing::TestWithParam<Exactness> {};

std::vector<double> kernelSpectrum(spectrum::Kernel kernel, const FftSetup &setup,
                                   const std::vector<uint16_t> &samples, uint16_t position) {
    std::vector<double> output(setup.binCount, kUntouched);
    EXPECT_EQ(spectrum::transform(setup, samples.data(), position, output.data(),
                                  spectrum::heapStorage, kernel),
              1);
    return output;
}

const char *kernelName(spectrum::Kernel kernel) {
    switch (kernel) {
    case spectrum::Kernel::Portable: return "portable";
    case spectrum::Kernel::Sse2: return "SSE2";
    case spectrum::Kernel::Avx: return "AVX";
    }
    return "?";
}

// A window with nothing to normalise by is refused (FftRejections above).
bool normalisable(uint16_t windowType, uint32_t length) {
    double sum = 0.0;
    for (uint32_t i = 0; i < length; ++i) sum += reference::window(windowType, i, length);
    return sum > 0.0;
}

// Random samples, position and division value, every window: the export's
// output and every kernel's available here have the very bits of the
// straight version's.
TEST_P(BitExact, EveryKernelMatchesTheStraightTransform) {
    const auto [binCount, seed] = GetParam();
    const auto samples = randomSamples(2u * binCount, seed);
    std::mt19937 random(seed);
    const auto position = static_cast<uint16_t>(random() % 256);
    const double division = std::uniform_real_distribution<double>(0.001, 20.0)(random);
    for (const uint16_t windowType : kWindowTypes) {
        if (!normalisable(windowType, 2u * binCount)) continue;
        const FftSetup setup = setupOf(windowType, binCount, division);
        const auto expected =
            reference::fft(windowType, binCount, division, samples.data(), position);
        const auto output = spectrumOf(setup, samples, position);
        ASSERT_TRUE(sameBits(output, expected))
            << "dsoFFT, window " << windowType << ", " << firstDifference(output, expected);
        for (const spectrum::Kernel kernel : spectrum::kKernels) {
            if (!spectrum::kernelAvailable(kernel)) continue;
            const auto fromKernel = kernelSpectrum(kernel, setup, samples, position);
            ASSERT_TRUE(sameBits(fromKernel, expected))
                << kernelName(kernel) << ", window " << windowType << ", "
                << firstDifference(fromKernel, expected);
        }
    }
}

std::vector<Exactness> everyPowerOfTwo() {
    std::vector<Exactness> cases;
    for (uint32_t n = 1; n <= 0x8000; n *= 2) cases.push_back({static_cast<uint16_t>(n), 1000 + n});
    cases.push_back({4096, 77});
    cases.push_back({512, 78});
    cases.push_back({8192, 79});
    return cases;
}

std::string binCountName(const testing::TestParamInfo<Exactness> &info) {
    return "n" + std::to_string(info.param.binCount) + "_seed" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(, BitExact, testing::ValuesIn(everyPowerOfTwo()), binCountName);

// The kernels that the tests above compare: the portable one everywhere, the
// x86 ones where this build and processor have them. dsoFFT runs the widest.
TEST(FftKernels, TheWidestAvailableRuns) {
    EXPECT_TRUE(spectrum::kernelAvailable(spectrum::Kernel::Portable));
    EXPECT_TRUE(spectrum::kernelAvailable(spectrum::fastestKernel()));
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(spectrum::kernelAvailable(spectrum::Kernel::Sse2));
    EXPECT_NE(spectrum::fastestKernel(), spectrum::Kernel::Portable);
#endif
    if (!spectrum::kernelAvailable(spectrum::Kernel::Avx))
        GTEST_SKIP() << "no AVX here: its kernel is not compared";
    EXPECT_EQ(spectrum::fastestKernel(), spectrum::Kernel::Avx);
}

}  // namespace
}  // namespace scope::test
