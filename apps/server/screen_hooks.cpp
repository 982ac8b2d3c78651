/*
 * Answers questions about timing, setups and measurements by turning the server's setup into the
 * screen library's options and calling that library. Timing and measuring start from
 * captureOptions; screenSetupOf and serverSetupOf are the two directions of the setup mapping, and
 * the JSON functions are built on them. A field mapped in one direction only would not survive a
 * round trip through JSON. Nothing is kept between calls.
 */
#include "apps/server/screen_hooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "apps/screen/screen_time.h"

namespace server {
namespace {

constexpr Measurement kMeasurements[] = {
    {"VMAX", demo::Quantity::Vmax},
    {"VMIN", demo::Quantity::Vmin},
    {"VPP", demo::Quantity::Vpp},
    {"VAVerage", demo::Quantity::Mean},
    {"VRMS", demo::Quantity::Rms},
    {"CAVerage", demo::Quantity::CycleMean},
    {"CRMS", demo::Quantity::CycleRms},
    {"VAMPlitude", demo::Quantity::Amplitude},
    {"VTOP", demo::Quantity::Top},
    {"VBASe", demo::Quantity::Base},
    {"FREQuency", demo::Quantity::Frequency},
    {"PERiod", demo::Quantity::Period},
    {"RISetime", demo::Quantity::RiseTime},
    {"FALLtime", demo::Quantity::FallTime},
    {"PWIDth", demo::Quantity::PosWidth},
    {"NWIDth", demo::Quantity::NegWidth},
    {"DUTYcycle", demo::Quantity::Duty},
    {"OVERshoot", demo::Quantity::Overshoot},
    {"PREShoot", demo::Quantity::Preshoot},
    {"DELay", demo::Quantity::Delay},
};
// Catches a missing or an extra row, but not a quantity listed twice or rows out of order, so keep
// the order by hand.
static_assert(std::size(kMeasurements) == demo::kQuantityCount, "one header per measurement");

// A rate known from a record wins; without one the library works it out from the options alone,
// with no samples to go by.
demo::SampleRate rateOf(const demo::Options &o, std::optional<double> recordRate) {
    if (recordRate) return {recordRate, false};
    return demo::captureRate(o, nullptr, 0);
}

}  // namespace

std::optional<double> screenTimePerDivision(const Setup &setup, std::optional<double> sampleRate) {
    const demo::Options o = captureOptions(setup);
    return demo::screenTime(o, rateOf(o, sampleRate)).secondsPerDivision;
}

std::optional<uint16_t> nearestTimebase(const Setup &setup, double secondsPerDivision) {
    return demo::nearestTimebase(captureOptions(setup), secondsPerDivision);
}

demo::Setup screenSetupOf(const Setup &setup) {
    demo::Setup screen;
    screen.scope = captureOptions(setup);
    // The screen's setup holds the channel switches and the sweep beside its options, so they are
    // copied separately here and read back separately in serverSetupOf.
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        screen.channelOn[channel] = setup.channels[channel].display;
    screen.sweep = static_cast<uint16_t>(setup.sweep);
    return screen;
}

Setup serverSetupOf(const demo::Setup &screen, const Setup &base) {
    const demo::Options &o = screen.scope;
    // Starting from base keeps every field that is not assigned below.
    Setup setup = base;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        ChannelSetup &c = setup.channels[channel];
        c.display = screen.channelOn[channel];
        c.voltIndex = demo::voltIndexOf(o, channel);
        // Index 0 takes ch1Ac and any other index ch2Ac, so this line fits two channels and needs
        // a change if kChannels grows.
        c.ac = channel == 0 ? o.ch1Ac : o.ch2Ac;
        c.position = demo::positionOf(o, channel);
        c.probe = o.features.probe[channel];
    }
    setup.timebase = o.timebase;
    setup.triggerPosition = o.triggerPosition;
    setup.longRecord = o.longRecord;
    setup.triggerSource = o.triggerSource;
    setup.slope = o.slope;
    setup.sweep = static_cast<Sweep>(screen.sweep);
    const bool averaging = o.features.average > demo::kAverageOff;
    setup.acquireType = averaging ? AcquireType::Average : AcquireType::Normal;
    // Without averaging the screen has no count to give, so the one in base stays and is there
    // when averaging is turned on again.
    if (averaging) setup.averages = o.features.average;
    // Comes last because levelVoltsAt is given the setup being built, which by now holds the new
    // volt ranges, positions, probes and trigger source. An absent level becomes 0 volts.
    setup.triggerLevel = o.triggerLevel ? levelVoltsAt(setup, *o.triggerLevel) : 0;
    return setup;
}

std::string setupToJson(const Setup &setup) {
    return demo::setupToJson(screenSetupOf(setup), demo::JsonLayout::OneLine);
}

std::optional<std::string> setupFromJson(std::string_view text, Setup &setup) {
    // The text is read into a local copy, so a refusal part of the way through cannot leave the
    // caller's setup half changed.
    demo::Setup screen = screenSetupOf(setup);
    if (std::string error = demo::setupFromJson(text, screen); !error.empty()) return error;
    setup = serverSetupOf(screen, setup);
    return std::nullopt;
}

std::span<const Measurement> measurements() { return kMeasurements; }

std::array<std::optional<demo::Measurements>, kChannels> measureRecord(const Record &record,
                                                                       demo::Extent extent) {
    const demo::Options o = captureOptions(record.setup);
    // Owns the rounded samples that the spans in channels point into, so it must live until
    // measureChannels returns; a vector local to the loop would leave them dangling.
    std::array<std::vector<uint16_t>, kChannels> samples;
    std::array<std::optional<demo::ChannelSamples>, kChannels> channels;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const std::vector<double> &codes = record.codes[channel];
        if (codes.empty()) continue;
        samples[channel] = roundedSamples(codes);
        // subspan does not check its bounds, so the window has to lie within the record; it is
        // worked out from this channel's own sample count for that reason.
        const demo::SampleWindow window = demo::measuredWindow(o, extent, codes.size());
        const ChannelSetup &c = record.setup.channels[channel];
        channels[channel] = demo::ChannelSamples{
            std::span<const uint16_t>(samples[channel]).subspan(window.start, window.length),
            c.position, demo::voltsPerDivision(c.voltIndex), static_cast<double>(c.probe), false};
    }
    return demo::measureChannels(channels, record.sampleRate);
}

}  // namespace server
