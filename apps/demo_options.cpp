/*
 * Turns the demo's command line into an Options value. The caller starts from defaultOptions and
 * passes the result to parseOptions, which overwrites only what the arguments name, so anything
 * not given keeps its default. Values go through small parsers that accept a text only when all of
 * it is understood. Errors come back as text, and the first one ends the parse with the earlier
 * arguments already applied.
 */
#include "demo_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace demo {
namespace {

struct WaveformName {
    const char *name;
    uint32_t waveform;
};

// The names parseSignal accepts, compared exactly and in lower case. A new waveform needs a row
// here and a mention in printUsage.
constexpr WaveformName kWaveforms[] = {
    {"sine", SCOPESIM_SINE},         {"square", SCOPESIM_SQUARE}, {"triangle", SCOPESIM_TRIANGLE},
    {"sawtooth", SCOPESIM_SAWTOOTH}, {"dc", SCOPESIM_DC},         {"noise", SCOPESIM_NOISE},
};

// strtod stops at the first character it cannot use, so the whole text was a number only if it
// stopped at the terminator: "1.5V" stops at the V and fails. Empty text also ends at the
// terminator and needs its own test. The value is overwritten even on failure.
bool parseNumber(const std::string &text, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// Accepts whole numbers from 0 to limit, inclusive. It parses a double first, so "1e2" is 100,
// while 2.5 truncates to 2, no longer matches and is refused. The range tests precede the
// conversion because converting a negative or too large double to uint32_t is undefined. On
// failure the value is left alone.
bool parseUnsigned(const std::string &text, uint32_t limit, uint32_t &value) {
    double number = 0;
    if (!parseNumber(text, number) || number < 0 || number > limit || number != static_cast<uint32_t>(number)) {
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

// "WAVE[,FREQ[,AMPLITUDE[,OFFSET]]]", keeping what is not given.
bool parseSignal(const std::string &text, ScopeSimSignal &signal) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // An empty field in the middle, as in "sine,,2", becomes an empty part and fails as a number
    // below. A trailing comma adds no part, so "sine," equals "sine".
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    // At most four parts also keeps the index into the three fields below within bounds.
    if (parts.empty() || parts.size() > 4) return false;
    bool known = false;
    for (const WaveformName &w : kWaveforms) {
        if (parts[0] == w.name) {
            signal.waveform = w.waveform;
            known = true;
        }
    }
    // Part i belongs to field i - 1, since part 0 is the waveform: "square,5000,0.5" sets the
    // frequency to 5000 and the amplitude to 0.5 and leaves the offset alone. A bad number returns
    // at once, with the fields before it already changed.
    double *fields[] = {&signal.frequency, &signal.amplitude, &signal.offset};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (!parseNumber(parts[i], *fields[i - 1])) return false;
    }
    return known;
}

}  // namespace

// The other members get their defaults from the declaration of Options; the two signals start
// zeroed there and are given their waveforms here.
Options defaultOptions() {
    Options options;
    scopesimSignalInit(&options.ch1, SCOPESIM_SINE, 1000.0, 1.0);
    scopesimSignalInit(&options.ch2, SCOPESIM_SQUARE, 5000.0, 0.5);
    options.ch2.seed = 1;
    return options;
}

// The defaults and ranges are written out by hand, so a change to Options, defaultOptions or the
// limits in parseOptions has to be repeated here. The text is a printf format, hence the doubled
// percent sign.
void printUsage(const char *program) {
    std::printf(
        "usage: %s [options]\n"
        "Runs one capture on the simulated instrument through scopelink, prints a\n"
        "summary and writes both channels to a CSV file.\n\n"
        "  --ch1 WAVE[,FREQ[,AMPL[,OFFSET]]]  CH1 signal (default sine,1000,1)\n"
        "  --ch2 WAVE[,FREQ[,AMPL[,OFFSET]]]  CH2 signal (default square,5000,0.5)\n"
        "                       WAVE: sine square triangle sawtooth dc noise;\n"
        "                       FREQ in Hz, AMPL in V peak, OFFSET in V\n"
        "  --noise V            Gaussian noise on both channels, V rms (default 0)\n"
        "  --ch1-range N        CH1 volts/div index 0-8: 10m 20m 50m 0.1 0.2 0.5 1 2 5\n"
        "  --ch2-range N        CH2 volts/div index (both default 5, 0.5 V/div)\n"
        "  --ch1-ac, --ch2-ac   AC coupling (default DC)\n"
        "  --ch1-pos P          CH1 position 0-255 from the top (default 80)\n"
        "  --ch2-pos P          CH2 position (default 176)\n"
        "  --channels both|ch1|ch2  channels digitised (default both)\n"
        "  --timebase N         timebase index 0-37 (default 16: 1 MS/s, 1 ms/div)\n"
        "  --trigger ch1|ch2|ext    trigger source (default ch1)\n"
        "  --slope rising|falling   trigger slope (default rising)\n"
        "  --position PCT       trigger position 0-100 %% (default 50)\n"
        "  --level P            trigger level position 0-255 (default: the source's 0 V)\n"
        "  --long               long record (32768 samples instead of 10240)\n"
        "  --full-speed         64-byte transfers instead of 512\n"
        "  --unit N             unit 0-3 (default: the first one found)\n"
        "  --csv PATH           CSV file to write (default scope_demo.csv)\n"
        "  --log                print the simulator's decoded traffic log\n"
        "  --help               this text\n",
        program);
}

// Arguments are applied from left to right, so a repeated option ends with its last value. --help
// does not stop the loop, and a bad argument after it still returns an error.
std::string parseOptions(int argc, char **argv, Options &o, bool &help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the argument after the option. It moves the loop's own index, so the value is not
        // read as an option on the next round; when the option comes last it returns false and the
        // index stays.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        uint32_t n = 0;
        double x = 0;
        const auto bad = [&] { return "bad or missing value for " + option; };
        if (option == "--help" || option == "-h") {
            help = true;
        } else if (option == "--ch1" || option == "--ch2") {
            if (!value(v) || !parseSignal(v, option == "--ch1" ? o.ch1 : o.ch2)) return bad();
        } else if (option == "--noise") {
            if (!value(v) || !parseNumber(v, x) || x < 0) return bad();
            // Applies to both channels at once. parseSignal never touches the noise, so --noise
            // works before or after --ch1 and --ch2.
            o.ch1.noise = o.ch2.noise = x;
        } else if (option == "--ch1-range" || option == "--ch2-range") {
            // 8 is the last index of the nine volts-per-division steps.
            if (!value(v) || !parseUnsigned(v, 8, n)) return bad();
            (option == "--ch1-range" ? o.ch1Volt : o.ch2Volt) = n;
        } else if (option == "--ch1-ac") {
            o.ch1Ac = true;
        } else if (option == "--ch2-ac") {
            o.ch2Ac = true;
        } else if (option == "--ch1-pos" || option == "--ch2-pos") {
            if (!value(v) || !parseUnsigned(v, 255, n)) return bad();
            (option == "--ch1-pos" ? o.ch1Position : o.ch2Position) = static_cast<uint16_t>(n);
        } else if (option == "--channels") {
            if (!value(v) || (v != "both" && v != "ch1" && v != "ch2")) return bad();
            // The codes are 0 for CH1 alone, 1 for CH2 alone and 2 for both; sampleRate tests for
            // 2 to choose the rate.
            o.channelMode = v == "both" ? 2 : v == "ch1" ? 0 : 1;
        } else if (option == "--timebase") {
            if (!value(v) || !parseUnsigned(v, 37, n)) return bad();
            o.timebase = static_cast<uint16_t>(n);
        } else if (option == "--trigger") {
            if (!value(v) || (v != "ch1" && v != "ch2" && v != "ext")) return bad();
            // The external input is code 3, not 2.
            o.triggerSource = v == "ch1" ? 0 : v == "ch2" ? 1 : 3;
        } else if (option == "--slope") {
            if (!value(v) || (v != "rising" && v != "falling")) return bad();
            o.slope = v == "falling" ? 1 : 0;
        } else if (option == "--position") {
            if (!value(v) || !parseUnsigned(v, 100, n)) return bad();
            o.triggerPosition = static_cast<uint16_t>(n);
        } else if (option == "--level") {
            if (!value(v) || !parseUnsigned(v, 255, n)) return bad();
            // Left unset without this option, so that the users of the options can tell a given
            // level from the default one.
            o.triggerLevel = static_cast<uint16_t>(n);
        } else if (option == "--long") {
            o.longRecord = true;
        } else if (option == "--full-speed") {
            o.fullSpeed = true;
        } else if (option == "--unit") {
            if (!value(v) || !parseUnsigned(v, 3, n)) return bad();
            o.unit = n;
        } else if (option == "--csv") {
            if (!value(v) || v.empty()) return bad();
            o.csvPath = v;
        } else if (option == "--log") {
            o.printLog = true;
        } else {
            return "unknown option " + option;
        }
    }
    // The empty text tells the caller that all arguments were understood.
    return {};
}

}  // namespace demo
