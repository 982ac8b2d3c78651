#pragma once
// The command-line options of the demo, which the viewer takes too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/features.h"
#include "scope/records.h"
#include "scope/sim.h"

namespace demo {

// The size of the PNG pictures in pixels. Below the smallest the settings
// text no longer fits beside the screen; the largest keeps a picture's
// memory (4 bytes a pixel) to 256 MB.
struct PictureSize {
    uint32_t width;
    uint32_t height;
};
inline constexpr PictureSize kSmallestPicture{320, 240};
inline constexpr PictureSize kLargestPicture{8000, 8000};

// sdChannelDataBuffer's interpolation modes.
inline constexpr uint16_t kStepInterpolation = 0;
inline constexpr uint16_t kSincInterpolation = 1;
inline constexpr uint16_t kLinearInterpolation = 2;

// dsoFFT's window types.
inline constexpr uint16_t kRectangularWindow = 0;
inline constexpr uint16_t kHannWindow = 1;
inline constexpr uint16_t kHammingWindow = 2;
inline constexpr uint16_t kBlackmanWindow = 3;
inline constexpr uint16_t kTriangularWindow = 4;
inline constexpr uint16_t kFlatTopWindow = 5;
// "hann", "flattop", ... as --fft-window names them.
const char *windowName(uint16_t window);

struct Options {
    ScopeSimSignal ch1{};
    ScopeSimSignal ch2{};
    uint32_t ch1Volt = 5;  // 0.5 V/div
    uint32_t ch2Volt = 5;
    bool ch1Ac = false;
    bool ch2Ac = false;
    uint16_t ch1Position = 80;   // 0 V line at sample 175
    uint16_t ch2Position = 176;  // 0 V line at sample 79
    uint16_t timebase = 16;      // 1 MS/s, 1 ms per division
    uint16_t channelMode = 2;    // both channels
    uint16_t triggerSource = 0;  // CH1
    uint16_t slope = 0;          // rising
    uint16_t triggerPosition = 50;
    std::optional<uint16_t> triggerLevel;  // default: the source channel's 0 V line
    bool longRecord = false;
    bool fullSpeed = false;
    std::optional<uint32_t> unit;
    std::string csvPath = "scope_demo.csv";  // a relative path is taken from outDir
    std::string npzPath;                     // none by default; relative to outDir
    std::string saveSetupPath;               // the setup used, written at the end
    std::string outDir = ".";                // must exist: the demo does not create it
    PictureSize pictureSize{800, 600};
    uint16_t interpolation = kSincInterpolation;  // on timebases 0 to 9
    // Autoset chooses the ranges, the timebase and the trigger source; the
    // options that set them are refused while it is on.
    bool autoset = true;
    uint16_t fftWindow = kHannWindow;  // dsoFFT's window type
    bool printLog = false;
    bool help = false;
    Features features;  // probes, averaging, persistence, math, references
};

// A channel's coupling code for the front end.
inline uint32_t couplingCode(bool ac) { return ac ? SCOPE_COUPLING_AC : SCOPE_COUPLING_DC; }

// Per channel, 0 = CH1 and 1 = CH2.
inline constexpr const char *kChannelNames[] = {"CH1", "CH2"};
// By trigger source 0 to 4.
inline constexpr const char *kTriggerSourceNames[] = {"CH1", "CH2", "source 2", "external",
                                                      "external"};
// Whether a channel is digitised, and so reported.
inline bool digitised(const Options &o, uint32_t channel) {
    return o.channelMode == 2 || o.channelMode == channel;
}
inline const ScopeSimSignal &signalOf(const Options &o, uint32_t channel) {
    return channel == 0 ? o.ch1 : o.ch2;
}
inline uint16_t positionOf(const Options &o, uint32_t channel) {
    return channel == 0 ? o.ch1Position : o.ch2Position;
}
inline uint32_t voltIndexOf(const Options &o, uint32_t channel) {
    return channel == 0 ? o.ch1Volt : o.ch2Volt;
}

// By volts-per-division index.
inline constexpr std::array<double, SCOPE_VOLT_INDEX_COUNT> kVoltsPerDivision =
    SCOPE_VOLTS_PER_DIVISION;
inline double voltsPerDivision(uint32_t voltIndex) { return kVoltsPerDivision.at(voltIndex); }

// Samples per channel in the record, and how many of them a readout fills.
inline uint32_t recordSamples(const Options &o) {
    return o.longRecord ? SCOPE_LONG_RECORD_SAMPLES : SCOPE_SHORT_RECORD_SAMPLES;
}
inline uint32_t samplesRead(const Options &o) {
    return o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE ? SCOPE_SLOW_READOUT_SAMPLES : recordSamples(o);
}

// "sine", "square", ... as the options name them.
const char *waveformName(uint32_t waveform);

// CH1 a 1 kHz sine of 1 V peak, CH2 a 5 kHz square of 0.5 V peak.
Options defaultOptions();

// Fills `options` from the command line; gives an error text naming the
// option and what it allows, empty when the arguments were understood.
std::string parseOptions(int argc, const char *const *argv, Options &options);
// The options with their help, one after the other.
void printOptionList();
// The same, for a program that words some of them its own way.
struct OptionHelp {
    const char *name;
    const char *value;    // null for a flag
    const char *help;     // lines split at '\n'
    bool autosetChooses;  // autoset sets what it sets
};
std::vector<OptionHelp> optionHelp();
void printOption(const OptionHelp &option);

}  // namespace demo
