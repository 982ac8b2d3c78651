#pragma once
// What the scope screen shows of a capture, as scopekit's display calls make
// it: the 500 trace values of each channel, the samples of the XY plot, the
// sampling figures of the timebase, and the settings text beside the screen.
// Nothing here draws; pictures.h does.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/record_summary.h"
#include "scope/records.h"

namespace demo {

// The record-length codes of scopekit's records.
inline constexpr uint16_t kShortRecordCode = SCOPE_RECORD_SHORT;
inline constexpr uint16_t kLongRecordCode = SCOPE_RECORD_LONG;

// The options as scopekit's records hold them.
CaptureSetup applicationSetup(const Options &o);
ChannelPositions channelPositions(const Options &o);

// A record as the display calls take it: samples 0 to 255. scopelink's
// readout leaves the values that its vertical expansion puts beyond them (a
// word of 65535 is -1), which scopekit's acquisition clamps; so does this.
std::vector<uint16_t> screenSamples(std::span<const uint16_t> record);

// A channel's record stretched for the screen by sdChannelDataBuffer: on
// timebases 0 to 9 interpolated in the options' mode, on the others a copy.
// `record` holds the whole record (10240 or 32768 samples).
std::vector<uint16_t> displayBuffer(const Options &o, std::span<const uint16_t> record);

using Trace = std::array<uint16_t, SCOPE_TRACE_VALUES>;
// The 500 trace values of a display buffer. sdGetDisplayData cuts them from
// it, except on the slow timebases: their readout fills only the first 256
// samples, which sdGetDisplayData's window (of a 10240-sample record) would
// put in the first few columns; there each sample is spread over about two
// columns, so the screen shows all 256.
Trace traceOf(const Options &o, std::span<const uint16_t> display);

// The XY plot's 501 samples of a display buffer: evenly spread over the part
// the screen shows, so that the samples of the two channels are taken at the
// same instants.
inline constexpr uint32_t kXySamples = SCOPE_XY_VALUES;
using XySamples = std::array<uint16_t, kXySamples>;
XySamples xySamples(const Options &o, std::span<const uint16_t> display);

// Where the screen shows the record in a display buffer, in its samples.
struct ScreenWindow {
    uint32_t start;
    uint32_t length;
};
ScreenWindow screenWindow(const Options &o);

// What sdDisplaySampling gives for the options: the sample rate, and the
// time per division where the SDK's table has one.
struct DisplaySampling {
    double samplesPerSecond;
    std::optional<double> secondsPerDivision;
};
DisplaySampling displaySampling(const Options &o);

// The trigger's place on the screen: its place in time as a fraction of the
// width, where the display buffer puts the trigger sample (with the source
// channel's record, where the trace crosses the level next to it); none on
// the slow timebases, whose readout does not align the record on the
// trigger, nor where the screen does not show it; its level as a position (0 at the top, 255 at the
// bottom) when the source is a channel, drawn on the same scale (the external input has a scale of
// its own and no trace).
struct TriggerMark {
    std::optional<double> across;
    std::optional<uint16_t> level;
};
TriggerMark triggerMark(const Options &o, std::span<const uint16_t> source = {});

// One line of the settings text: a label and its value; `channel` names the
// channel whose colour the value takes.
struct SettingsLine {
    std::string label;
    std::string value;
    std::optional<uint32_t> channel;
    bool operator==(const SettingsLine &) const = default;
};
// The settings beside the screen: volts/div of each digitised channel, the
// time per division the screen spans and the record's sample rate (with
// sdDisplaySampling's pair as the SDK's nominal values), the trigger, and how
// the screen was made of the record. `rate` is the record's own sample rate.
std::vector<SettingsLine> settingsLines(const Options &o, const SampleRate &rate);

// "200 ns", "1 ms", "0.4 s".
std::string formatSeconds(double seconds);

}  // namespace demo
