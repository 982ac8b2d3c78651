// The demo's frequency figure must be right or absent: never a wrong number.
#include "apps/screen/period_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kZero = 175;      // the 0 V line of CH1 at its default position
constexpr double kAmplitude = 64;  // 1 V at 0.5 V/div, in sample counts
constexpr std::size_t kRecord = 10240;

enum class Shape { Sine, Square, Triangle, Sawtooth };

double waveOf(Shape shape, double phase) {
    const double f = phase - std::floor(phase);
    switch (shape) {
    case Shape::Sine: return std::sin(2 * std::numbers::pi * phase);
    case Shape::Square: return f < 0.5 ? 1.0 : -1.0;
    case Shape::Triangle: return f < 0.5 ? 4 * f - 1 : 3 - 4 * f;
    case Shape::Sawtooth: return 2 * f - 1;
    }
    return 0;
}

// A record as the readout gives it: whole counts, with Gaussian noise.
std::vector<double> record(Shape shape, double period, double noise, unsigned seed,
                           std::size_t length = kRecord) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    std::vector<double> values(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double phase = static_cast<double>(i) / period + 0.1;
        values[i] =
            std::round(kZero + kAmplitude * waveOf(shape, phase) + noise * gaussian(random));
    }
    return values;
}

struct NoisyCase {
    Shape shape;
    double period;  // samples
    double noise;   // counts rms
    bool mustMeasure;
};

// The default signals at 1 MS/s (1000 and 200 samples per period) with the
// demo's noise levels 0, 0.05, 0.2 and 0.5 V rms (0, 3.2, 12.8 and 32 counts
// at 0.5 V/div), over several noise draws.
TEST(StablePeriod, IsRightOrAbsentAtEveryNoiseLevel) {
    const NoisyCase cases[] = {
        {Shape::Sine, 1000, 0, true},
        {Shape::Sine, 1000, 3.2, true},
        {Shape::Sine, 1000, 12.8, true},
        {Shape::Sine, 1000, 32, false},
        {Shape::Square, 200, 0, true},
        {Shape::Square, 200, 3.2, true},
        {Shape::Square, 200, 12.8, false},
        {Shape::Square, 200, 32, false},
        {Shape::Sine, 37.3, 3.2, true},
        {Shape::Sine, 4.5, 0, true},
        // Their slopes at the middle are a third and two thirds of a sine's:
        // a sawtooth's period comes from its steep edge.
        {Shape::Triangle, 1250, 0, true},
        {Shape::Triangle, 1250, 12.8, true},
        {Shape::Sawtooth, 1250, 0, true},
        {Shape::Sawtooth, 1250, 6.4, true},
        {Shape::Sawtooth, 1250, 12.8, true},
        {Shape::Sawtooth, 1000, 12.8, true},
        // Five periods, so few crossings of each kind: the falling ones
        // count as much as the rising ones.
        {Shape::Triangle, 2000, 6.4, true},
        {Shape::Triangle, 2000, 12.8, false},
        {Shape::Sawtooth, 2000, 12.8, true},
        // Four periods only: few crossings to judge the fit by.
        {Shape::Sine, 2500, 3.2, false},
        {Shape::Sine, 2500, 12.8, false},
        {Shape::Sine, 2500, 32, false},
        {Shape::Sine, 2500, 51.2, false},
    };
    for (const NoisyCase &c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const auto period = demo::stablePeriod(record(c.shape, c.period, c.noise, seed));
            SCOPED_TRACE(testing::Message()
                         << "period " << c.period << ", noise " << c.noise << ", seed " << seed);
            if (period) {
                EXPECT_NEAR(*period, c.period, 0.003 * c.period);
            }
            if (c.mustMeasure) {
                EXPECT_TRUE(period.has_value());
            }
        }
    }
}

// A few spikes below the troughs must not drag the thresholds down.
TEST(StablePeriod, MeasuresThroughSpikes) {
    auto values = record(Shape::Sine, 1000, 0, 1);
    for (std::size_t trough = 650; trough < values.size(); trough += 2000) values[trough] = -8;
    const auto period = demo::stablePeriod(values);
    ASSERT_TRUE(period.has_value());
    EXPECT_NEAR(*period, 1000, 3);
}

TEST(StablePeriod, AbsentWithoutARepeatingSignal) {
    std::mt19937 random(7);
    std::normal_distribution<double> gaussian(0.0, 20.0);
    for (int draw = 0; draw < 20; ++draw) {
        std::vector<double> noise(kRecord);
        for (double &v : noise) v = std::round(kZero + gaussian(random));
        EXPECT_FALSE(demo::stablePeriod(noise)) << "draw " << draw;
    }
    EXPECT_FALSE(demo::stablePeriod(std::vector<double>(kRecord, kZero)));
    EXPECT_FALSE(demo::stablePeriod(std::vector<double>{}));
    // Less than two whole periods.
    EXPECT_FALSE(demo::stablePeriod(record(Shape::Sine, 6000, 0, 1)));
}

TEST(StablePeriod, AbsentWhenPeriodsDisagree) {
    auto values = record(Shape::Square, 200, 0, 1, kRecord / 2);
    const auto slower = record(Shape::Square, 330, 0, 1, kRecord / 2);
    values.insert(values.end(), slower.begin(), slower.end());
    EXPECT_FALSE(demo::stablePeriod(values));
}

}  // namespace
