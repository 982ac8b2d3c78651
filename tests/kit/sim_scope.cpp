/*
 * Runs the scope library against a simulator that stands in as the driver for as long as the
 * object lives. A test sets a signal and programs the unit, then polls a capture until it
 * completes and hands the resulting address to the readout. The free functions measure the samples
 * that come back, reading them as signed 16-bit values.
 */
#include "tests/kit/sim_scope.h"

#include <algorithm>

namespace scope::simtest {

SimScope::SimScope() : sim_(scopesimCreate()) { scopelinkSetDriver(scopesimDriver(sim_)); }

SimScope::~SimScope() {
    // Detached first, so that scopelink is not left with the driver of a destroyed simulator.
    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim_);
}

int SimScope::setSignal(uint32_t channel, uint32_t waveform, double frequency, double amplitude,
                        uint32_t unit) {
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, waveform, frequency, amplitude);
    if (channel == 2) return scopesimSetExternalSignal(sim_, unit, &signal);
    return scopesimSetSignal(sim_, unit, channel, &signal);
}

std::array<uint16_t, 44> SimScope::levels(uint32_t unit) const {
    // The library gives one byte per 16-bit word, high byte first: the words 0x27 and 0x10 become
    // the entry 0x2710.
    std::array<uint16_t, 88> bytes{};
    dsoGetChannelLevel(unit, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::array<uint16_t, 44> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint16_t>(bytes[2 * i] * 256 + bytes[2 * i + 1]);
    }
    return table;
}

void SimScope::program(const Acquisition &a, uint32_t unit) const {
    const auto table = levels(unit);
    InitLevelRange(unit);
    dsoSetVoltageAndCoupling(unit, a.ch1Volt, a.ch2Volt, a.ch1Coupling, a.ch2Coupling,
                             a.setup.triggerSource);
    dsoSetFilt(unit, 0, 0, a.filter);
    dsoSetOffset(unit, &a.positions, a.ch1Volt, a.ch2Volt, a.setup.triggerSource, table.data());
    dsoSetTriggerAndSampleRateNew(unit, a.slope, &a.setup, a.filter, 0, 0, 0, 2);
}

int64_t SimScope::capture(uint32_t unit, int forceAfter) const {
    dsoCaptureStart(unit);
    dsoTriggerEnabled(unit);
    for (int poll = 1; poll <= 100; ++poll) {
        uint32_t address = 0;
        const uint16_t state = dsoGetCaptureState(unit, &address);
        if (state >= 2) return address;
        // From poll `forceAfter` on, the trigger is forced again at each poll that still finds
        // state 0. State 1 is only polled further.
        if (state == 0 && poll >= forceAfter) dsoForceTrigger(unit);
    }
    return -1;
}

Channels SimScope::read(const Acquisition &a, uint32_t address, uint32_t unit) const {
    Channels channels{std::vector<uint16_t>(a.length()), std::vector<uint16_t>(a.length()), 0};
    channels.status = dsoGetChannelData(unit, channels.ch1.data(), channels.ch2.data(), &a.setup,
                                        &a.positions, address, 0, 0);
    return channels;
}

Channels SimScope::acquire(const Acquisition &a, uint32_t unit) const {
    program(a, unit);
    const int64_t address = capture(unit);
    // A capture that did not complete gives empty vectors and status 0, so callers can tell it by
    // the missing samples.
    if (address < 0) return {};
    return read(a, static_cast<uint32_t>(address), unit);
}

uint32_t triggerIndex(uint32_t position, uint32_t length) {
    // Position 100 would land one past the end and is held at the last sample. Position 50 of
    // 10000 samples gives index 5000.
    if (position >= 100) return length - 1;
    return static_cast<uint32_t>(position * (length / 100.0));
}

int peakToPeak(const std::vector<uint16_t> &samples, std::size_t from, std::size_t to) {
    // `from` must be below `to`, and `to` within the samples: with an empty range there is no
    // element to dereference.
    const auto [low, high] = std::minmax_element(samples.begin() + static_cast<long>(from),
                                                 samples.begin() + static_cast<long>(to));
    return static_cast<int16_t>(*high) - static_cast<int16_t>(*low);
}

double midLevel(const std::vector<uint16_t> &samples, std::size_t from, std::size_t to) {
    const auto [low, high] = std::minmax_element(samples.begin() + static_cast<long>(from),
                                                 samples.begin() + static_cast<long>(to));
    return (static_cast<int16_t>(*high) + static_cast<int16_t>(*low)) / 2.0;
}

std::vector<double> risingCrossings(const std::vector<uint16_t> &samples, double level,
                                    double hysteresis, std::size_t from, std::size_t to) {
    std::vector<double> crossings;
    bool armed = false;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double previous = static_cast<int16_t>(samples[i - 1]);
        const double current = static_cast<int16_t>(samples[i]);
        // A crossing counts only after a sample below `level - hysteresis`, so noise around the
        // level does not add crossings.
        if (current < level - hysteresis) armed = true;
        if (armed && previous < level && current >= level) {
            // Interpolates between the two samples: 10 at index 4 and 30 at index 5 cross level 15
            // at 4.25.
            crossings.push_back(static_cast<double>(i - 1) +
                                (level - previous) / (current - previous));
            armed = false;
        }
    }
    return crossings;
}

int64_t firstEdge(const std::vector<uint16_t> &samples, double level, bool falling,
                  std::size_t from, std::size_t to) {
    // Starts at index 1 at the earliest, because each step also reads the sample before it.
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < samples.size(); ++i) {
        const double previous = static_cast<int16_t>(samples[i - 1]);
        const double current = static_cast<int16_t>(samples[i]);
        const bool edge =
            falling ? previous > level && current <= level : previous < level && current >= level;
        if (edge) return static_cast<int64_t>(i);
    }
    return -1;
}

}  // namespace scope::simtest
