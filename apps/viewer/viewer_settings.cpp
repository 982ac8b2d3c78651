/*
 * Turns text such as "timebase=12" into changes of the viewer's Settings and back into text. One
 * table, kSettings, pairs a setting's name with a function that parses and stores its value and
 * another that reads it; applySetting, settingValue, settingNames and parseScript all work from
 * that table. applySetting changes a copy and hands it back only on success, while parseScript
 * checks a whole script without running it. The remaining functions derive values from Settings,
 * such as the channel mode and the trigger level as a position or in volts.
 */
#include "apps/viewer/viewer_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "apps/screen/feature_options.h"
#include "apps/screen/record_summary.h"
#include "apps/viewer/cursor_settings.h"

namespace viewer {
namespace {

// The middle of the positions 0 to 255, for a trigger source that has no channel position to fall
// back on.
constexpr uint16_t kAuxLevelDefault = 127;
// At 1 V per division a step of the level is 0.2 V.
constexpr double kLevelStepsPerDivision = 5;
// Below this step two decimals of a volt no longer show every step.
constexpr double kSmallestTwoDecimalStep = 0.01;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The whole text must be digits: "12x", "+5", "-1" and " 7" are refused. `value` may have been
// written even when the result is false (12 for "12x"), so callers use it only on true. `last`
// itself is allowed.
bool parseWhole(std::string_view text, uint32_t last, uint32_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size() &&
           value <= last;
}

// A list of words, the index of the one given.
bool parseWord(std::string_view text, const std::vector<std::string> &words, std::size_t &index) {
    // The match is exact, case included. When the word is missing, index is the size of the list,
    // so it must not be used unless the result is true.
    const auto found = std::find(words.begin(), words.end(), text);
    index = static_cast<std::size_t>(found - words.begin());
    return found != words.end();
}

std::string joined(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The order in these lists carries meaning: the store functions below take index 1 as true ("on",
// "ac", "long"), and the readers pick the word with the same 0 or 1.
const std::vector<std::string> kOnOff{"off", "on"};
const std::vector<std::string> kCouplings{"dc", "ac"};
const std::vector<std::string> kSlopes{"rising", "falling"};
const std::vector<std::string> kRecords{"short", "long"};
const std::vector<std::string> kChannels{"ch1", "ch2"};

// In the order of interpolationWords, since a word's index selects the mode here.
constexpr std::array<uint16_t, 3> kInterpolationModes{
    demo::kStepInterpolation, demo::kLinearInterpolation, demo::kSincInterpolation};
// Indexed by the word's place in triggerSourceWords: "ext" is index 2 and stores source 3.
constexpr std::array<uint16_t, 3> kTriggerSources{0, 1, 3};

using Apply = std::string (*)(Settings &, std::string_view value);

// Field points to the member of demo::Options to set and Last is the largest number allowed. Last
// has to fit the member's type, because the cast would otherwise cut the number without an error.
template <auto Field, uint32_t Last>
std::string whole(Settings &s, std::string_view value) {
    uint32_t number = 0;
    if (!parseWhole(value, Last, number)) {
        return quoted(value) + " is not a whole number from 0 to " + std::to_string(Last);
    }
    s.scope.*Field = static_cast<std::remove_reference_t<decltype(s.scope.*Field)>>(number);
    return {};
}

// Once a level is stored, triggerLevel returns it instead of following the channel's position,
// until the trigger source is set again.
std::string level(Settings &s, std::string_view value) {
    uint32_t number = 0;
    if (!parseWhole(value, SCOPE_SAMPLE_MAX, number)) {
        return quoted(value) + " is not a position from 0 to " + std::to_string(SCOPE_SAMPLE_MAX);
    }
    s.scope.triggerLevel = static_cast<uint16_t>(number);
    return {};
}

// from_chars also reads "inf" and "nan" as numbers, which the last test refuses. As in parseWhole,
// trailing characters and a leading "+" are errors.
bool parseNumber(std::string_view text, double &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size() &&
           std::isfinite(value);
}

// The zoom of a stopped screen, from 1 (the SDK's); the screen's width
// limits it when it is drawn.
std::string zoomFactor(Settings &s, std::string_view value) {
    double factor = 0;
    if (!parseNumber(value, factor) || factor < 1)
        return quoted(value) + " is not a zoom of 1 (the whole screen) or more";
    // The window has to be taken before the factor changes: its middle becomes the new centre, so
    // that a panned screen zooms around what it showed. Without a centre of its own the zoom keeps
    // none and stays at the SDK's place.
    const demo::ZoomWindow view = demo::zoomWindow(s.scope, s.zoom);
    s.zoom.factor = factor;
    if (s.zoom.centre) s.zoom.centre = view.first + view.length / 2;
    return {};
}

// The zoomed screen's centre, in screens from the SDK's (later positive).
std::string zoomPan(Settings &s, std::string_view value) {
    double screens = 0;
    if (!parseNumber(value, screens))
        return quoted(value) + " is not a number of screens (negative: earlier)";
    // The window without a centre, at the current factor, is the reference for panning. If it
    // starts at 100 and is 200 long, a pan of 0.5 puts the centre at 100 + 100 + 0.5 * 200 = 300,
    // and a pan of -1 puts it at 0.
    const demo::ZoomWindow sdk = demo::zoomWindow(s.scope, {s.zoom.factor, std::nullopt});
    s.zoom.centre = sdk.first + sdk.length / 2 + screens * sdk.length;
    return {};
}

// The inverse of zoomPan: with the window starting at 100 and 200 long, a centre of 300 reads (300
// - 100 - 100) / 200 = 0.5. A centre that is not set reads as 0. %g keeps six significant digits,
// so a long fraction comes back rounded.
std::string zoomPanValue(const Settings &s) {
    const demo::ZoomWindow sdk = demo::zoomWindow(s.scope, {s.zoom.factor, std::nullopt});
    const double centre = s.zoom.centre.value_or(sdk.first + sdk.length / 2);
    char text[32];
    std::snprintf(text, sizeof text, "%g", (centre - sdk.first - sdk.length / 2) / sdk.length);
    return text;
}

// A choice among words, stored through `store`.
template <const std::vector<std::string> &(*Words)(), void (*Store)(Settings &, std::size_t)>
std::string word(Settings &s, std::string_view value) {
    std::size_t index = 0;
    if (!parseWord(value, Words(), index))
        return quoted(value) + " is not one of " + joined(Words());
    // Store is reached only with an index inside the list, so the store functions need no range
    // check of their own.
    Store(s, index);
    return {};
}

// word<> takes its list as a function, in the same form as sweepWords and the other public lists,
// so the constant lists need these wrappers.
const std::vector<std::string> &onOffWords() { return kOnOff; }
const std::vector<std::string> &couplingWords() { return kCouplings; }
const std::vector<std::string> &slopeWords() { return kSlopes; }
const std::vector<std::string> &recordWords() { return kRecords; }
const std::vector<std::string> &channelWords() { return kChannels; }

template <uint32_t Channel>
void storeChannelOn(Settings &s, std::size_t index) {
    s.channelOn[Channel] = index == 1;
}
template <std::size_t Slot>
void storeReferenceShown(Settings &s, std::size_t index) {
    s.referenceShown[Slot] = index == 1;
}
template <uint32_t Channel>
void storeCoupling(Settings &s, std::size_t index) {
    (Channel == 0 ? s.scope.ch1Ac : s.scope.ch2Ac) = index == 1;
}
void storeRunning(Settings &s, std::size_t index) { s.running = index == 1; }
// The cast needs sweepWords in the order of the Sweep enumerators; storeView needs the same of
// viewWords and View.
void storeSweep(Settings &s, std::size_t index) { s.sweep = static_cast<Sweep>(index); }
void storeView(Settings &s, std::size_t index) { s.view = static_cast<View>(index); }
void storeSlope(Settings &s, std::size_t index) { s.scope.slope = static_cast<uint16_t>(index); }
void storeRecord(Settings &s, std::size_t index) { s.scope.longRecord = index == 1; }
void storeSpectrumChannel(Settings &s, std::size_t index) {
    s.spectrumChannel = static_cast<uint32_t>(index);
}
void storeInterpolation(Settings &s, std::size_t index) {
    s.scope.interpolation = interpolationMode(index);
}
// The index is stored as the window number itself, which holds only while windowWords starts at
// window 0.
void storeWindow(Settings &s, std::size_t index) {
    s.scope.fftWindow = static_cast<uint16_t>(index);
}
// A new source keeps its own default level: the level set for the old
// source's scale would mean another voltage.
void storeTriggerSource(Settings &s, std::size_t index) {
    s.scope.triggerSource = triggerSourceOf(index);
    // This happens even when the same source is chosen again, so the order in a script matters:
    // "trigger=ch1;level=100" keeps 100, while "level=100;trigger=ch1" drops it.
    s.scope.triggerLevel.reset();
}

using Read = std::string (*)(const Settings &);

// The settings of what the screen adds go through the demo's options.
constexpr char kProbe1[] = "--probe1";
constexpr char kProbe2[] = "--probe2";
constexpr char kAverage[] = "--average";
constexpr char kPersistence[] = "--persistence";
constexpr char kMath[] = "--math";
constexpr char kMathScale[] = "--math-scale";

// Option is a named array because a string literal cannot be a template argument. It must be a
// name findFeatureOption knows, since the result is used directly.
template <const char *Option>
std::string feature(Settings &s, std::string_view value) {
    const std::string error = demo::findFeatureOption(Option)->apply(s.scope, "", value);
    // The option name is passed empty, so an error starts with ": ". Those two characters are cut
    // because applySetting puts the setting's own name in front.
    return error.empty() ? error : error.substr(2);  // without the empty option name's ": "
}

// Gives the words the persistence setting takes: a decay over 20 frames reads "20", without a
// unit.
std::string persistenceValue(const Settings &s) {
    const demo::PersistenceSettings &p = s.scope.features.persistence;
    switch (p.mode) {
    case demo::PersistenceMode::Infinite: return "inf";
    case demo::PersistenceMode::Decay: return std::to_string(p.frames);
    case demo::PersistenceMode::Off: break;
    }
    return "off";
}

// The words stand in the order of the operation's values. A new operation needs its word here, as
// the index into the array is not checked.
std::string mathValue(const Settings &s) {
    constexpr const char *kWords[] = {"off", "add", "sub", "mul"};
    return kWords[static_cast<std::size_t>(s.scope.features.math.operation)];
}

std::string mathScaleValue(const Settings &s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s.scope.features.math.perDivision);
    return text;
}

template <auto Field>
std::string readWhole(const Settings &s) {
    return std::to_string(s.scope.*Field);
}
std::string onOff(bool on) { return kOnOff[on ? 1 : 0]; }

// apply and read are plain function pointers, so the lambdas in the table cannot capture anything;
// all they work on comes in through the Settings.
struct SettingRow {
    const char *name;
    // Text for the help only. The limits a value is held to are in apply, so both have to change
    // together.
    const char *values;
    Apply apply;
    Read read;
};

// A row here is all a new setting needs to be known to scripts, to applySetting and to the help.
// Names must differ, because the search stops at the first match.
const SettingRow kSettings[] = {
    {"run", "on|off", word<onOffWords, storeRunning>,
     [](const Settings &s) { return onOff(s.running); }},
    {"sweep", "auto|normal|single", word<sweepWords, storeSweep>,
     [](const Settings &s) { return sweepWords().at(static_cast<std::size_t>(s.sweep)); }},
    {"view", "yt|xy|fft", word<viewWords, storeView>,
     [](const Settings &s) { return viewWords().at(static_cast<std::size_t>(s.view)); }},
    {"ch1", "on|off", word<onOffWords, storeChannelOn<0>>,
     [](const Settings &s) { return onOff(s.channelOn[0]); }},
    {"ch2", "on|off", word<onOffWords, storeChannelOn<1>>,
     [](const Settings &s) { return onOff(s.channelOn[1]); }},
    {"ch1-volts", "0..8 (10 mV to 5 V/div)",
     whole<&demo::Options::ch1Volt, SCOPE_VOLT_INDEX_COUNT - 1>,
     readWhole<&demo::Options::ch1Volt>},
    {"ch2-volts", "0..8", whole<&demo::Options::ch2Volt, SCOPE_VOLT_INDEX_COUNT - 1>,
     readWhole<&demo::Options::ch2Volt>},
    {"ch1-coupling", "dc|ac", word<couplingWords, storeCoupling<0>>,
     [](const Settings &s) { return kCouplings[s.scope.ch1Ac ? 1 : 0]; }},
    {"ch2-coupling", "dc|ac", word<couplingWords, storeCoupling<1>>,
     [](const Settings &s) { return kCouplings[s.scope.ch2Ac ? 1 : 0]; }},
    {"ch1-pos", "0..255 from the top", whole<&demo::Options::ch1Position, SCOPE_SAMPLE_MAX>,
     readWhole<&demo::Options::ch1Position>},
    {"ch2-pos", "0..255", whole<&demo::Options::ch2Position, SCOPE_SAMPLE_MAX>,
     readWhole<&demo::Options::ch2Position>},
    {"timebase", "0..37, 0 the fastest; 25 and up roll",
     whole<&demo::Options::timebase, SCOPE_TIMEBASE_COUNT - 1>,
     readWhole<&demo::Options::timebase>},
    {"trigger", "ch1|ch2|ext", word<triggerSourceWords, storeTriggerSource>,
     [](const Settings &s) {
         // A source of 4 also reads "ext", because triggerSourceIndex limits the index to the last
         // word; at() therefore stays in range.
         return triggerSourceWords().at(triggerSourceIndex(s.scope.triggerSource));
     }},
    {"slope", "rising|falling", word<slopeWords, storeSlope>,
     [](const Settings &s) { return kSlopes[s.scope.slope ? 1 : 0]; }},
    {"level", "0..255 (a position, like ch1-pos)", level,
     [](const Settings &s) { return std::to_string(triggerLevel(s)); }},
    {"position", "0..100 % into the record",
     whole<&demo::Options::triggerPosition, SCOPE_LAST_TRIGGER_POSITION>,
     readWhole<&demo::Options::triggerPosition>},
    {"interp", "step|linear|sinc", word<interpolationWords, storeInterpolation>,
     [](const Settings &s) {
         return interpolationWords().at(interpolationIndex(s.scope.interpolation));
     }},
    {"window", "rectangular|hann|hamming|blackman|triangular|flattop",
     word<windowWords, storeWindow>,
     [](const Settings &s) {
         // A window number past the end of the list reads as the last word instead of making at()
         // throw.
         return windowWords().at(
             std::min<std::size_t>(s.scope.fftWindow, windowWords().size() - 1));
     }},
    {"fft-channel", "ch1|ch2", word<channelWords, storeSpectrumChannel>,
     [](const Settings &s) { return kChannels[s.spectrumChannel ? 1 : 0]; }},
    {"record", "short|long", word<recordWords, storeRecord>,
     [](const Settings &s) { return kRecords[s.scope.longRecord ? 1 : 0]; }},
    {"zoom", "1 or more, on a stopped capture (1: the whole screen)", zoomFactor,
     [](const Settings &s) {
         // The lambda returns a std::string explicitly: returning the array would give a pointer
         // to this local buffer, and the lambda would no longer fit Read.
         char text[32];
         std::snprintf(text, sizeof text, "%g", s.zoom.factor);
         return std::string(text);
     }},
    {"zoom-pan", "screens from the trigger's place, negative earlier", zoomPan, zoomPanValue},
    {"cursors-time", "on|off: the two time cursors",
     [](Settings &s, std::string_view v) { return applyCursorsShown(s, "time", v); },
     [](const Settings &s) { return onOff(s.cursors.timeShown); }},
    {"cursors-ch1", "on|off: CH1's two voltage cursors",
     [](Settings &s, std::string_view v) { return applyCursorsShown(s, "ch1", v); },
     [](const Settings &s) { return onOff(s.cursors.voltsShown[0]); }},
    {"cursors-ch2", "on|off",
     [](Settings &s, std::string_view v) { return applyCursorsShown(s, "ch2", v); },
     [](const Settings &s) { return onOff(s.cursors.voltsShown[1]); }},
    {"cursor-t1", "0..10 divisions from the left",
     [](Settings &s, std::string_view v) { return applyTimeCursor(s, 0, v); },
     [](const Settings &s) { return cursorNumber(s.cursors.time[0]); }},
    {"cursor-t2", "0..10", [](Settings &s, std::string_view v) { return applyTimeCursor(s, 1, v); },
     [](const Settings &s) { return cursorNumber(s.cursors.time[1]); }},
    {"cursor-ch1-v1", "volts, -40..40 (\"0.5\", \"-150 mV\")",
     [](Settings &s, std::string_view v) { return applyVoltageCursor(s, 0, 0, v); },
     [](const Settings &s) { return cursorNumber(s.cursors.volts[0][0]); }},
    {"cursor-ch1-v2", "volts",
     [](Settings &s, std::string_view v) { return applyVoltageCursor(s, 0, 1, v); },
     [](const Settings &s) { return cursorNumber(s.cursors.volts[0][1]); }},
    {"cursor-ch2-v1", "volts",
     [](Settings &s, std::string_view v) { return applyVoltageCursor(s, 1, 0, v); },
     [](const Settings &s) { return cursorNumber(s.cursors.volts[1][0]); }},
    {"cursor-ch2-v2", "volts",
     [](Settings &s, std::string_view v) { return applyVoltageCursor(s, 1, 1, v); },
     [](const Settings &s) { return cursorNumber(s.cursors.volts[1][1]); }},
    {"cursor-select", "t1|t2|ch1-v1|ch1-v2|ch2-v1|ch2-v2: the one the arrow keys move",
     applySelectedCursor,
     [](const Settings &s) { return std::string(demo::cursorWord(s.cursors.selected)); }},
    // What the screen adds: the demo's options of the same names set them.
    {"ch1-probe", "1|10|100", feature<kProbe1>,
     [](const Settings &s) { return std::to_string(s.scope.features.probe[0]); }},
    {"ch2-probe", "1|10|100", feature<kProbe2>,
     [](const Settings &s) { return std::to_string(s.scope.features.probe[1]); }},
    {"average", "1 (off) to 256 captures", feature<kAverage>,
     [](const Settings &s) { return std::to_string(s.scope.features.average); }},
    {"persistence", "off|inf|2..1000 frames", feature<kPersistence>, persistenceValue},
    {"math", "off|add|sub|mul", feature<kMath>, mathValue},
    {"math-scale", "volts (V\u00b2 for mul) per division", feature<kMathScale>, mathScaleValue},
    {"ref1-show", "on|off", word<onOffWords, storeReferenceShown<0>>,
     [](const Settings &s) { return onOff(s.referenceShown[0]); }},
    {"ref2-show", "on|off", word<onOffWords, storeReferenceShown<1>>,
     [](const Settings &s) { return onOff(s.referenceShown[1]); }},
};

// The row belongs to a constant table, so the pointer stays valid for the whole run; null means
// there is no such setting.
const SettingRow *findSetting(std::string_view name) {
    for (const SettingRow &row : kSettings) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// These take no "=" at all: parseScript refuses even "quit=".
constexpr std::string_view kCommands[] = {"autoset", "single", "run-stop", "unplug",
                                          "plug",    "quit",   "where",    "await"};
// These need a value that is not empty. parseScript looks further into it only for wait, ref1 and
// ref2; file names are not checked there.
constexpr std::string_view kCommandsWithValue[] = {"export-png", "export-csv", "export-pdf",
                                                   "export-npz", "shot",       "wait",
                                                   "print",      "ref1",       "ref2"};
// What "ref1=" and "ref2=" take: the channel to store, or clear.
constexpr std::string_view kReferenceActions[] = {"ch1", "ch2", "clear"};

}  // namespace

// Only CH1 on gives 0, only CH2 on gives 1, and equal switches give 2.
uint16_t channelMode(const Settings &s) {
    if (s.channelOn[0] == s.channelOn[1]) return 2;
    return s.channelOn[0] ? 0 : 1;
}

// Switching a channel changes only channelOn, not the mode held in s.scope, so the mode is worked
// out here for the copy.
demo::Options captureOptions(const Settings &s) {
    demo::Options o = s.scope;
    o.channelMode = channelMode(s);
    return o;
}

bool rollMode(const Settings &s) { return s.scope.timebase >= SCOPE_FIRST_SLOW_TIMEBASE; }

// A level that was set wins, even 0, since the test is whether the optional holds a value. An
// unset level follows its channel: with source 0 and ch1-pos at 100 it is 100, and it moves when
// the trace is moved.
uint16_t triggerLevel(const Settings &s) {
    if (s.scope.triggerLevel) return *s.scope.triggerLevel;
    switch (s.scope.triggerSource) {
    case 0: return s.scope.ch1Position;
    case 1: return s.scope.ch2Position;
    default: return kAuxLevelDefault;
    }
}

std::optional<LevelScale> triggerLevelScale(const Settings &s) {
    const uint16_t source = s.scope.triggerSource;
    // "ext" is stored as source 3, beyond the channels, so it ends here; below this line source is
    // a valid channel.
    if (source >= SCOPE_CHANNEL_COUNT) return std::nullopt;
    const demo::Options o = captureOptions(s);
    return LevelScale{demo::positionOf(o, source),
                      demo::voltsPerDivision(demo::voltIndexOf(o, source))};
}

double levelVolts(const LevelScale &scale, uint16_t level) {
    // The level's sample on the channel's scale, 255 - level, in volts.
    const auto sample = static_cast<uint16_t>(SCOPE_SAMPLE_MAX - level);
    return demo::sampleVolts(sample, scale.zeroLevel, scale.voltsPerDivision);
}

uint16_t levelForVolts(const LevelScale &scale, double volts) {
    // Positions count down from the top, so a higher voltage has a smaller level. At 0.5 V per
    // division, 1 V is two divisions, and the level lies two divisions' worth of counts above the
    // zero line, at a lower number.
    const double counts = volts / scale.voltsPerDivision * SCOPE_COUNTS_PER_DIVISION;
    const double level = std::round(scale.zeroLevel - counts);
    // The clamp comes before the cast because converting a double outside the range of uint16_t is
    // undefined. A voltage off the screen gives the nearest edge.
    return static_cast<uint16_t>(
        std::clamp(level, double{SCOPE_SAMPLE_MIN}, double{SCOPE_SAMPLE_MAX}));
}

double levelVoltsStep(const LevelScale &scale) {
    return scale.voltsPerDivision / kLevelStepsPerDivision;
}

// At 20 mV per division a step is 0.004 V and needs three decimals. At 50 mV it is 0.01 V and two
// are enough; the small tolerance keeps a rounding error in that division from turning it into
// three.
int levelVoltsDecimals(const LevelScale &scale) {
    return levelVoltsStep(scale) < kSmallestTwoDecimalStep - 1e-12 ? 3 : 2;
}

// The sign is printed for positive values too, and the number of decimals comes from the scale:
// 0.2 at 1 V per division gives "+0.20 V".
std::string formatLevelVolts(const LevelScale &scale, double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f V", levelVoltsDecimals(scale), volts);
    return text;
}

std::optional<double> parseVolts(std::string_view text) {
    // strtod needs a terminated string, which a string_view does not promise. The copy must also
    // outlive `unit`, which points into it.
    const std::string copy(text);
    const char *start = copy.c_str();
    char *end = nullptr;
    const double number = std::strtod(start, &end);
    // end == start means no number was found. strtod accepts "inf" and "nan", so these are refused
    // separately.
    if (end == start || !std::isfinite(number)) return std::nullopt;
    std::string_view unit(end);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    while (!unit.empty() && unit.back() == ' ') unit.remove_suffix(1);
    if (unit.empty() || unit == "V" || unit == "v") return number;
    // "-150 mV" becomes -0.15. Spaces around the unit are already gone, and a bare number counts
    // as volts.
    if (unit == "mV" || unit == "mv") return number * 1e-3;
    return std::nullopt;
}

std::string applySetting(Settings &s, std::string_view name, std::string_view value) {
    const SettingRow *row = findSetting(name);
    if (!row) return "unknown setting " + quoted(name);
    // The change is tried on a copy, so nothing an apply function writes before it fails reaches
    // the caller's settings.
    Settings changed = s;
    if (std::string error = row->apply(changed, value); !error.empty())
        return std::string(name) + ": " + error;
    s = changed;
    return {};
}

std::string settingValue(const Settings &s, std::string_view name) {
    const SettingRow *row = findSetting(name);
    return row ? row->read(s) : std::string();
}

// The pointers lead to string literals in the table, so the result can be kept for as long as the
// program runs.
std::vector<SettingName> settingNames() {
    std::vector<SettingName> names;
    for (const SettingRow &row : kSettings) names.push_back({row.name, row.values});
    return names;
}

// A static inside the function is built on the first call, so the list is ready even for a caller
// that runs during static initialisation, and the reference stays valid afterwards.
const std::vector<std::string> &sweepWords() {
    static const std::vector<std::string> words{"auto", "normal", "single"};
    return words;
}
const std::vector<std::string> &viewWords() {
    static const std::vector<std::string> words{"yt", "xy", "fft"};
    return words;
}
const std::vector<std::string> &triggerSourceWords() {
    static const std::vector<std::string> words{"ch1", "ch2", "ext"};
    return words;
}
const std::vector<std::string> &interpolationWords() {
    static const std::vector<std::string> words{"step", "linear", "sinc"};
    return words;
}
const std::vector<std::string> &windowWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> names;
        // The last window is included. The names come from demo::windowName, so the words here
        // cannot drift from the demo's; the window numbers have to be consecutive.
        for (uint16_t window = demo::kRectangularWindow; window <= demo::kFlatTopWindow; ++window)
            names.emplace_back(demo::windowName(window));
        return names;
    }();
    return words;
}

// An index past the last word throws std::out_of_range; triggerSourceOf does the same.
uint16_t interpolationMode(std::size_t index) { return kInterpolationModes.at(index); }
std::size_t interpolationIndex(uint16_t mode) {
    const auto found = std::find(kInterpolationModes.begin(), kInterpolationModes.end(), mode);
    // Every mode other than step and linear interpolates by sin(x)/x.
    return found == kInterpolationModes.end()
               ? 2
               : static_cast<std::size_t>(found - kInterpolationModes.begin());
}
uint16_t triggerSourceOf(std::size_t index) { return kTriggerSources.at(index); }
// Sources 0 and 1 equal their index and anything higher becomes 2, so source 2 reads as "ext" and
// would be stored as 3 when that word is applied again.
std::size_t triggerSourceIndex(uint16_t source) {
    // Sources 2 to 4 are the external input here.
    return std::min<std::size_t>(source, kTriggerSources.size() - 1);
}

bool isSetting(std::string_view name) { return findSetting(name) != nullptr; }

std::string parseScript(std::string_view text, std::vector<Step> &steps) {
    std::vector<Step> parsed;
    // With `<=` an empty text makes one pass and is skipped as an empty item. For "a;b" start goes
    // 0, 2, 4, and 4 is past the size of 3, which ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        // find gives npos after the last ";", which min turns into the end of the text.
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string_view item = text.substr(start, end - start);
        start = end + 1;
        // Lets a script end in ";" or contain ";;".
        if (item.empty()) continue;
        // Only the first "=" separates, so a file name may contain one. A ";" always ends the item
        // and cannot be part of a value.
        const std::size_t equals = item.find('=');
        Step step{std::string(item.substr(0, equals)), equals == std::string_view::npos
                                                           ? std::string()
                                                           : std::string(item.substr(equals + 1))};
        const bool command =
            std::find(std::begin(kCommands), std::end(kCommands), step.name) != std::end(kCommands);
        const bool valued = std::find(std::begin(kCommandsWithValue), std::end(kCommandsWithValue),
                                      step.name) != std::end(kCommandsWithValue);
        // Tests for the "=" and not for an empty value, because "autoset=" would otherwise pass as
        // "autoset".
        if (command && equals != std::string_view::npos)
            return quoted(step.name) + " takes no value";
        if (valued && step.value.empty()) return quoted(step.name) + " needs a value";
        if (step.name == "wait") {
            uint32_t frames = 0;
            // The number is only checked, from 0 to 100000; the step keeps its text.
            if (!parseWhole(step.value, 100000, frames))
                return "wait: " + quoted(step.value) + " is not a frame count";
        }
        if ((step.name == "ref1" || step.name == "ref2") &&
            std::find(std::begin(kReferenceActions), std::end(kReferenceActions), step.value) ==
                std::end(kReferenceActions))
            return step.name + ": " + quoted(step.value) + " is not ch1, ch2 or clear";
        if (const SettingRow *row = findSetting(step.name)) {
            // The value is tried on default settings that are then thrown away, so a bad one is
            // found before any step runs. Earlier steps of the script have no effect on this
            // trial. A setting without "=", such as "run", arrives with an empty value and is
            // refused by its own parser.
            Settings trial;
            if (std::string error = row->apply(trial, step.value); !error.empty())
                return step.name + ": " + error;
        } else if (!command && !valued) {
            return "unknown action " + quoted(step.name);
        }
        parsed.push_back(std::move(step));
    }
    // Replaces whatever the caller's list held, and only once every item has passed; after an
    // error the list is unchanged.
    steps = std::move(parsed);
    return {};
}

}  // namespace viewer
