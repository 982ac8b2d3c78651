#pragma once
// scopeview's command line: its own options, and the demo's signal and
// setting options for the rest.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/viewer/viewer_settings.h"

namespace viewer {

struct Arguments {
    Settings settings;
    bool simulator = false;       // --sim: the simulator even when a unit is on the bus
    bool usb = false;             // --usb: libscopeusb with the configuration found
    bool autoset = false;         // --autoset: start with sdAutoset
    std::vector<Step> script;     // --actions, with --screenshot's steps after them
    bool printFrameRate = false;  // --fps
    bool unpaced = false;         // --unpaced: frames as fast as they are painted
    uint32_t width = 1280;        // --size WxH of the window
    uint32_t height = 800;
    bool help = false;
    // Where the last setup is kept (viewer_setup_store.h); none: not kept.
    std::optional<std::filesystem::path> lastSetup;
    std::string notice;  // a warning for stderr, the run goes on
};

// Empty on success, else what is wrong (naming the option).
std::string parseArguments(int argc, const char *const *argv, Arguments &arguments);
void printUsage(const char *program);

}  // namespace viewer
