/*
 * Saves and loads the part of the viewer's settings that a demo::Setup holds, and chooses the file
 * for the last one. Loading and saving share setupOf and applySetup. startingSetup has to run
 * before storeLastSetup, since it clears lastSetup for a scripted run and so prevents the later
 * save.
 */
#include "apps/viewer/viewer_setup_store.h"

#include <cstdlib>
#include <system_error>

#include "apps/viewer/viewer_args.h"

namespace viewer {

namespace fs = std::filesystem;

std::optional<fs::path> lastSetupFile(const char *xdgConfigHome, const char *home) {
    // An empty or relative XDG_CONFIG_HOME is to be ignored.
    if (xdgConfigHome && fs::path(xdgConfigHome).is_absolute())
        return fs::path(xdgConfigHome) / "scope" / "viewer-setup.json";
    // An empty HOME counts as unset; it would give a path relative to the current folder.
    if (home && *home) return fs::path(home) / ".config" / "scope" / "viewer-setup.json";
    return std::nullopt;
}

std::optional<fs::path> lastSetupFile() {
    return lastSetupFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// The view, zoom, cursors and run state are not carried over.
demo::Setup setupOf(const Settings &s) {
    demo::Setup setup;
    setup.scope = s.scope;
    setup.channelOn = s.channelOn;
    setup.sweep = static_cast<uint16_t>(s.sweep);
    return setup;
}

void applySetup(const demo::Setup &setup, Settings &s) {
    s.scope = setup.scope;
    s.channelOn = setup.channelOn;
    s.sweep = static_cast<Sweep>(setup.sweep);
}

std::string loadSetupInto(const fs::path &file, Settings &s) {
    demo::Setup setup = setupOf(s);
    if (std::string error = demo::loadSetup(file, setup); !error.empty()) return error;
    applySetup(setup, s);
    return {};
}

std::string saveSetupOf(const fs::path &file, const Settings &s) {
    std::error_code failed;
    // A bare file name has no folder to create.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), failed);
    if (failed) return file.string() + ": cannot make its folder: " + failed.message();
    return demo::saveSetup(file, setupOf(s));
}

std::string startingSetup(Arguments &a, const std::string &setupFile, bool scripted) {
    if (scripted) a.lastSetup.reset();
    if (!setupFile.empty()) {
        // A setup asked for by name must load, so its error is returned; a failing last setup only
        // leaves a notice.
        if (std::string error = loadSetupInto(setupFile, a.settings); !error.empty())
            return "--setup: " + error;
        return {};
    }
    if (!a.lastSetup) return {};
    std::error_code failed;
    // No file yet, as on a first run, is not an error.
    if (!fs::exists(*a.lastSetup, failed)) return {};
    if (std::string error = loadSetupInto(*a.lastSetup, a.settings); !error.empty())
        a.notice = "the last setup was not restored: " + error;
    return {};
}

std::string storeLastSetup(const Arguments &a, const Settings &final) {
    if (!a.lastSetup) return {};
    return saveSetupOf(*a.lastSetup, final);
}

}  // namespace viewer
