#include "apps/screen/export_metadata.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "apps/screen/npz_writer.h"
#include "apps/screen/probe.h"

namespace demo {
namespace {

using Json = nlohmann::ordered_json;

std::tm utc(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

std::string formatTime(std::chrono::system_clock::time_point time, const char *format) {
    const std::tm parts = utc(time);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

constexpr const char *kColumnUnits =
    "time_s in seconds from the trigger; *_sample in counts 0 to 255 (255 at the top); "
    "*_volts in volts at the probe tip";

std::string probesText(const Setup &s) {
    std::string text;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        text += (text.empty() ? "" : ", ") + std::string(kChannelNames[channel]) + " x" +
                std::to_string(s.scope.features.probe[channel]);
    }
    return text;
}

Json rateJson(const std::optional<double> &rate) { return rate ? Json(*rate) : Json(nullptr); }

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point time) {
    return formatTime(time, "%Y-%m-%dT%H:%M:%SZ");
}

std::string exportFileName(std::chrono::system_clock::time_point time, std::string_view extension) {
    return formatTime(time, "scope-%Y%m%d-%H%M%S") + std::string(extension);
}

std::vector<std::string> csvMetadataLines(const ExportInfo &info) {
    char rate[48] = "unknown";
    if (info.sampleRate) std::snprintf(rate, sizeof rate, "%.9g", *info.sampleRate);
    const std::string setup = setupToJson(info.setup, JsonLayout::OneLine);
    return {"# scope capture",
            "# captured: " + isoTime(info.capturedAt),
            "# unit: " + info.unit,
            "# sample_rate_hz: " + std::string(rate),
            "# probes: " + probesText(info.setup),
            "# columns: " + std::string(kColumnUnits),
            "# setup: " + setup};
}

std::string metadataJson(const ExportInfo &info) {
    const Json document = {{"captured", isoTime(info.capturedAt)},
                           {"unit", info.unit},
                           {"sample_rate_hz", rateJson(info.sampleRate)},
                           {"columns", kColumnUnits},
                           {"setup", Json::parse(setupToJson(info.setup))}};
    return document.dump(-1, ' ', true);
}

std::string writeCaptureNpz(const std::filesystem::path &file, const ExportInfo &info,
                            const CsvChannel &ch1, const CsvChannel &ch2, uint32_t triggerAt) {
    const std::size_t rows = std::max(ch1.samples.size(), ch2.samples.size());
    std::vector<double> index(rows), time(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        index[i] = static_cast<double>(i);
        if (info.sampleRate) time[i] = (static_cast<double>(i) - triggerAt) / *info.sampleRate;
    }
    NpzWriter npz;
    npz.add("index", index);
    if (info.sampleRate) npz.add("time_s", time);
    const CsvChannel *channels[] = {&ch1, &ch2};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        const CsvChannel &c = *channels[channel];
        if (c.samples.empty()) continue;
        std::vector<double> volts(c.samples.size());
        for (std::size_t i = 0; i < volts.size(); ++i)
            volts[i] = sampleVolts(c.samples[i], c.position, c.voltsPerDivision);
        const std::string name = channel == 0 ? "ch1" : "ch2";
        npz.add(name + "_samples", c.samples);
        npz.add(name + "_volts", volts);
    }
    npz.addText("metadata", metadataJson(info));
    return npz.write(file);
}

}  // namespace demo
