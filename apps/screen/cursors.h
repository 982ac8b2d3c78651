#pragma once
// Cursors on the scope screen: two time cursors across it and two voltage
// cursors for each channel, their readout (each cursor's value, the time
// between the time cursors and its inverse, the voltage between each
// channel's pair, and each trace's value at the time cursors), and their
// drawing over the SDK's screen with the application's own cairo calls.

#include <cairo.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/screen/probe.h"
#include "apps/screen/screen.h"

namespace demo {

struct Box;
struct Rgb;

inline constexpr double kCursorDivisionsAcross = SCOPE_DIVISIONS_ACROSS;
// Every channel's screen spans 8 divisions; at 5 V/div with its 0 V line at
// an edge, that reaches 40 V from 0 V. A voltage cursor lies within it.
inline constexpr double kCursorMostVolts = 40;

// Which cursor: the time cursors, then each channel's voltage cursors.
enum class CursorId : uint8_t { T1, T2, Ch1V1, Ch1V2, Ch2V1, Ch2V2 };
inline constexpr std::size_t kCursorCount = 6;
// "t1", "t2", "ch1-v1", ...
std::string_view cursorWord(CursorId id);
std::optional<CursorId> cursorFromWord(std::string_view word);
bool isTimeCursor(CursorId id);
// The channel of a voltage cursor, and which of its two (0 or 1).
uint32_t cursorChannel(CursorId id);
std::size_t cursorIndex(CursorId id);
CursorId voltageCursor(uint32_t channel, std::size_t index);

struct Cursors {
    bool timeShown = false;
    // Divisions from the screen's left edge, 0 to 10.
    std::array<double, 2> time{2.5, 7.5};
    std::array<bool, 2> voltsShown{};  // per channel
    // Per channel, in volts of the channel.
    std::array<std::array<double, 2>, 2> volts{{{1, -1}, {1, -1}}};
    CursorId selected = CursorId::T1;  // the one the keys move

    bool anyShown() const { return timeShown || voltsShown[0] || voltsShown[1]; }
    bool shown(CursorId id) const;
};

// The cursors shown, in the order of CursorId.
std::vector<CursorId> shownCursors(const Cursors &cursors);

// Where the screen's time lies: the seconds a division spans (none when the
// timebase does not give it) and the trigger's place as a fraction of the
// width (none when the record is not aligned on the trigger; times then
// count from the screen's left edge).
struct TimeScale {
    std::optional<double> secondsPerDivision;
    std::optional<double> triggerAcross;
};

// A channel's vertical scale: its 0 V line (a position 0 to 255 from the
// top) and its volts per division.
// A cursor's place on the screen and back.
double timeCursorX(const Box &screen, double divisions);
double divisionsAtX(const Box &screen, double x);
double voltageCursorY(const Box &screen, const ChannelScale &scale, double volts);
double voltsAtY(const Box &screen, const ChannelScale &scale, double y);

// A time cursor's time from the trigger (from the left edge without one),
// in seconds; none when the time per division is not known.
std::optional<double> cursorSeconds(const TimeScale &scale, double divisions);

// What the cursors are drawn and read with: the settings, each shown
// channel's scale and trace, and the screen's time.
struct CursorView {
    Cursors cursors;
    TimeScale time;
    std::array<std::optional<ChannelScale>, 2> scales;  // the channels shown
    std::array<std::optional<Trace>, 2> traces;
    // The samples across the screen, left edge to right (the display buffer's
    // window), where known: the trace's value at a time cursor is the sample
    // there, not the middle of its column's minimum and maximum.
    std::array<std::vector<uint16_t>, 2> shownSamples;
};

// The readout, one line a figure: "T1 -1.2 ms", "Δt 2.4 ms", "1/Δt 417 Hz",
// "CH1 @T1 +0.98 V", "CH1 V1 +1 V", "CH1 ΔV 2 V"; nothing when no cursor is
// shown. A trace at the edge of its range at a time cursor reads "over range".
std::vector<SettingsLine> cursorReadout(const CursorView &view);

// The cursors shown, as dashed lines across the screen (the selected one in
// long dashes two pixels wide) with their names at the ends, clipped to the
// screen.
void drawCursors(cairo_t *context, const Box &screen, const CursorView &view,
                 const std::array<Rgb, 2> &channelColours);

// The settings text followed by the cursor readout, a blank line apart.
std::vector<SettingsLine> withReadout(const std::vector<SettingsLine> &settings,
                                      const std::vector<SettingsLine> &readout);

// "+1.20 V", "-35.0 mV"; "+1.20 ms"; both with three significant figures.
std::string formatSignedVolts(double volts);
std::string formatSignedSeconds(double seconds);

}  // namespace demo
