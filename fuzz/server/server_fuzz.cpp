// scopeserver's parser: arbitrary bytes as input lines, every parameter of
// every unit read as each kind of value. Nothing may crash, and what parses
// must keep the parser's promises: a header for every unit, no unit after a
// line's error, finite numbers only.

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "apps/server/scpi_parser.h"
#include "apps/server/scpi_values.h"
#include "fuzz/support/fuzz_target.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

constexpr scpi::Unit kUnits[] = {scpi::Unit::None, scpi::Unit::Volt, scpi::Unit::Second,
                                 scpi::Unit::Percent, scpi::Unit::Hertz};
constexpr scpi::Keyword kChoices[] = {{"POSitive", 0}, {"NEGative", 1}, {"CHANnel1", 2}};

void readValues(const scpi::Parameter &parameter) {
    for (const scpi::Unit unit : kUnits) {
        const auto number = scpi::toNumber(parameter, unit);
        if (number) require(std::isfinite(number.value->value));
    }
    scpi::toBoolean(parameter);
    scpi::toChoice(parameter, kChoices);
    if (const auto channel = scpi::toChannel(parameter, 2))
        require(*channel.value >= 1 && *channel.value <= 2);
}

void parse(std::string_view line) {
    const scpi::Message message = scpi::parseLine(line);
    for (const scpi::ProgramUnit &unit : message.units) {
        require(!unit.path.empty());
        require(!unit.common || unit.path.size() == 1);
        for (const scpi::Parameter &parameter : unit.parameters) readValues(parameter);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char *>(data), size);
    // As the sessions see it: one line per LF.
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        parse(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
