/*
 * Describes a capture for its exports: UTC time stamps and file names, the comment lines at the
 * head of a CSV, and an NPZ archive with its metadata. Both formats draw on the same capture
 * information and share the column units and the setup's JSON, so that a capture reads alike in
 * either. An unknown sample rate is carried through as unknown and not replaced by a number.
 */
#include "apps/screen/export_metadata.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "apps/screen/npz_writer.h"
#include "apps/screen/probe.h"

namespace demo {
namespace {

using Json = nlohmann::ordered_json;

// The calendar date and time of day in UTC, by the standard library's
// calendar alone (no C time functions, which differ between platforms).
struct UtcTime {
    int year;
    unsigned month, day;
    long long hours, minutes, seconds;
};

UtcTime utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970, so the time left after taking off the day
    // is not negative.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
    return {static_cast<int>(date.year()),     static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day()), clock.hours().count(),
            clock.minutes().count(),           clock.seconds().count()};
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

// An unknown rate becomes null, which keeps the key present for readers of the metadata.
Json rateJson(const std::optional<double> &rate) { return rate ? Json(*rate) : Json(nullptr); }

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point time) {
    const UtcTime t = utc(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", t.year, t.month, t.day,
                  t.hours, t.minutes, t.seconds);
    return text;
}

std::string exportFileName(std::chrono::system_clock::time_point time, std::string_view extension) {
    const UtcTime t = utc(time);
    char text[40];
    // The name has no colons, which some file systems refuse. It is exact to the second, so two
    // exports within one second get the same name.
    std::snprintf(text, sizeof text, "scope-%04d%02u%02u-%02lld%02lld%02lld", t.year, t.month,
                  t.day, t.hours, t.minutes, t.seconds);
    return text + std::string(extension);
}

std::vector<std::string> csvMetadataLines(const ExportInfo &info) {
    char rate[48] = "unknown";
    // Nine significant digits print 250000000 in full, while 1e9 comes out as "1e+09".
    if (info.sampleRate) std::snprintf(rate, sizeof rate, "%.9g", *info.sampleRate);
    // The setup must fit on one line: a line break inside it would put the rest outside the "#"
    // comment.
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
    // The ordered JSON type keeps the keys as written here. The setup is parsed first so that it
    // nests as an object and not as one quoted string.
    const Json document = {{"captured", isoTime(info.capturedAt)},
                           {"unit", info.unit},
                           {"sample_rate_hz", rateJson(info.sampleRate)},
                           {"columns", kColumnUnits},
                           {"setup", Json::parse(setupToJson(info.setup))}};
    // -1 puts everything on one line, and `true` escapes characters outside ASCII. dump throws on
    // text that is not valid UTF-8, which matters for `unit`.
    return document.dump(-1, ' ', true);
}

std::string writeCaptureNpz(const std::filesystem::path &file, const ExportInfo &info,
                            const CsvChannel &ch1, const CsvChannel &ch2, uint32_t triggerAt) {
    // The index and time columns follow the longer channel; a shorter one keeps its own length and
    // is not padded.
    const std::size_t rows = std::max(ch1.samples.size(), ch2.samples.size());
    std::vector<int64_t> index(rows);
    std::vector<double> time(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        index[i] = static_cast<int64_t>(i);
        // The sample number is made a double before the subtraction, so samples ahead of the
        // trigger get negative times: with the trigger at 100 and 1000 samples a second, sample 0
        // lies at -0.1 s.
        if (info.sampleRate) time[i] = (static_cast<double>(i) - triggerAt) / *info.sampleRate;
    }
    NpzWriter npz;
    npz.add("index", index);
    // Without a rate `time` holds nothing but zeros, so the array is left out rather than stored
    // as if it were measured.
    if (info.sampleRate) npz.add("time_s", time);
    const CsvChannel *channels[] = {&ch1, &ch2};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        const CsvChannel &c = *channels[channel];
        // A channel that was not digitised adds no arrays, so a reader has to check which names
        // exist.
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
