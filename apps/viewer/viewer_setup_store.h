#pragma once
// The viewer's setups: the settings as a setup document (apps/screen/setup.h)
// and back, --setup FILE, and the last setup, restored at the start and
// saved at the exit of an interactive run, kept in
// $XDG_CONFIG_HOME/scope/viewer-setup.json (~/.config/scope/viewer-setup.json
// when XDG_CONFIG_HOME is not set). Scripted runs (--actions, --screenshot,
// --frames) neither read nor write it, so that they repeat.

#include <filesystem>
#include <optional>
#include <string>

#include "apps/screen/setup.h"
#include "apps/viewer/viewer_settings.h"

namespace viewer {

struct Arguments;

// The file of the last setup for these variables (either may be null);
// none when neither gives a place.
std::optional<std::filesystem::path> lastSetupFile(const char *xdgConfigHome, const char *home);
// The same from the environment.
std::optional<std::filesystem::path> lastSetupFile();

demo::Setup setupOf(const Settings &s);
// The setup's settings; the rest of `s` (the signals, the view, the files)
// stays.
void applySetup(const demo::Setup &setup, Settings &s);

// Reads FILE over the settings: empty on success, else the error, and the
// settings stay as they were.
std::string loadSetupInto(const std::filesystem::path &file, Settings &s);
// Writes the settings' setup, making its folder first.
std::string saveSetupOf(const std::filesystem::path &file, const Settings &s);

// The settings a run starts from, before its other options: --setup's file
// when given (an error is the run's error), else the last setup when the run
// keeps one (a missing file is no error; a bad one is said in
// `arguments.notice` and left unread). Clears `arguments.lastSetup` for a
// scripted run. Empty on success.
std::string startingSetup(Arguments &arguments, const std::string &setupFile, bool scripted);

// At the exit of a run that keeps the last setup: saves it; empty on
// success or when the run keeps none, else the error.
std::string storeLastSetup(const Arguments &arguments, const Settings &final);

}  // namespace viewer
