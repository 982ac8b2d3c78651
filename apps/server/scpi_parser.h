#pragma once
// The parser of program messages: one input line split into its program
// message units (";" between them), each a header with its parameters.
// Plain C++, no I/O: the network layer hands it lines, the fuzz target bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/server/scpi_errors.h"

namespace scpi {

// One node of a header, upper-cased, with the numeric suffix split off
// ("CHANnel2" is {"CHANNEL", 2}).
struct Mnemonic {
    std::string name;
    std::optional<uint32_t> suffix;
    bool operator==(const Mnemonic &) const = default;
};

struct Parameter {
    enum class Kind : uint8_t { Token, String, Block };
    Kind kind = Kind::Token;
    std::string text;  // a token as written, a string without its quotes
};

struct ProgramUnit {
    bool common = false;  // "*IDN?": the name is "IDN" and the path empty
    bool query = false;
    std::vector<Mnemonic> path;  // from the root, the message's current path applied
    std::vector<Parameter> parameters;
};

// What a line holds: the units before the first one that does not parse,
// and that one's error. A unit that does not parse ends the line.
struct Message {
    std::vector<ProgramUnit> units;
    std::optional<QueuedError> error;
};

// Parses one line without its terminator (a CR before the LF is taken off).
// The current path starts at the root on every line; a unit without a
// leading ":" is taken relative to the one before it, as SCPI's tree rule
// has it; common commands do not move it.
Message parseLine(std::string_view line);

// Whether `word` names `pattern`'s node in its short or long form, case
// aside: "CHANnel" is named by CHAN and CHANNEL. The short form is the
// pattern's upper-case letters (and digits).
bool namesNode(std::string_view pattern, std::string_view word);

// Splits a trailing number off a word: "CHAN2" gives {"CHAN", 2}.
Mnemonic splitSuffix(std::string_view word);

}  // namespace scpi
