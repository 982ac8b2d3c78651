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

// CH1 a 1 kHz sine of 1 V peak, CH2 a 5 kHz square of 0.5 V peak.
Options defaultOptions();

// Fills `options` from the command line; gives an error text, empty when the
// arguments were understood. `help` is set for --help.
std::string parseOptions(int argc, char **argv, Options &options, bool &help);
void printUsage(const char *program);

}  // namespace demo
