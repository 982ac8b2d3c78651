#include "apps/server/screen_hooks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "apps/screen/period_estimate.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"

namespace server {
namespace {

constexpr double kDivisions = SCOPE_DIVISIONS_ACROSS;
constexpr int kSetupVersion = 1;

// ------------------------------------------------------------ measurements

double mean(std::span<const double> v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double rms(std::span<const double> v) {
    const double squares =
        std::accumulate(v.begin(), v.end(), 0.0, [](double sum, double x) { return sum + x * x; });
    return std::sqrt(squares / static_cast<double>(v.size()));
}

std::optional<double> periodSeconds(const Trace &trace) {
    if (!trace.sampleRate) return std::nullopt;
    // The estimate works in sample counts: its noise floor is one count.
    const auto samples = demo::stablePeriod(trace.codes);
    if (!samples) return std::nullopt;
    return *samples / *trace.sampleRate;
}

MeasureResult periodic(const Trace &trace, bool frequency) {
    const auto period = periodSeconds(trace);
    if (!period)
        return {std::nullopt, trace.sampleRate ? "no stable period" : "sample rate unknown"};
    return {frequency ? 1 / *period : *period, {}};
}

MeasureResult highest(const Trace &t) {
    return {*std::max_element(t.volts.begin(), t.volts.end()), {}};
}
MeasureResult lowest(const Trace &t) {
    return {*std::min_element(t.volts.begin(), t.volts.end()), {}};
}
MeasureResult peakToPeak(const Trace &t) { return {*highest(t).value - *lowest(t).value, {}}; }
MeasureResult average(const Trace &t) { return {mean(t.volts), {}}; }
MeasureResult rootMeanSquare(const Trace &t) { return {rms(t.volts), {}}; }
MeasureResult frequency(const Trace &t) { return periodic(t, true); }
MeasureResult period(const Trace &t) { return periodic(t, false); }

constexpr Measurement kMeasurements[] = {
    {"VMAX", "V", highest},     {"VMIN", "V", lowest},         {"VPP", "V", peakToPeak},
    {"VAVerage", "V", average}, {"VRMS", "V", rootMeanSquare}, {"FREQuency", "Hz", frequency},
    {"PERiod", "s", period},
};

// ------------------------------------------------------------ setup JSON

using nlohmann::json;

json channelJson(const ChannelSetup &c) {
    return {{"display", c.display},
            {"volt_index", c.voltIndex},
            {"ac", c.ac},
            {"position", c.position},
            {"probe", c.probe}};
}

template <class T>
T field(const json &object, const char *name, T low, T high) {
    const json &value = object.at(name);
    const T number = value.get<T>();
    if (number < low || number > high)
        throw std::out_of_range(std::string(name) + " " + value.dump() + " is not " +
                                std::to_string(low) + " to " + std::to_string(high));
    return number;
}

ChannelSetup channelFrom(const json &object) {
    ChannelSetup c;
    c.display = object.at("display").get<bool>();
    c.voltIndex = field<uint32_t>(object, "volt_index", 0, SCOPE_VOLT_INDEX_COUNT - 1);
    c.ac = object.at("ac").get<bool>();
    c.position = field<uint16_t>(object, "position", 0, SCOPE_SAMPLE_MAX);
    c.probe = object.at("probe").get<uint32_t>();
    if (c.probe != 1 && c.probe != 10 && c.probe != 100)
        throw std::out_of_range("probe " + std::to_string(c.probe) + " is not 1, 10 or 100");
    return c;
}

}  // namespace

std::optional<double> screenTimePerDivision(const Setup &setup, std::optional<double> sampleRate) {
    const demo::Options o = captureOptions(setup);
    const std::optional<double> rate =
        sampleRate ? sampleRate : demo::instrumentSampleRate(o.timebase, o.channelMode == 2);
    if (o.timebase <= SCOPE_LAST_ZOOM_TIMEBASE) {
        // The display buffer's points per division: the SDK's figure, where
        // it gives one.
        return demo::displaySampling(o).secondsPerDivision;
    }
    if (!rate) return std::nullopt;
    const demo::ScreenWindow window = demo::screenWindow(o);
    return window.length / kDivisions / *rate;
}

std::string setupToJson(const Setup &s) {
    const json object = {
        {"version", kSetupVersion},
        {"channels", {channelJson(s.channels[0]), channelJson(s.channels[1])}},
        {"timebase", s.timebase},
        {"trigger_position", s.triggerPosition},
        {"long_record", s.longRecord},
        {"trigger_source", s.triggerSource},
        {"slope", s.slope},
        {"trigger_level", s.triggerLevel},
        {"sweep", static_cast<uint16_t>(s.sweep)},
        {"average", s.acquireType == AcquireType::Average},
        {"averages", s.averages},
    };
    return object.dump();
}

std::optional<std::string> setupFromJson(std::string_view text, Setup &setup) {
    try {
        const json object = json::parse(text);
        if (!object.is_object()) return "not a JSON object";
        if (object.at("version").get<int>() != kSetupVersion)
            return "version " + object.at("version").dump() + " is not " +
                   std::to_string(kSetupVersion);
        Setup read;
        const json &channels = object.at("channels");
        if (!channels.is_array() || channels.size() != kChannels) return "channels: two expected";
        for (uint32_t i = 0; i < kChannels; ++i) read.channels[i] = channelFrom(channels[i]);
        read.timebase = field<uint16_t>(object, "timebase", 0, SCOPE_FIRST_SLOW_TIMEBASE - 1);
        read.triggerPosition =
            field<uint16_t>(object, "trigger_position", 0, SCOPE_LAST_TRIGGER_POSITION);
        read.longRecord = object.at("long_record").get<bool>();
        read.triggerSource = field<uint16_t>(object, "trigger_source", 0, 3);
        if (read.triggerSource == 2) return "trigger_source 2 is not 0, 1 or 3";
        read.slope = field<uint16_t>(object, "slope", 0, 1);
        read.triggerLevel = object.at("trigger_level").get<double>();
        if (!std::isfinite(read.triggerLevel)) return "trigger_level is not a number";
        read.sweep = static_cast<Sweep>(field<uint16_t>(object, "sweep", 0, 2));
        read.acquireType =
            object.at("average").get<bool>() ? AcquireType::Average : AcquireType::Normal;
        read.averages = field<uint32_t>(object, "averages", kMinAverages, kMaxAverages);
        setup = read;
        return std::nullopt;
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

std::span<const Measurement> measurements() { return kMeasurements; }

MeasureResult measure(const Measurement &item, const Trace &trace) {
    if (trace.volts.size() < 2) return {std::nullopt, "too few samples"};
    if (trace.clipped) return {std::nullopt, "clipped: the signal leaves the screen"};
    return item.of(trace);
}

}  // namespace server
