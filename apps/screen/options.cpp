/*
 * Turns the command line into an Options and prints the help from the same table. Each row of
 * kOptions pairs an option's name and help text with a function that checks the value and stores
 * it; most of these are templates instantiated with a pointer to the field. parseOptions walks the
 * arguments in order, tries the feature options first and then this table, and stops at the first
 * error. Errors travel as text throughout, and an empty string means success. Fields without an
 * option keep what the caller put there, so the defaults have to be set before parsing.
 */
#include "apps/screen/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "apps/screen/feature_options.h"

namespace demo {
namespace {

// The limits are the last values allowed, not counts, because parseWhole includes its upper bound.
constexpr uint32_t kLastVoltIndex = SCOPE_VOLT_INDEX_COUNT - 1;
constexpr uint32_t kLastPosition = SCOPE_SAMPLE_MAX;
constexpr uint32_t kLastUnit = SCOPE_UNIT_COUNT - 1;

// --------------------------------------------------------------- values

std::optional<double> parseReal(std::string_view text) {
    double value = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere, and it takes
    // neither leading spaces nor a plus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, so "5V" is refused. from_chars also reads "inf" and
    // "nan", which the isfinite test keeps out.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> parseWhole(std::string_view text, uint32_t last) {
    uint32_t value = 0;
    // Parsing into an unsigned type refuses a minus sign, and a number too large for 32 bits comes
    // back as an error instead of wrapping round.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > last) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseWithin(std::string_view text, double low, double high) {
    const auto value = parseReal(text);
    // Both bounds are allowed values.
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string range(double low, double high, const char *unit) {
    char text[64];
    // The text completes "... is not" in the callers' messages; %g keeps large limits short, 1e9
    // as 1e+09.
    std::snprintf(text, sizeof text, "a number from %g to %g %s", low, high, unit);
    return text;
}

// --------------------------------------------------------------- signals

struct WaveformName {
    const char *name;
    uint32_t waveform;
};

// Read in both directions: parseSignal goes from name to number, waveformName from number to name.
constexpr WaveformName kWaveforms[] = {
    {"sine", SCOPESIM_SINE},         {"square", SCOPESIM_SQUARE}, {"triangle", SCOPESIM_TRIANGLE},
    {"sawtooth", SCOPESIM_SAWTOOTH}, {"dc", SCOPESIM_DC},         {"noise", SCOPESIM_NOISE},
};

// The numeric fields after the waveform, with the simulator's limits.
struct SignalField {
    const char *name;
    // The member pointer lets one loop in parseSignal check and store all three numbers.
    double ScopeSimSignal::*field;
    double low;
    double high;
    const char *unit;
};

// The order is the order on the command line: parseSignal takes row i - 1 for field i, so moving a
// row changes the syntax.
constexpr SignalField kSignalFields[] = {
    {"frequency", &ScopeSimSignal::frequency, 0, SCOPESIM_MAX_FREQUENCY, "Hz"},
    {"amplitude", &ScopeSimSignal::amplitude, -SCOPESIM_MAX_VOLTS, SCOPESIM_MAX_VOLTS, "V"},
    {"offset", &ScopeSimSignal::offset, -SCOPESIM_MAX_VOLTS, SCOPESIM_MAX_VOLTS, "V"},
};

// Gives one field more than there are commas, and empty ones are kept: "sine,,2" becomes "sine",
// "" and "2". Even empty text yields one field, so parseSignal can read fields[0] without a test.
// The views point into the caller's text.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // Without another comma the count is huge, and substr cuts it to the rest of the text.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

std::string waveformList() {
    std::string list;
    for (const WaveformName &w : kWaveforms)
        list += (list.empty() ? "" : ", ") + std::string(w.name);
    return list;
}

// "WAVE[,FREQ[,AMPLITUDE[,OFFSET]]]", keeping what is not given.
std::string parseSignal(std::string_view option, std::string_view text, ScopeSimSignal &signal) {
    const std::string name(option);
    const auto fields = splitFields(text);
    // The waveform and one field for each row of kSignalFields, so at most four.
    if (fields.size() > 1 + std::size(kSignalFields)) {
        return name + ": " + quoted(text) + " has more than WAVE,FREQ,AMPL,OFFSET";
    }
    bool known = false;
    for (const WaveformName &w : kWaveforms) {
        if (fields[0] == w.name) {
            signal.waveform = w.waveform;
            known = true;
        }
    }
    if (!known)
        return name + ": unknown waveform " + quoted(fields[0]) + " (" + waveformList() + ")";
    // Only the fields given are written: "square,2000" sets waveform and frequency and leaves
    // amplitude and offset. A field can be left out only at the end, since the empty one in
    // "sine,,2" is no number and is refused.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const SignalField &f = kSignalFields[i - 1];
        const auto number = parseWithin(fields[i], f.low, f.high);
        if (!number) {
            return name + ": " + f.name + " " + quoted(fields[i]) + " is not " +
                   range(f.low, f.high, f.unit);
        }
        // Stored as it goes, so an error in a later field leaves the earlier ones changed;
        // "sine,50,x" fails with the frequency already at 50.
        signal.*f.field = *number;
    }
    return {};
}

// --------------------------------------------------------------- appliers

using Apply = std::string (*)(Options &, std::string_view option, std::string_view value);

template <class T>
void store(T &field, uint32_t value) {
    // The cast narrows without a check; whole() has compared the number with Last before.
    field = static_cast<T>(value);
}
template <class T>
void store(std::optional<T> &field, uint32_t value) {
    // The more specialised overload, chosen for optional fields. Storing makes the field set, so a
    // given 0 stays distinct from an option that was not given.
    field = static_cast<T>(value);
}

// Last must fit the type of the field, because store() casts to it. The limit also appears in the
// message, so check and text cannot drift apart.
template <auto Field, uint32_t Last>
std::string whole(Options &o, std::string_view option, std::string_view value) {
    const auto number = parseWhole(value, Last);
    if (!number) {
        return std::string(option) + ": " + quoted(value) + " is not a whole number from 0 to " +
               std::to_string(Last);
    }
    store(o.*Field, *number);
    return {};
}

template <auto Field, bool Value = true>
std::string flag(Options &o, std::string_view, std::string_view) {
    // A flag takes no value and cannot fail. With Value false it serves --no-autoset, which writes
    // the same field as --autoset, so the later of the two wins.
    o.*Field = Value;
    return {};
}

// The number is stored in the field as it stands; the words appear in the error message in the
// order of the rows.
struct Choice {
    const char *word;
    uint16_t value;
};
constexpr Choice kChannelChoices[] = {{"both", 2}, {"ch1", 0}, {"ch2", 1}};
// The numbers are not the rows' places: "ext" is 3, and 2 does not occur.
constexpr Choice kTriggerChoices[] = {{"ch1", 0}, {"ch2", 1}, {"ext", 3}};
constexpr Choice kSlopeChoices[] = {{"rising", 0}, {"falling", 1}};
constexpr Choice kInterpolationChoices[] = {
    {"step", kStepInterpolation}, {"linear", kLinearInterpolation}, {"sinc", kSincInterpolation}};
constexpr Choice kWindowChoices[] = {
    {"rectangular", kRectangularWindow}, {"hann", kHannWindow},
    {"hamming", kHammingWindow},         {"blackman", kBlackmanWindow},
    {"triangular", kTriangularWindow},   {"flattop", kFlatTopWindow}};

// The comparison is exact, capitals included. The list of words is gathered during the search and
// used only when none matches: "--slope: 'up' is not one of rising, falling".
template <auto Field, const auto &Choices>
std::string choice(Options &o, std::string_view option, std::string_view value) {
    std::string words;
    for (const Choice &c : Choices) {
        if (value == c.word) {
            o.*Field = c.value;
            return {};
        }
        words += (words.empty() ? "" : ", ") + std::string(c.word);
    }
    return std::string(option) + ": " + quoted(value) + " is not one of " + words;
}

template <auto Field>
std::string signal(Options &o, std::string_view option, std::string_view value) {
    return parseSignal(option, value, o.*Field);
}

// One figure for both channels. parseSignal does not touch the noise field, so --noise may stand
// before or after --ch1 and --ch2.
std::string noise(Options &o, std::string_view option, std::string_view value) {
    const auto rms = parseWithin(value, 0, SCOPESIM_MAX_VOLTS);
    if (!rms)
        return std::string(option) + ": " + quoted(value) + " is not " +
               range(0, SCOPESIM_MAX_VOLTS, "V rms");
    o.ch1.noise = o.ch2.noise = *rms;
    return {};
}

std::string csv(Options &o, std::string_view option, std::string_view value) {
    // An argument can be empty when the shell passes "", and is refused here. Whether the path can
    // be written is not tested at this point.
    if (value.empty()) return std::string(option) + ": the path is empty";
    o.csvPath = value;
    return {};
}

std::string outDir(Options &o, std::string_view option, std::string_view value) {
    if (value.empty()) return std::string(option) + ": the path is empty";
    o.outDir = value;
    return {};
}

// "WIDTHxHEIGHT" in pixels, each within the picture limits.
std::string pictureSize(Options &o, std::string_view option, std::string_view value) {
    // Splits at the first 'x', so "800x600x2" fails on its second part, "600x2".
    const std::size_t x = value.find('x');
    const auto width = parseWhole(value.substr(0, x), kLargestPicture.width);
    // The test for npos is needed: npos + 1 wraps to 0, and "800" alone would then be read as 800
    // by 800.
    const auto height = x == std::string_view::npos
                            ? std::nullopt
                            : parseWhole(value.substr(x + 1), kLargestPicture.height);
    // parseWhole has applied the upper limits already, so only the lower ones remain.
    if (!width || !height || *width < kSmallestPicture.width || *height < kSmallestPicture.height) {
        char limits[96];
        std::snprintf(limits, sizeof limits, "WIDTHxHEIGHT in pixels from %ux%u to %ux%u",
                      kSmallestPicture.width, kSmallestPicture.height, kLargestPicture.width,
                      kLargestPicture.height);
        return std::string(option) + ": " + quoted(value) + " is not " + limits;
    }
    o.pictureSize = {*width, *height};
    return {};
}

struct OptionRow {
    const char *name;
    // Being null or not also decides whether parseOptions takes the next argument as the value.
    const char *value;  // placeholder of the value; null for a flag
    const char *help;
    Apply apply;
    bool autosetChooses = false;  // refused while autoset is on
};

// The help lists the options in this order, and a newline in a help text starts a new indented
// line there. Limits and defaults in the texts are written by hand, so they have to follow any
// change to the appliers or to the defaults.
constexpr OptionRow kOptions[] = {
    {"--ch1", "WAVE[,FREQ[,AMPL[,OFFSET]]]", "CH1 signal (default sine,1000,1)",
     signal<&Options::ch1>},
    {"--ch2", "WAVE[,FREQ[,AMPL[,OFFSET]]]",
     "CH2 signal (default square,5000,0.5). WAVE: sine square triangle\n"
     "sawtooth dc noise; FREQ 0 to 1e9 Hz; AMPL (V peak) and OFFSET (V)\n"
     "-1000 to 1000; fields left out keep their value",
     signal<&Options::ch2>},
    {"--noise", "V", "Gaussian noise on both channels, 0 to 1000 V rms (default 0)", noise},
    {"--ch1-range", "N",
     "CH1 volts/div index 0 to 8: 10m 20m 50m 0.1 0.2 0.5 1 2 5 V\n(default 5: 0.5 V/div; needs "
     "--no-autoset)",
     whole<&Options::ch1Volt, kLastVoltIndex>, true},
    {"--ch2-range", "N", "CH2 volts/div index 0 to 8 (default 5; needs --no-autoset)",
     whole<&Options::ch2Volt, kLastVoltIndex>, true},
    {"--ch1-ac", nullptr, "AC coupling on CH1 (default DC)", flag<&Options::ch1Ac>},
    {"--ch2-ac", nullptr, "AC coupling on CH2 (default DC)", flag<&Options::ch2Ac>},
    {"--ch1-pos", "P", "CH1 position 0 to 255 from the top (default 80)",
     whole<&Options::ch1Position, kLastPosition>},
    {"--ch2-pos", "P", "CH2 position 0 to 255 (default 176)",
     whole<&Options::ch2Position, kLastPosition>},
    {"--channels", "both|ch1|ch2", "channels digitised and reported (default both)",
     choice<&Options::channelMode, kChannelChoices>},
    {"--timebase", "N",
     "timebase index 0 to 37, 0 the fastest (default 16: 1 MS/s, 1 ms/div);\n"
     "25 to 37 are the slow timebases, which read 256 samples; needs --no-autoset",
     whole<&Options::timebase, SCOPE_TIMEBASE_COUNT - 1>, true},
    {"--trigger", "ch1|ch2|ext",
     "trigger source (default ch1); ext carries CH1's signal; needs --no-autoset",
     choice<&Options::triggerSource, kTriggerChoices>, true},
    {"--slope", "rising|falling", "trigger slope (default rising)",
     choice<&Options::slope, kSlopeChoices>},
    {"--position", "PCT", "trigger position 0 to 100 % into the record (default 50)",
     whole<&Options::triggerPosition, SCOPE_LAST_TRIGGER_POSITION>},
    {"--level", "P", "trigger level position 0 to 255 (default: the source's 0 V line)",
     whole<&Options::triggerLevel, kLastPosition>},
    {"--long", nullptr, "long record, 32768 samples instead of 10240", flag<&Options::longRecord>},
    {"--full-speed", nullptr, "64-byte transfers instead of 512", flag<&Options::fullSpeed>},
    {"--unit", "N", "unit 0 to 3 (default: the first found; the simulator plugs in 0)",
     whole<&Options::unit, kLastUnit>},
    {"--autoset", nullptr,
     "start with sdAutoset, which chooses both ranges, the timebase and the\n"
     "trigger source (the default)",
     flag<&Options::autoset>},
    {"--no-autoset", nullptr, "keep the ranges, timebase and trigger source of the options",
     flag<&Options::autoset, false>},
    {"--fft-window", "NAME",
     "window of CH1's spectrum in fft.png: rectangular, hann, hamming,\nblackman, triangular, "
     "flattop (default hann)",
     choice<&Options::fftWindow, kWindowChoices>},
    {"--interp", "step|linear|sinc",
     "how timebases 0 to 9 stretch the record for the screen picture (default\n"
     "sinc); the SDK honours it on timebases 0 to 3, 4 to 9 are always linear",
     choice<&Options::interpolation, kInterpolationChoices>},
    {"--png-size", "WxH",
     "size of scope.png and xy.png in pixels, 320x240 to 8000x8000\n(default 800x600)",
     pictureSize},
    {"--out", "DIR",
     "existing folder for the pictures and a relative --csv path (default the\ncurrent folder)",
     outDir},
    {"--csv", "PATH", "CSV file to write (default scope_demo.csv in the --out folder)", csv},
    {"--log", nullptr, "print the simulator's decoded traffic log at the end",
     flag<&Options::printLog>},
    {"--help", nullptr, "this text (also -h)", flag<&Options::help>},
};

// Compares whole names, so neither an abbreviation nor "--csv=PATH" is found. Null means the
// option is unknown.
const OptionRow *findOption(std::string_view name) {
    if (name == "-h") name = "--help";
    for (const OptionRow &row : kOptions) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

}  // namespace

// The inverse of --fft-window's lookup; a number that is not in the table gets the name
// "rectangular".
const char *windowName(uint16_t window) {
    for (const Choice &c : kWindowChoices) {
        if (c.value == window) return c.word;
    }
    return "rectangular";
}

// A number outside the table gets the neutral word "signal" instead of null, so callers can print
// the result directly.
const char *waveformName(uint32_t waveform) {
    for (const WaveformName &w : kWaveforms) {
        if (w.waveform == waveform) return w.name;
    }
    return "signal";
}

Options defaultOptions() {
    Options options;
    // The help texts of --ch1 and --ch2 quote these values, "sine,1000,1" and "square,5000,0.5",
    // so the two have to change together.
    scopesimSignalInit(&options.ch1, SCOPESIM_SINE, 1000.0, 1.0);
    scopesimSignalInit(&options.ch2, SCOPESIM_SQUARE, 5000.0, 0.5);
    options.ch2.seed = 1;
    return options;
}

void printOption(const OptionHelp &row) {
    const std::string head =
        std::string(row.name) + (row.value ? " " : "") + (row.value ? row.value : "");
    std::printf("  %s\n", head.c_str());
    std::string_view help = row.help;
    // For "ab\ncd" the pieces are 0 to 2 and 3 to 5, and start = 6 ends the loop. Because start
    // may equal the size, an empty help text still prints one blank line.
    for (std::size_t start = 0; start <= help.size();) {
        const std::size_t end = std::min(help.find('\n', start), help.size());
        // The precision limits the output to this piece, which has no null of its own at the
        // newline.
        std::printf("      %.*s\n", static_cast<int>(end - start), help.data() + start);
        start = end + 1;
    }
}

std::vector<OptionHelp> optionHelp() {
    std::vector<OptionHelp> help;
    // Copies everything but the applier, so callers get the texts and the autoset mark without the
    // private row type.
    for (const OptionRow &row : kOptions)
        help.push_back({row.name, row.value, row.help, row.autosetChooses});
    return help;
}

void printOptionList() {
    for (const OptionHelp &option : optionHelp()) printOption(option);
    printFeatureOptions();
}

std::string parseOptions(int argc, const char *const *argv, Options &o) {
    // Leaves out argv[0]; with no arguments the span is empty and the options stay as they came.
    const std::span<const char *const> args(argv + 1,
                                            argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    // Keeps the name of the first option that autoset would overrule. The conflict is judged after
    // the loop because --no-autoset may come later: "--timebase 5 --no-autoset" is accepted.
    const char *chosenByAutoset = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        // Searched before kOptions, so a name in both would go to the feature. These options
        // always take a value.
        if (const FeatureOption *feature = findFeatureOption(option)) {
            if (i + 1 >= args.size())
                return std::string(option) + " needs a value (" + feature->value + ")";
            if (std::string error = feature->apply(o, option, args[++i]); !error.empty())
                return error;
            continue;
        }
        const OptionRow *row = findOption(option);
        if (!row) return "unknown option " + quoted(option);
        std::string_view value;
        if (row->value) {
            if (i + 1 >= args.size())
                return std::string(option) + " needs a value (" + row->value + ")";
            // The next argument is taken whatever it looks like: "--csv --log" names a file
            // "--log" and does not switch the log on.
            value = args[++i];
        }
        // Returns at once, with the changes of the earlier options still in o.
        if (std::string error = row->apply(o, option, value); !error.empty()) return error;
        if (row->autosetChooses && !chosenByAutoset) chosenByAutoset = row->name;
    }
    // Autoset would replace the value: refused rather than ignored.
    if (o.autoset && chosenByAutoset) {
        return std::string(chosenByAutoset) +
               ": autoset chooses the ranges, the timebase and the trigger source; add "
               "--no-autoset to set them yourself";
    }
    // --help only sets its flag and does not end the loop, so a wrong option after it is still
    // reported.
    return {};
}

}  // namespace demo
