#pragma once
// Command-line options of the demo.

#include <cstdint>
#include <optional>
#include <string>

#include "scope/sim.h"

namespace demo {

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
    std::string csvPath = "scope_demo.csv";
    bool printLog = false;
};

inline constexpr uint32_t kLevelEntries = 44;

// The coupling code: 1 is DC, any other value AC.
inline uint32_t couplingCode(bool ac) { return ac ? 0 : 1; }

// Samples per channel in the record, and how many of them a readout fills:
// the slow timebases read 256.
inline uint32_t recordSamples(const Options &o) { return o.longRecord ? 32768 : 10240; }
inline uint32_t samplesRead(const Options &o) { return o.timebase >= 25 ? 256 : recordSamples(o); }

// CH1 a 1 kHz sine of 1 V peak, CH2 a 5 kHz square of 0.5 V peak.
Options defaultOptions();

// Fills `options` from the command line; gives an error text, empty when the
// arguments were understood. `help` is set for --help.
std::string parseOptions(int argc, char **argv, Options &options, bool &help);
void printUsage(const char *program);

}  // namespace demo
