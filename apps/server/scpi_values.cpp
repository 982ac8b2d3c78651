/*
 * Turns one parsed parameter into a number, boolean, keyword value or channel, and a double into
 * response text. toNumber tries the keywords, then reads the digits, then leaves what follows them
 * to suffixScale; toBoolean is toChoice over a fixed table. A failure comes back as a Parsed
 * without a value, carrying the error and a text that quotes the input or lists what was expected.
 * The functions share constant tables only, so they can be called in any order.
 */
#include "apps/server/scpi_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace scpi {
namespace {

// Prefixes are compared whole, so the order of the rows does not matter: "MA" is never taken for
// "M" with something left over. The empty prefix scales by 1, which is how a bare unit such as "V"
// passes.
struct Multiplier {
    std::string_view prefix;
    double scale;
};
// SCPI's multipliers; "M" is milli and "MA" mega, case aside.
constexpr Multiplier kMultipliers[] = {
    {"", 1},     {"EX", 1e18}, {"PE", 1e15}, {"T", 1e12},  {"G", 1e9},   {"MA", 1e6},  {"K", 1e3},
    {"M", 1e-3}, {"U", 1e-6},  {"N", 1e-9},  {"P", 1e-12}, {"F", 1e-15}, {"A", 1e-18},
};

struct UnitName {
    Unit unit;
    std::string_view name;
};
constexpr UnitName kUnits[] = {
    {Unit::Volt, "V"}, {Unit::Second, "S"}, {Unit::Percent, "PCT"}, {Unit::Hertz, "HZ"}};

std::string upper(std::string_view text) {
    std::string result;
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (const char c : text)
        result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

template <class T>
Parsed<T> failed(Error error, std::string detail) {
    Parsed<T> parsed;
    parsed.error = {error, std::move(detail)};
    return parsed;
}

// The error member keeps its default, Error::Command, on success too, so a caller must test the
// value and not the error.
template <class T>
Parsed<T> parsed(T value) {
    Parsed<T> result;
    result.value = value;
    return result;
}

std::string_view unitName(Unit unit) {
    for (const UnitName &u : kUnits) {
        if (u.unit == unit) return u.name;
    }
    // Unit::None has no row. Its empty name makes suffixScale strip nothing and toNumber word its
    // error as "takes no unit".
    return "";
}

// The scale of a suffix such as "MV" or "US" for `unit`; empty when it is
// not a multiplier followed by the unit (or by nothing).
std::optional<double> suffixScale(const std::string &suffix, Unit unit) {
    // Must come before the unit is stripped: "MHZ" would otherwise leave "M" and scale by 1e-3.
    if (unit == Unit::Hertz && suffix == "MHZ") return 1e6;  // SCPI's exception
    const std::string_view name = unitName(unit);
    std::string_view prefix = suffix;
    // The unit itself is optional: for Volt, "MV" is cut to "M" and gives 1e-3, and a plain "M"
    // gives the same. A foreign unit stays in the prefix and so matches no row.
    if (!name.empty() && prefix.size() >= name.size() &&
        prefix.substr(prefix.size() - name.size()) == name) {
        prefix.remove_suffix(name.size());
    }
    if (unit == Unit::Percent && prefix.empty()) return 1;
    for (const Multiplier &m : kMultipliers) {
        if (prefix == m.prefix) return m.scale;
    }
    return std::nullopt;
}

struct NumberKeyword {
    std::string_view pattern;
    Number::Kind kind;
};
constexpr NumberKeyword kNumberKeywords[] = {{"MINimum", Number::Kind::Minimum},
                                             {"MAXimum", Number::Kind::Maximum},
                                             {"DEFault", Number::Kind::Default}};

}  // namespace

Parsed<Number> toNumber(const Parameter &parameter, Unit unit, bool keywords) {
    if (parameter.kind != Parameter::Kind::Token)
        return failed<Number>(Error::DataType, "a number is expected");
    const std::string_view text = parameter.text;
    // Keywords are matched even where they are not allowed, so that MIN gets an illegal parameter
    // error there and not "is not a number".
    for (const NumberKeyword &k : kNumberKeywords) {
        if (namesNode(k.pattern, text)) {
            if (!keywords)
                return failed<Number>(Error::IllegalParameterValue,
                                      quoted(text) + " is not allowed here");
            return parsed(Number{k.kind, 0});
        }
    }
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;  // from_chars takes "-" only
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan", which the finite check refuses.
    if (error != std::errc{} || stop == begin || !std::isfinite(value)) {
        // A leading letter means a word stands where a number is due, a wrong data type; anything
        // else, an empty token included, is a syntax error.
        if (!text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) != 0))
            return failed<Number>(Error::DataType, quoted(text) + " is not a number");
        return failed<Number>(Error::Syntax, quoted(text) + " is not a number");
    }
    // Measured from the start of the text and not from begin, which has moved past a "+". For "+2
    // mV" the offset is 2 and the rest, after the blank, "mV".
    std::string_view rest = text.substr(static_cast<std::size_t>(stop - text.data()));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.empty()) {
        // The tables are in upper case. For "500 us" and Second, "US" is cut to "U", the scale is
        // 1e-6 and the value 0.0005.
        const auto scale = suffixScale(upper(rest), unit);
        if (!scale) {
            const std::string_view expected = unitName(unit);
            return failed<Number>(Error::InvalidSuffix,
                                  quoted(rest) + (expected.empty() ? std::string(" takes no unit")
                                                                   : " is not a multiple of " +
                                                                         std::string(expected)));
        }
        value *= *scale;
        // A finite number can overflow once scaled: "1e300EX" would be 1e318, beyond a double.
        if (!std::isfinite(value)) return failed<Number>(Error::DataOutOfRange, quoted(text));
    }
    return parsed(Number{Number::Kind::Value, value});
}

Parsed<bool> toBoolean(const Parameter &parameter) {
    static constexpr Keyword kBooleans[] = {{"ON", 1}, {"OFF", 0}, {"1", 1}, {"0", 0}};
    const Parsed<int> choice = toChoice(parameter, kBooleans);
    if (!choice) return failed<bool>(choice.error.error, choice.error.detail);
    return parsed(*choice.value != 0);
}

// The first matching keyword wins. The names are gathered during the search, so a failed one has
// the full list for its message, such as "ON|OFF|1|0"; a string or block parameter matches nothing
// and walks the list just for that.
Parsed<int> toChoice(const Parameter &parameter, std::span<const Keyword> choices) {
    std::string names;
    for (const Keyword &k : choices) {
        if (parameter.kind == Parameter::Kind::Token && namesNode(k.pattern, parameter.text))
            return parsed(k.value);
        names += (names.empty() ? "" : "|") + std::string(k.pattern);
    }
    if (parameter.kind != Parameter::Kind::Token)
        return failed<int>(Error::DataType, "one of " + names + " is expected");
    return failed<int>(Error::IllegalParameterValue,
                       quoted(parameter.text) + " is not one of " + names);
}

Parsed<uint32_t> toChannel(const Parameter &parameter, uint32_t channels) {
    const std::string range = "CHANnel1 to CHANnel" + std::to_string(channels);
    if (parameter.kind != Parameter::Kind::Token)
        return failed<uint32_t>(Error::DataType, range + " is expected");
    const Mnemonic node = splitSuffix(parameter.text);
    if (!namesNode("CHANnel", node.name))
        return failed<uint32_t>(Error::IllegalParameterValue,
                                quoted(parameter.text) + " is not " + range);
    // A bare CHAN means channel 1, while an explicit CHAN0 fails the lower bound below. The result
    // counts from 1, not from 0 as an array index does.
    const uint32_t channel = node.suffix.value_or(1);
    if (channel < 1 || channel > channels)
        return failed<uint32_t>(Error::IllegalParameterValue,
                                quoted(parameter.text) + " is not " + range);
    return parsed(channel);
}

// Nine significant digits without trailing zeros: 1e6 gives "1000000" and 1e9 gives "1E+09". The
// longest results, such as "-1.23456789E-308" with 16 characters, fit the buffer.
std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9G", value);
    return text;
}

}  // namespace scpi
