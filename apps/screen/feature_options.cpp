/*
 * Turns the text after each of these command-line options into a change of Options, and prints
 * their help. One constant table ties an option's name to its help and to a small function that
 * parses the value, checks its range and stores it. These functions share one contract: an empty
 * string means the value was stored, while any other result is the message for the user, and the
 * options are then left as they were. A caller looks the row up with findFeatureOption, then calls
 * its `apply`. Options act in the order they are applied, which matters most for --setup, since it
 * replaces the whole set.
 */
#include "apps/screen/feature_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "apps/screen/probe.h"
#include "apps/screen/setup.h"

namespace demo {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The whole text must be the number. from_chars stops at the first character it can't use, so
// comparing `end` with the end of the text is what refuses "16x"; it also takes no leading space
// or plus sign, and reports a number too large for 32 bits as an error.
std::optional<uint32_t> parseWhole(std::string_view text, uint32_t low, uint32_t high) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// from_chars also reads "nan" and "inf" as numbers. A NaN would pass both range comparisons, as
// each is false for it, so isfinite has to refuse it.
std::optional<double> parseReal(std::string_view text, double low, double high) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

std::string numberRange(double low, double high) {
    char text[64];
    std::snprintf(text, sizeof text, "a number from %g to %g", low, high);
    return text;
}

// Off needs no word of its own here: it is the count 1, the low end of the accepted range.
std::string average(Options &o, std::string_view option, std::string_view value) {
    const auto count = parseWhole(value, kAverageOff, kMostAveraged);
    if (!count)
        return std::string(option) + ": " + quoted(value) + " is not a capture count from " +
               std::to_string(kAverageOff) + " (off) to " + std::to_string(kMostAveraged);
    o.features.average = *count;
    return {};
}

// The two words change only the mode and leave the stored frame count alone; a number sets both
// mode and count. "1" is refused, because a decay takes at least 2 frames.
std::string persistence(Options &o, std::string_view option, std::string_view value) {
    if (value == "inf") {
        o.features.persistence.mode = PersistenceMode::Infinite;
        return {};
    }
    if (value == "off") {
        o.features.persistence.mode = PersistenceMode::Off;
        return {};
    }
    const auto frames = parseWhole(value, kFewestDecayFrames, kMostDecayFrames);
    if (!frames)
        return std::string(option) + ": " + quoted(value) +
               " is not off, inf or a frame count from " + std::to_string(kFewestDecayFrames) +
               " to " + std::to_string(kMostDecayFrames);
    o.features.persistence = {PersistenceMode::Decay, *frames};
    return {};
}

struct MathWord {
    const char *word;
    MathOperation operation;
};
constexpr MathWord kMathWords[] = {{"off", MathOperation::Off},
                                   {"add", MathOperation::Add},
                                   {"sub", MathOperation::Subtract},
                                   {"mul", MathOperation::Multiply}};

// Words match exactly, case included. Only the operation changes, so --math-scale and
// --math-offset may come before or after --math.
std::string math(Options &o, std::string_view option, std::string_view value) {
    for (const MathWord &w : kMathWords) {
        if (value == w.word) {
            o.features.math.operation = w.operation;
            return {};
        }
    }
    return std::string(option) + ": " + quoted(value) + " is not one of off, add, sub, mul";
}

// The lower limit is above zero, which matters because mathSample divides by this value.
std::string mathScale(Options &o, std::string_view option, std::string_view value) {
    const auto scale = parseReal(value, kSmallestMathScale, kLargestMathScale);
    if (!scale)
        return std::string(option) + ": " + quoted(value) + " is not " +
               numberRange(kSmallestMathScale, kLargestMathScale);
    o.features.math.perDivision = *scale;
    return {};
}

std::string mathOffset(Options &o, std::string_view option, std::string_view value) {
    const auto offset = parseReal(value, -kLargestMathOffset, kLargestMathOffset);
    if (!offset)
        return std::string(option) + ": " + quoted(value) + " is not " +
               numberRange(-kLargestMathOffset, kLargestMathOffset);
    o.features.math.offset = *offset;
    return {};
}

// The channel is a template argument because `apply` is a plain function pointer with no room for
// an index; each channel thus gets its own function for the table.
template <uint32_t Channel>
std::string probe(Options &o, std::string_view option, std::string_view value) {
    // The range check alone would let 50 through, so validProbe decides as well. The range's upper
    // end is the last entry of kProbeFactors, which therefore has to stay the largest.
    const auto factor = parseWhole(value, 1, kProbeFactors.back());
    if (!factor || !validProbe(*factor))
        return std::string(option) + ": " + quoted(value) + " is not one of 1, 10, 100";
    o.features.probe[Channel] = *factor;
    return {};
}

// The setup takes the ranges, timebase and trigger: autoset would replace them.
std::string setup(Options &o, std::string_view option, std::string_view value) {
    // The file is read into a local Setup that starts from the current options, so a failed load
    // returns its message with `o` untouched.
    Setup loaded = setupOf(o);
    if (std::string error = loadSetup(std::string(value), loaded); !error.empty())
        return std::string(option) + ": " + error;
    // This assigns every option at once, so autoset has to be cleared after it; cleared before, it
    // would be overwritten by the loaded value.
    o = loaded.scope;
    o.autoset = false;
    return {};
}

// The member pointer picks the string to set, so one function serves every option that stores a
// path. The text is kept as given, and only an empty one is refused.
template <std::string Options::*Field>
std::string path(Options &o, std::string_view option, std::string_view value) {
    if (value.empty()) return std::string(option) + ": the path is empty";
    o.*Field = value;
    return {};
}

// Rows print in this order. A new option needs a row here and a function with the signature of
// `apply`; a newline in the help starts a new indented line.
constexpr FeatureOption kFeatureOptions[] = {
    {"--probe1", "1|10|100",
     "CH1's probe attenuation: labels, figures and files in volts at\n"
     "the probe tip (default 1)",
     probe<0>},
    {"--probe2", "1|10|100", "CH2's probe attenuation (default 1)", probe<1>},
    {"--average", "N",
     "average of N captures, 1 (off, the default) to 256: the plain mean of\nthe first N, then "
     "each new one weighs 1/N",
     average},
    {"--persistence", "off|inf|N",
     "persistence on scope.png: every capture kept (inf), or fading over N\n"
     "frames, 2 to 1000 (default off); the demo takes as many captures\n"
     "as the average and the persistence need, at least 16 for inf",
     persistence},
    {"--math", "off|add|sub|mul", "math trace CH1+CH2, CH1-CH2 or CH1xCH2 (default off)", math},
    {"--math-scale", "V", "the math trace's volts (V\u00b2 for mul) per division (default 1)",
     mathScale},
    {"--math-offset", "V", "the math trace's value at the centre line (default 0)", mathOffset},
    {"--setup", "FILE",
     "start from the setup in FILE (JSON, see docs/using.md); options after\nit change it; "
     "implies --no-autoset",
     setup},
    {"--save-setup", "FILE", "write the setup the capture used to FILE (relative to --out)",
     path<&Options::saveSetupPath>},
    {"--npz", "PATH", "also write the record as numpy .npz (relative to --out)",
     path<&Options::npzPath>},
};

}  // namespace

// The name must match in full, dashes included. The row lives in a constant table, so the pointer
// stays valid for the whole run and must not be freed.
const FeatureOption *findFeatureOption(std::string_view name) {
    for (const FeatureOption &row : kFeatureOptions) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

void printFeatureOptions() {
    for (const FeatureOption &row : kFeatureOptions) {
        std::printf("  %s %s\n", row.name, row.value ? row.value : "");
        std::string_view help = row.help;
        // Prints the help line by line. For "ab\ncd" the pieces are 0 to 2 and 3 to 5, then
        // `start` becomes 6, past the size of 5, and the loop ends. Without a further newline,
        // find returns npos and min turns that into the end of the text.
        for (std::size_t start = 0; start <= help.size();) {
            const std::size_t end = std::min(help.find('\n', start), help.size());
            // A piece has no terminating null of its own, so the precision limits what is printed;
            // printf requires it to be an int.
            std::printf("      %.*s\n", static_cast<int>(end - start), help.data() + start);
            start = end + 1;
        }
    }
}

}  // namespace demo
