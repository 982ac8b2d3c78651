// The channel measurements against the case table that the Python package's
// tests check too, and the window of a record they take.
#include "apps/screen/measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

namespace demo {
namespace {

using nlohmann::json;

json loadCases() {
    std::ifstream file(SCOPE_MEASUREMENT_CASES);
    return json::parse(file);
}

// The table's noise source.
struct Xorshift32 {
    uint32_t state;
    double uniform() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1;
    }
};

double wave(const std::string &name, double phase, double duty) {
    const double f = phase - std::floor(phase);
    if (name == "sine") return std::sin(2 * std::numbers::pi * phase);
    if (name == "square") return f < duty ? 1 : -1;
    if (name == "triangle") return f < 0.5 ? 4 * f - 1 : 3 - 4 * f;
    if (name == "sawtooth") return 2 * f - 1;
    return 0;  // dc, noise
}

std::vector<uint16_t> samplesOf(const json &signal) {
    const auto n = signal["samples"].get<std::size_t>();
    const double zero = SCOPE_SAMPLE_MAX - signal["position"].get<double>();
    const double period = signal.value("period", 1.0);
    const double noise = signal.value("noise", 0.0);
    Xorshift32 random{signal.value("seed", 1u)};
    std::vector<uint16_t> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = static_cast<double>(i) / period + signal["phase0"].get<double>();
        double count = zero + signal["offset"].get<double>() +
                       signal["amplitude"].get<double>() *
                           wave(signal["wave"], phase, signal.value("duty", 0.5));
        if (noise != 0) count += noise * random.uniform();
        samples[i] = static_cast<uint16_t>(std::clamp(std::floor(count + 0.5), 0.0, 255.0));
    }
    return samples;
}

const QuantityInfo *quantityNamed(const std::string &key) {
    for (const QuantityInfo &q : kQuantities)
        if (q.key == key) return &q;
    return nullptr;
}

void expectFigures(const Measurements &m, const json &expected) {
    for (const auto &[key, want] : expected.items()) {
        const QuantityInfo *q = quantityNamed(key);
        ASSERT_NE(q, nullptr) << "unknown measurement " << key;
        const Figure &got = m[q->quantity];
        SCOPED_TRACE(key);
        if (want.is_string()) {
            EXPECT_FALSE(got.value) << "gave " << got.value.value_or(0);
            EXPECT_EQ(got.why, want.get<std::string>());
        } else {
            ASSERT_TRUE(got.value) << "no value: " << got.why;
            EXPECT_NEAR(*got.value, want[0].get<double>(), want[1].get<double>());
        }
    }
}

TEST(Measurements, MeetTheCaseTable) {
    const json table = loadCases();
    ASSERT_FALSE(table["cases"].empty());
    for (const json &c : table["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::optional<double> rate =
            c["sample_rate"].is_null() ? std::nullopt
                                       : std::optional<double>(c["sample_rate"].get<double>());
        const double perDivision = c["volts_per_division"];
        const double probe = c.value("probe", 1.0);
        const std::vector<uint16_t> first = samplesOf(c["signal"]);
        std::vector<uint16_t> second;
        std::array<std::optional<ChannelSamples>, 2> channels;
        channels[0] = ChannelSamples{first, c["signal"]["position"], perDivision, probe};
        if (c.contains("second")) {
            second = samplesOf(c["second"]);
            channels[1] = ChannelSamples{second, c["second"]["position"], perDivision, probe};
        }
        const auto measured = measureChannels(channels, rate);
        ASSERT_TRUE(measured[0]);
        EXPECT_EQ(measured[0]->clipped, c["clipped"].get<bool>());
        expectFigures(*measured[0], c["expect"]);
        if (c.contains("second")) expectFigures(*measured[1], c["expect_second"]);
    }
}

// The case table names every measurement somewhere, by the names the
// module gives them.
TEST(Measurements, CaseTableCoversEveryMeasurement) {
    const json table = loadCases();
    for (const QuantityInfo &q : kQuantities) {
        bool named = false;
        for (const json &c : table["cases"]) named = named || c["expect"].contains(q.key);
        EXPECT_TRUE(named) << q.key;
    }
}

// scopelink's readout words go beyond 0..255 where its expansion puts them:
// off the screen, but not clipped by the converter until the expanded limit.
TEST(Measurements, ReadoutWordsSaturateOnlyAtTheConvertersLimit) {
    constexpr uint16_t kPosition = 128;
    std::vector<uint16_t> beyond(1000), atLimit(1000);
    for (std::size_t i = 0; i < beyond.size(); ++i) {
        const bool high = (i / 100) % 2 == 0;
        beyond[i] = static_cast<uint16_t>(high ? 260 : 100);
        atLimit[i] = static_cast<uint16_t>(high ? 264 : 100);  // (255-128)*64/60+128 = 263
    }
    const Measurements off = measureChannel({beyond, kPosition, 1, 1, true}, 1e6);
    EXPECT_TRUE(off.clipped);
    EXPECT_FALSE(off.saturated);
    ASSERT_TRUE(off[Quantity::Vmax].value);
    EXPECT_NEAR(*off[Quantity::Vmax].value, (260.0 - 127) / 32, 1e-9);
    const Measurements clipped = measureChannel({atLimit, kPosition, 1, 1, true}, 1e6);
    EXPECT_TRUE(clipped.saturated);
    EXPECT_EQ(clipped[Quantity::Vmax].why, reason::kClipped);
    // The SDK's samples clamp at the screen's limits.
    const Measurements sdk = measureChannel({beyond, kPosition, 1, 1, false}, 1e6);
    EXPECT_TRUE(sdk.saturated);
}

// What the screen shows of a record: the SDK's window of a short record,
// all of a long one, the 256 samples of the slow timebases, and on the
// zoomed timebases the few record samples behind the stretched display.
TEST(Measurements, WindowIsWhatTheScreenShows) {
    struct Case {
        uint16_t timebase;
        bool longRecord;
        uint16_t triggerPosition;
        Extent extent;
        std::size_t start, length;
    };
    const Case cases[] = {
        {16, false, 50, Extent::Screen, 120, 10000},
        {16, false, 0, Extent::Screen, 2, 9998},
        {16, false, 50, Extent::Record, 2, 10238},
        // The long record's screen is the window about its trigger.
        {16, true, 50, Extent::Screen, 3884, 25000},
        {30, false, 50, Extent::Screen, 2, 254},
        // 10000 display points at 50 a sample about the trigger sample 5126.
        {5, false, 50, Extent::Screen, 5026, 200},
        // At 2500 display points a sample: the four samples the screen shows.
        {0, false, 50, Extent::Screen, 5118, 4},
    };
    for (const Case &c : cases) {
        Options o = defaultOptions();
        o.timebase = c.timebase;
        o.longRecord = c.longRecord;
        o.triggerPosition = c.triggerPosition;
        const SampleWindow w = measuredWindow(o, c.extent, recordSamples(o));
        EXPECT_EQ(w.start, c.start) << c.timebase << " " << c.triggerPosition;
        EXPECT_EQ(w.length, c.length) << c.timebase << " " << c.triggerPosition;
    }
}

TEST(Measurements, FiguresKeepFourDigitsWithTheirPrefix) {
    const std::tuple<double, Unit, const char *> cases[] = {
        {1000, Unit::Hertz, "1.000 kHz"},
        {999.96, Unit::Hertz, "1.000 kHz"},
        {12345678, Unit::Hertz, "12.35 MHz"},
        {0.5, Unit::Hertz, "500.0 mHz"},
        {9.99996e-5, Unit::Seconds, "100.0 \xc2\xb5s"},
        {2.5e-7, Unit::Seconds, "250.0 ns"},
        {-0.012, Unit::Volts, "-12.00 mV"},
        {0, Unit::Volts, "0.000 V"},
        {49.996, Unit::Percent, "50.00 %"},
    };
    for (const auto &[value, unit, text] : cases)
        EXPECT_EQ(formatValue(value, unit), text) << value;
    EXPECT_EQ(formatFigure({std::nullopt, reason::kNoStablePeriod}, Unit::Hertz),
              "(no stable period)");
}

}  // namespace
}  // namespace demo
