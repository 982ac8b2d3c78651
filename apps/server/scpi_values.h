#pragma once
// Parameters as values: numbers with SI multipliers and units ("2mV",
// "500 us"), MIN/MAX/DEF, booleans and choices among keywords.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/server/scpi_parser.h"

namespace scpi {

enum class Unit : uint8_t { None, Volt, Second, Percent, Hertz };

struct Number {
    enum class Kind : uint8_t { Value, Minimum, Maximum, Default };
    Kind kind = Kind::Value;
    double value = 0;
};

// A parameter's value, or the error that it is not one.
template <class T>
struct Parsed {
    std::optional<T> value;
    QueuedError error{Error::Command, {}};
    explicit operator bool() const { return value.has_value(); }
};

// A decimal number, its multiplier and its unit: a unit other than `unit` is
// an invalid suffix; MINimum, MAXimum and DEFault where `keywords` allows.
Parsed<Number> toNumber(const Parameter &parameter, Unit unit, bool keywords = true);
// ON, OFF, 1 or 0.
Parsed<bool> toBoolean(const Parameter &parameter);

struct Keyword {
    std::string_view pattern;  // "POSitive"
    int value;
};
// The keyword among `choices` that the parameter names.
Parsed<int> toChoice(const Parameter &parameter, std::span<const Keyword> choices);

// "CHANnel1".."CHANnelN" as 1..N; `allowed` names what else is allowed in
// the error text.
Parsed<uint32_t> toChannel(const Parameter &parameter, uint32_t channels);

// Numbers as responses: NR3 with the digits a double needs to come back.
std::string formatNumber(double value);

}  // namespace scpi
