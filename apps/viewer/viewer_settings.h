#pragma once
// What the viewer's controls set, as plain data: the scope settings the demo
// options already describe, and what a live screen adds to them (run/stop,
// sweep mode, channels on and off, the view). Every change a control makes
// is a named setting with a value, so that the window, a script of actions
// and the tests change settings the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/screen/cursors.h"
#include "apps/screen/options.h"
#include "apps/screen/zoom.h"

namespace viewer {

enum class View : uint8_t { Traces, Xy, Spectrum };

// TriggerSettings.sweepMode.
enum class Sweep : uint16_t { Auto = 0, Normal = 1, Single = 2 };

struct Settings {
    demo::Options scope = demo::defaultOptions();
    std::array<bool, SCOPE_CHANNEL_COUNT> channelOn{true, true};
    Sweep sweep = Sweep::Auto;
    // Acquisition on. In single sweep it is the armed state, which the
    // capture it waits for ends.
    bool running = true;
    View view = View::Traces;
    uint32_t spectrumChannel = 0;
    demo::PictureSize screenSize{800, 600};
    // The view of a stopped capture; a running screen is the SDK's.
    demo::Zoom zoom;
    demo::Cursors cursors;
    // The measurements over the whole record instead of what the screen shows.
    bool measureWholeRecord = false;
    // Whether REF1 and REF2, when stored, show on the screen.
    std::array<bool, demo::kReferenceSlots> referenceShown{true, true};
};

// The channels the unit digitises: both when both or neither are on (a
// channel switched off is still captured, only not shown).
uint16_t channelMode(const Settings &s);
// The scope options with that channel mode.
demo::Options captureOptions(const Settings &s);
// Slow timebases scroll: roll mode.
bool rollMode(const Settings &s);
// The trigger level as a position, the source channel's 0 V line unless set.
uint16_t triggerLevel(const Settings &s);

// The trigger level in volts of the trigger channel, as the settings beside
// the screen give it: a level is a position like the channel's own, and the
// channel's position is its 0 V line. The external input has no volts.
struct LevelScale {
    uint16_t zeroLevel;       // the trigger channel's position
    double voltsPerDivision;  // the trigger channel's range
};
std::optional<LevelScale> triggerLevelScale(const Settings &s);
double levelVolts(const LevelScale &scale, uint16_t level);
// The level nearest to `volts`, within the positions 0 to 255.
uint16_t levelForVolts(const LevelScale &scale, double volts);
// A fifth of a division.
double levelVoltsStep(const LevelScale &scale);
// Decimals enough to tell a step from the next: two, three below 50 mV/div.
int levelVoltsDecimals(const LevelScale &scale);
// "+0.20 V", "-0.012 V".
std::string formatLevelVolts(const LevelScale &scale, double volts);
// "0.2", "+0.20 V", "-150 mV"; empty when it is no voltage.
std::optional<double> parseVolts(std::string_view text);

// One control's change: "timebase=12", "ch1-volts=6", "view=xy".
// Empty on success, else what is wrong with it; a failed change leaves the
// settings as they were.
std::string applySetting(Settings &s, std::string_view name, std::string_view value);
// The value of a setting as applySetting takes it ("12", "xy"); empty for
// an unknown name.
std::string settingValue(const Settings &s, std::string_view name);
// The names applySetting knows, with their values' form, for --help.
struct SettingName {
    const char *name;
    const char *values;
};
std::vector<SettingName> settingNames();

// The words of the choices, by value, for the controls' labels.
const std::vector<std::string> &sweepWords();          // auto normal single
const std::vector<std::string> &viewWords();           // yt xy fft
const std::vector<std::string> &triggerSourceWords();  // ch1 ch2 ext
const std::vector<std::string> &interpolationWords();  // step linear sinc (by index below)
const std::vector<std::string> &windowWords();         // rectangular hann ...
// The interpolation modes in the order of interpolationWords.
uint16_t interpolationMode(std::size_t index);
std::size_t interpolationIndex(uint16_t mode);
// Trigger sources 0, 1 and 3 in the order of triggerSourceWords.
uint16_t triggerSourceOf(std::size_t index);
std::size_t triggerSourceIndex(uint16_t source);

// A script of the window's actions, ";"-separated: settings ("timebase=12"),
// commands ("autoset", "single", "run-stop", "unplug", "plug"), exports
// ("export-png=FILE", "export-csv=FILE", "export-pdf=FILE", "export-npz=FILE"),
// a reference stored or cleared ("ref1=ch2", "ref2=clear"), a screenshot
// ("shot=FILE"), "wait=N" (N frames made after everything before it) and
// "quit".
struct Step {
    std::string name;
    std::string value;
};
// Empty error on success.
std::string parseScript(std::string_view text, std::vector<Step> &steps);
bool isSetting(std::string_view name);

}  // namespace viewer
