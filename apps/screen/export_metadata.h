#pragma once
// What an export of a capture says about itself: the setup it was taken
// with, the sample rate, the time of capture, the unit and the units of its
// columns. CSV files carry it as "#" lines before the column names, .npz
// files as a "metadata" text array of JSON. A file name derived from the time
// of capture serves when the user gives none.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/screen/record_summary.h"
#include "apps/screen/setup.h"

namespace demo {

struct ExportInfo {
    Setup setup;
    std::optional<double> sampleRate;  // per channel; none on the slow timebases of a real unit
    std::chrono::system_clock::time_point capturedAt;
    std::string unit;  // "unit 0 (simulator)"
};

// "2027-01-03T09:15:00Z", in UTC.
std::string isoTime(std::chrono::system_clock::time_point time);
// "scope-20270103-091500.csv": `extension` with its dot.
std::string exportFileName(std::chrono::system_clock::time_point time, std::string_view extension);

// The "#" lines of a CSV file, each without its newline.
std::vector<std::string> csvMetadataLines(const ExportInfo &info);
// The same facts as one JSON object (ASCII), the setup's document under "setup".
std::string metadataJson(const ExportInfo &info);

// One capture's columns as writeCsv takes them, written as .npz: "index",
// "time_s" (when the rate is known), "<ch>_samples" and "<ch>_volts" (at
// the probe tips) of each digitised channel, and "metadata". Empty on
// success, else the error naming the file.
std::string writeCaptureNpz(const std::filesystem::path &file, const ExportInfo &info,
                            const CsvChannel &ch1, const CsvChannel &ch2, uint32_t triggerAt);

}  // namespace demo
