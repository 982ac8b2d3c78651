/*
 * Turns the command line into Arguments and prints the usage text. parseArguments sorts the
 * options in one pass: the viewer's own are stored, a few of the demo's are refused with a hint,
 * and what remains is collected in `rest` for demo::parseOptions. The starting setup is loaded
 * between the two, so that the options in `rest` are applied on top of it. --actions, --screenshot
 * and --frames end up in one script. printUsage merges the demo's option list with the wordings
 * kept here.
 */
#include "apps/viewer/viewer_args.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "apps/viewer/viewer_setup_store.h"

namespace viewer {
namespace {

// Frames to wait before the picture when --screenshot comes without --frames.
constexpr uint32_t kDefaultScreenshotFrames = 10;
constexpr uint32_t kMostFrames = 100000;
// The least width for --size; the least height is three quarters of it, 480.
constexpr uint32_t kSmallestWindow = 640;
constexpr uint32_t kLargestWindow = 8000;

// Accepts plain decimal digits only: from_chars takes no blank or plus sign, nor a minus for an
// unsigned type, and the end test refuses trailing text as in "10x". A number too large for 32
// bits is an error and does not wrap. `value` may already be overwritten when the result is false,
// so a caller must not go on with it.
bool parseWhole(std::string_view text, uint32_t low, uint32_t high, uint32_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size() &&
           value >= low && value <= high;
}

// The demo's options as the viewer words them: null help leaves one out of
// the viewer's list (the viewer lists its own --autoset and --help).
struct OptionWording {
    const char *name;
    const char *help;
};
// A demo option without an entry here is still listed, in the demo's own words.
constexpr OptionWording kViewerWording[] = {
    {"--ch1-range",
     "CH1 volts/div index 0 to 8: 10m 20m 50m 0.1 0.2 0.5 1 2 5 V\n(default 5: 0.5 V/div)"},
    {"--ch2-range", "CH2 volts/div index 0 to 8 (default 5)"},
    {"--timebase",
     "timebase index 0 to 37, 0 the fastest (default 16: 1 ms/div);\n25 to 37 roll, one sample "
     "a step"},
    {"--trigger", "trigger source (default ch1); ext carries CH1's signal"},
    {"--autoset", nullptr},
    {"--no-autoset", "start with the settings as given (the viewer's default)"},
    {"--fft-window",
     "window of the spectrum view: rectangular, hann, hamming, blackman,\ntriangular, flattop "
     "(default hann)"},
    {"--interp",
     "how timebases 0 to 9 stretch the record on the screen (default sinc);\nthe SDK honours it "
     "on timebases 0 to 3, 4 to 9 are always linear"},
    {"--out", "existing folder the exports go to (default the current folder)"},
    {"--png-size", nullptr},
    {"--csv", nullptr},
    {"--log", nullptr},
    {"--help", nullptr},
};

// The demo's options that make its files; the viewer's exports are its own.
struct DemoOnly {
    const char *name;
    const char *instead;
};
// An option named here ends the parsing with an error that says what to use instead, and is not
// passed on to demo::parseOptions.
constexpr DemoOnly kDemoOnly[] = {
    {"--png-size", "the screen's PNG has the window's size (--size)"},
    {"--csv", "export-csv=FILE in --actions, or the Data CSV button"},
    {"--log", "the viewer keeps no traffic log"},
};

// Null means there is no entry. That differs from an entry whose help is null, which hides the
// option.
const OptionWording *wording(std::string_view name) {
    for (const OptionWording &w : kViewerWording)
        if (name == w.name) return &w;
    return nullptr;
}

// The options that autoset would override, refused beside --autoset.
const char *chosenByAutoset(const std::vector<const char *> &options) {
    // `options` is the whole of `rest`, with the program name and option values in it, so each
    // string is compared with the demo's option names.
    for (const char *option : options)
        for (const demo::OptionHelp &help : demo::optionHelp())
            if (help.autosetChooses && std::string_view(option) == help.name) return help.name;
    return nullptr;
}

// Splits at the first x: "1280x800" gives 1280 and 800, while "1280x800x2" fails because "800x2"
// is not a whole number. The width may already be stored when the height is refused.
bool parseSize(std::string_view text, uint32_t &width, uint32_t &height) {
    const std::size_t x = text.find('x');
    return x != std::string_view::npos &&
           parseWhole(text.substr(0, x), kSmallestWindow, kLargestWindow, width) &&
           parseWhole(text.substr(x + 1), kSmallestWindow * 3 / 4, kLargestWindow, height);
}

}  // namespace

// Returns an empty string on success, else the message to show. `a` is filled in along the way, so
// after an error it holds whatever was parsed up to then; main relies on this for `help`.
std::string parseArguments(int argc, const char *const *argv, Arguments &a) {
    // demo::parseOptions takes an argv-like list, so the program name comes first, with a stand-by
    // when argc is 0.
    std::vector<const char *> rest{argc > 0 ? argv[0] : "scopeview"};
    std::string screenshot, actions;
    uint32_t frames = kDefaultScreenshotFrames;
    bool framesGiven = false;
    std::string setupFile;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Moves `i` on to the option's value, so the loop does not read that value as an option.
        // False when the command line ends first.
        const auto value = [&](std::string_view &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view text;
        if (option == "--sim") {
            a.simulator = true;
        } else if (option == "--usb") {
            a.usb = true;
        } else if (option == "--fps") {
            a.printFrameRate = true;
        } else if (option == "--unpaced") {
            a.unpaced = true;
        } else if (option == "--help" || option == "-h") {
            // Parsing goes on after --help; main looks at the flag before any error that follows.
            a.help = true;
        } else if (option == "--autoset") {
            a.autoset = true;
        } else if (option == "--no-autoset") {
            // The later of --autoset and --no-autoset wins.
            a.autoset = false;
        } else if (option == "--screenshot") {
            if (!value(text) || text.empty()) return "--screenshot needs a FILE";
            screenshot = text;
        } else if (option == "--frames") {
            if (!value(text) || !parseWhole(text, 1, kMostFrames, frames))
                return "--frames needs a frame count from 1 to " + std::to_string(kMostFrames);
            // Needed besides `frames`, whose default cannot be told from the same number given by
            // the user.
            framesGiven = true;
        } else if (option == "--setup") {
            if (!value(text) || text.empty()) return "--setup needs a FILE";
            setupFile = text;
        } else if (option == "--actions") {
            if (!value(text)) return "--actions needs a script";
            actions = text;
        } else if (option == "--size") {
            if (!value(text) || !parseSize(text, a.width, a.height))
                return "--size needs WIDTHxHEIGHT from " + std::to_string(kSmallestWindow) + "x" +
                       std::to_string(kSmallestWindow * 3 / 4) + " to " +
                       std::to_string(kLargestWindow) + "x" + std::to_string(kLargestWindow);
        } else {
            for (const DemoOnly &demoOnly : kDemoOnly)
                if (option == demoOnly.name)
                    return std::string(demoOnly.name) +
                           " is the demo's; in the viewer: " + demoOnly.instead;
            // Unknown options and their values land here one by one in their order, and
            // demo::parseOptions judges them.
            rest.push_back(argv[i]);
        }
    }
    // Must run before demo::parseOptions, which writes into the same settings: the other way
    // round, the setup would replace the options given. The last argument is true for a run with
    // actions, a screenshot or a frame count, one that is not interactive.
    if (std::string error =
            startingSetup(a, setupFile, !actions.empty() || !screenshot.empty() || framesGiven);
        !error.empty())
        return error;
    // The viewer starts with the settings given; autoset only when asked,
    // once its window is up, and not beside the settings it would replace.
    a.settings.scope.autoset = false;
    if (std::string error =
            demo::parseOptions(static_cast<int>(rest.size()), rest.data(), a.settings.scope);
        !error.empty()) {
        return error;
    }
    // Cleared again in case parseOptions set it; the user's wish is kept in a.autoset.
    a.settings.scope.autoset = false;
    if (a.settings.scope.help) a.help = true;
    if (a.simulator && a.usb) return "--sim and --usb exclude each other";
    // Checked after the loop because the order of options does not matter: --timebase is refused
    // both before and after --autoset. When a later --no-autoset has switched autoset off, the two
    // can stand together.
    if (const char *chosen = chosenByAutoset(rest); chosen && a.autoset)
        return std::string(chosen) +
               ": --autoset chooses the ranges, the timebase and the trigger source; leave "
               "--autoset out to set them yourself";
    // A setup's channels stay unless --channels asks for others.
    if (a.settings.scope.channelMode != channelMode(a.settings))
        a.settings.channelOn = {demo::digitised(a.settings.scope, 0),
                                demo::digitised(a.settings.scope, 1)};
    // Parsed before the steps below are appended, so they come after the user's own actions.
    if (std::string error = parseScript(actions, a.script); !error.empty())
        return "--actions: " + error;
    // With --actions autoset --screenshot a.png the script becomes autoset, wait 10, shot a.png,
    // quit. With --frames 50 the wait is 50.
    if (!screenshot.empty()) {
        a.script.push_back({"wait", std::to_string(frames)});
        a.script.push_back({"shot", screenshot});
        a.script.push_back({"quit", ""});
    } else if (framesGiven) {
        // --frames without a screenshot just ends the run: wait, then quit. With neither option
        // nothing is appended, and the window stays open unless the actions quit.
        a.script.push_back({"wait", std::to_string(frames)});
        a.script.push_back({"quit", ""});
    }
    return {};
}

// Goes to stdout, unlike the errors and notices main writes to stderr. The fixed text comes first,
// then the two lists taken from tables, so a new setting or demo option shows up without a change
// here.
void printUsage(const char *program) {
    std::printf(
        "usage: %s [options]\n"
        "\n"
        "A live scope screen on GTK 4. With a USB configuration (SCOPE_USB, the file\n"
        "SCOPE_USB_CONFIG names, ~/.config/scope/usb.conf, /etc/scope/usb.conf) it\n"
        "reads the unit over USB; otherwise the first unit found, or the simulator\n"
        "(unit 0) when none is found or with --sim. The status bar and stderr say\n"
        "which, and over USB why no unit answers.\n"
        "Keys: Ctrl+R run/stop, Ctrl+S single capture, Ctrl+A autoset (not while\n"
        "typing in a field). Cursors: drag them on the screen; with the screen\n"
        "focused, the arrow keys move the chosen one (Shift: a division) and C\n"
        "chooses the next.\n"
        "\n"
        "viewer options:\n"
        "  --sim              the simulator, even when a unit is found\n"
        "  --usb              USB only: fail without a USB configuration\n"
        "  --autoset          run sdAutoset once the window is up (without --timebase,\n"
        "                     --trigger and the ranges, which it chooses); by default\n"
        "                     the viewer starts with the settings as given\n"
        "  --size WxH         window size (default 1280x800)\n"
        "  --setup FILE       start from the setup in FILE (JSON, docs/using.md), read\n"
        "                     before the other options; without it an interactive run\n"
        "                     restores the last setup, saved at its exit, from\n"
        "                     $XDG_CONFIG_HOME/scope/viewer-setup.json (else\n"
        "                     ~/.config/scope/viewer-setup.json)\n"
        "  --actions SCRIPT   run the actions, ';'-separated, as frames arrive:\n"
        "                     SETTING=VALUE, autoset, single, run-stop, unplug, plug,\n"
        "                     export-png=FILE, export-csv=FILE, export-pdf=FILE,\n"
        "                     export-npz=FILE, ref1=ch1|ch2|clear, ref2=...,\n"
        "                     shot=FILE (the window as PNG), wait=N (frames),\n"
        "                     print=SETTING, where (the widgets' places), await (a\n"
        "                     line on stdin), quit\n"
        "  --screenshot FILE  after the actions and --frames frames, save the window\n"
        "                     as PNG and quit\n"
        "  --frames N         frames to wait for (default %u); alone: quit after them\n"
        "  --fps              print the frame rate when quitting\n"
        "  --unpaced          frames as fast as the window paints them (default: at\n"
        "                     most 60 a second)\n"
        "An export that fails is named on stderr with the reason; the exit status is 1\n"
        "after a failed export or screenshot.\n"
        "\n"
        "settings (for --actions):\n",
        program, kDefaultScreenshotFrames);
    for (const SettingName &name : settingNames())
        std::printf("  %-14s %s\n", name.name, name.values);
    std::printf("\nsignal and setting options:\n");
    // Taken by value, so that the help can be replaced below without changing the demo's own list.
    for (demo::OptionHelp option : demo::optionHelp()) {
        // Three cases: no entry prints the demo's text, an entry with null help skips the option,
        // and any other entry puts its help in place of the demo's.
        if (const OptionWording *own = wording(option.name)) {
            if (!own->help) continue;
            option.help = own->help;
        }
        demo::printOption(option);
    }
}

}  // namespace viewer
