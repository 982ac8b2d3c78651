#pragma once
// The whole setup of a screen as a small JSON document with a "version":
// channels (on, range, coupling, position, probe), timebase, record length,
// interpolation, trigger (source, slope, level, position, sweep), averaging,
// persistence, math and the reference traces. docs/using.md describes the
// format. The demo, the viewer and a network server read and write it the
// same way; reading is all or nothing: a document with anything wrong in it
// is refused with the key, the value and what is allowed, and the setup
// given stays as it was.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/screen/options.h"

namespace demo {

// The version this program writes, and the newest it reads.
inline constexpr int kSetupVersion = 1;

// TriggerSettings.sweepMode.
inline constexpr uint16_t kAutoSweep = 0;
inline constexpr uint16_t kNormalSweep = 1;
inline constexpr uint16_t kSingleSweep = 2;

struct Setup {
    // Of the options only the settings are saved: not the signals, the unit,
    // the output files or autoset, which belong to a run.
    Options scope = defaultOptions();
    std::array<bool, SCOPE_CHANNEL_COUNT> channelOn{true, true};
    uint16_t sweep = kAutoSweep;
};

// The setup of options alone: the digitised channels are on, auto sweep.
Setup setupOf(const Options &o);
// The channel mode the setup's channels ask for: both when both or neither
// are on.
uint16_t channelModeOf(const Setup &setup);

// The document, indented, ending in a newline; or on one line without a
// newline, for a line-based connection.
enum class JsonLayout : uint8_t { Indented, OneLine };
std::string setupToJson(const Setup &setup, JsonLayout layout = JsonLayout::Indented);
// Reads a document over `setup`. Empty on success, else the error; `setup`
// changes only on success. Keys left out keep their values.
std::string setupFromJson(std::string_view text, Setup &setup);

// The same with a file. Saving writes a file beside it and renames it over
// the old one, so that a failed save leaves the old file whole. Empty on
// success, else the error naming the file.
std::string saveSetup(const std::filesystem::path &file, const Setup &setup);
std::string loadSetup(const std::filesystem::path &file, Setup &setup);

}  // namespace demo
