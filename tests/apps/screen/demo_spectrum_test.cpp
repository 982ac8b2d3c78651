// CH1's spectrum: the frequency axis follows the sample reduction (block
// means below 4096 values, picked samples from there on), so that a sine
// lands on the bin that names its frequency whatever the bin count; the bin
// count keeps the signal in the lower quarter of the band; the level axis
// and the picture show the peak where it is.
#include "apps/screen/spectrum.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "apps/screen/pictures.h"

namespace {

TEST(DemoSpectrum, ReductionStepAndValuesByHalfCount) {
    struct Case {
        uint32_t half;
        std::optional<double> step;
        uint32_t values;
    };
    const Case cases[] = {
        {16, 320, 32},
        {32, 160, 64},
        {512, 10, 1024},
        {1024, 5, 2048},
        {1000, 5, 2048},    // b = 2000: blocks of 5, 2048 means
        {100, 51, 200},     // b = 200: blocks of 51, trunc(10240 / 51) means
        {2047, 2, 5120},    // b = 4094: blocks of 2
        {2048, 2.5, 4096},  // b = 4096: every 2.5th sample
        {2049, 1.25, 8192},
        {3000, 1.25, 8192},
        {4096, 1.25, 8192},
        {0, std::nullopt, 0},
        {32768, std::nullopt, 0},  // b = 65536 is 0 in 16 bits
        {32769, 5120, 2},          // b = 65538 is 2
    };
    for (const Case &c : cases) {
        EXPECT_EQ(demo::reductionStep(c.half), c.step) << "half " << c.half;
        EXPECT_EQ(demo::reducedSamples(c.half), c.values) << "half " << c.half;
    }
    EXPECT_EQ(demo::transformInputRate(2.5e6, 32), 15625);
    EXPECT_EQ(demo::transformInputRate(2.5e6, 2048), 1e6);
    EXPECT_EQ(demo::transformInputRate(2.5e6, 4096), 2e6);
    EXPECT_FALSE(demo::transformInputRate(2.5e6, 0));
}

// Every power-of-two count reduces the same 10240 samples: a bin is the
// record's rate over 10240 whatever the count.
TEST(DemoSpectrum, BinWidthIsTheRecordsRateOverItsReducedSpan) {
    for (uint32_t bins = 1; bins <= 4096; bins *= 2) {
        const double input = *demo::transformInputRate(2.5e6, bins);
        EXPECT_DOUBLE_EQ(demo::binWidth(input, bins), 2.5e6 / 10240) << bins << " bins";
    }
}

// k cycles in the 10240 reduced samples of a record at 2.5 MS/s, 1 V
// amplitude at 0.5 V/div about position 80's 0 V line.
std::vector<uint16_t> sineRecord(double cycles) {
    std::vector<uint16_t> record(10240);
    for (std::size_t i = 0; i < record.size(); ++i) {
        const double phase = 2 * std::numbers::pi * cycles * static_cast<double>(i) / 10240;
        record[i] = static_cast<uint16_t>(std::lround(175 + 64 * std::sin(phase)));
    }
    return record;
}

TEST(DemoSpectrum, SineLandsOnTheBinOfItsFrequencyForEveryReduction) {
    constexpr double kRate = 2.5e6;
    const auto record = sineRecord(8);  // 8 x 2.5e6 / 10240 = 1953.125 Hz
    for (const uint16_t bins : {uint16_t{32}, uint16_t{1024}, uint16_t{2048}, uint16_t{4096}}) {
        const auto spectrum =
            demo::channelSpectrum(record, 80, 0.5, demo::kHannWindow, bins, kRate);
        ASSERT_TRUE(spectrum) << bins << " bins";
        EXPECT_EQ(spectrum->binCount(), bins);
        EXPECT_EQ(spectrum->peak, 8u) << bins << " bins";
        EXPECT_DOUBLE_EQ(spectrum->frequencyOf(spectrum->peak), 1953.125) << bins << " bins";
        // The block means of 32 bins soften 8 cycles a little (sinc(1/8)).
        EXPECT_NEAR(spectrum->volts[8], 1.0, 0.04) << bins << " bins";
    }
    EXPECT_FALSE(demo::channelSpectrum(record, 80, 0.5, demo::kHannWindow, 48,
                                       kRate));  // not a power of two
    EXPECT_FALSE(demo::channelSpectrum(std::span(record).first(10239), 80, 0.5, demo::kHannWindow,
                                       32, kRate));
}

TEST(DemoSpectrum, BinCountKeepsTheSignalInTheLowerQuarterOfTheBand) {
    struct Case {
        std::optional<double> frequency;
        double rate;
        uint16_t bins;
    };
    const Case cases[] = {
        {1000, 2.5e6, 32},      // bin 4.1 of 32
        {1000, 1e6, 64},        // bin 10.2 of 64
        {1953.125, 2.5e6, 32},  // bin 8, a quarter of 32
        {2000, 2.5e6, 64},      // bin 8.2
        {1000, 125e6, 32},      // bin 0.08: no fewer than 32
        {5e5, 1e6, 4096},       // bin 5120: no more than 4096
        {std::nullopt, 1e6, 1024}, {0.0, 1e6, 1024},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(demo::spectrumBinCount(c.frequency, c.rate), c.bins)
            << c.frequency.value_or(-1) << " Hz at " << c.rate;
    }
}

TEST(DemoSpectrum, LevelsInDecibelsWithAFloor) {
    EXPECT_DOUBLE_EQ(demo::decibelsVolt(1), 0);
    EXPECT_DOUBLE_EQ(demo::decibelsVolt(0.1), -20);
    EXPECT_DOUBLE_EQ(demo::decibelsVolt(10), 20);
    EXPECT_EQ(demo::decibelsVolt(0), demo::kFloorDecibels);
    EXPECT_EQ(demo::decibelsVolt(-1), demo::kFloorDecibels);
    EXPECT_EQ(demo::decibelsVolt(1e-300), demo::kFloorDecibels);
}

TEST(DemoSpectrum, AxesPutThePeakNearTheTopAndTicksAtRoundFrequencies) {
    struct Level {
        double peak;
        double top;
    };
    for (const Level &c : {Level{-0.1, 10}, Level{4.9, 10}, Level{5.1, 20}, Level{-25, -20},
                           Level{demo::kFloorDecibels, -60}, Level{100, 60}}) {
        const demo::LevelAxis axis = demo::levelAxis(c.peak);
        EXPECT_EQ(axis.top, c.top) << "peak " << c.peak;
        EXPECT_EQ(axis.bottom, c.top - 100) << "peak " << c.peak;
    }
    struct Tick {
        double band;
        double mostSteps;
        double step;
    };
    for (const Tick &c :
         {Tick{7812.5, 10, 1000}, Tick{6250, 10, 1000}, Tick{15625, 10, 2000}, Tick{100, 10, 10},
          Tick{4e5, 10, 50e3}, Tick{1e6, 10, 1e5}, Tick{7812.5, 4, 2000}, Tick{7812.5, 1, 10000}}) {
        EXPECT_DOUBLE_EQ(demo::frequencyTickStep(c.band, c.mostSteps), c.step)
            << "band " << c.band << " in " << c.mostSteps;
    }
}

// The trace reaches the top of its axis only at the peak: CH1's colour in a
// narrow column around the peak's frequency near the top, nowhere else there.
TEST(DemoSpectrum, PictureShowsThePeakAtItsFrequency) {
    constexpr demo::PictureSize size{800, 600};
    const auto spectrum =
        demo::channelSpectrum(sineRecord(8), 80, 0.5, demo::kHannWindow, 32, 2.5e6);
    ASSERT_TRUE(spectrum);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *context = cairo_create(surface);
    demo::drawSpectrumPicture(context, size, *spectrum,
                              demo::spectrumSettingsLines(*spectrum, 0.5));
    cairo_surface_flush(surface);
    const demo::Box plot = demo::spectrumLayout(size).plot;
    // The axis runs from +10 dBV: the peak (0 dBV) lies a tenth of the plot down.
    const int peakX = static_cast<int>(plot.left + 8.0 / 32 * plot.width);
    const int topRows = static_cast<int>(plot.top + plot.height * 0.12);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const demo::Rgb yellow = demo::kScreenTraceColours[0];
    const uint32_t wanted = uint32_t{yellow.red} << 16 | uint32_t{yellow.green} << 8 | yellow.blue;
    int nearPeak = 0, elsewhere = 0;
    for (int y = static_cast<int>(plot.top); y < topRows; ++y) {
        for (int x = static_cast<int>(plot.left); x < static_cast<int>(plot.left + plot.width);
             ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
            if ((pixel & 0xFFFFFF) != wanted) continue;
            ++(std::abs(x - peakX) <= 4 ? nearPeak : elsewhere);
        }
    }
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    EXPECT_GT(nearPeak, 0);
    EXPECT_EQ(elsewhere, 0);
}

TEST(DemoSpectrum, LayoutLeavesRoomForTheLabelsInsideThePicture) {
    for (const demo::PictureSize size :
         {demo::PictureSize{320, 240}, demo::PictureSize{800, 600}, demo::PictureSize{8000, 240},
          demo::PictureSize{320, 8000}}) {
        const demo::SpectrumLayout layout = demo::spectrumLayout(size);
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        EXPECT_GT(layout.plot.width, 0);
        EXPECT_GT(layout.plot.height, 0);
        EXPECT_GE(layout.plot.left, 3 * layout.fontSize);  // the level labels
        EXPECT_LE(layout.plot.top + layout.plot.height + 1.5 * layout.fontSize,
                  size.height);  // the frequencies
        EXPECT_GT(layout.text.left, layout.plot.left + layout.plot.width);
        EXPECT_GT(layout.text.width, 0);
        EXPECT_LE(layout.text.left + layout.text.width, size.width);
    }
}

}  // namespace
