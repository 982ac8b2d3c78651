#pragma once
// A record as :WAVeform hands it out: the points a client chose, the
// preamble that turns them into volts and seconds, and the data block.

#include <string>
#include <vector>

#include "apps/server/commands.h"
#include "apps/server/scope_unit.h"

namespace server {

inline constexpr uint32_t kScreenPoints = SCOPE_TRACE_VALUES;

struct Waveform {
    std::vector<double> codes;  // BYTE codes, 0 to 255 (fractions when averaged)
    double xIncrement = 0;
    double xOrigin = 0;
    double yIncrement = 0;  // volts per BYTE code
    double yReference = 0;  // the BYTE code of 0 V
    uint32_t captures = 1;
    bool average = false;
};

// The source channel's points of the record; empty when the record does not
// hold that channel.
std::optional<Waveform> waveformOf(const Record &record, const ClientSettings &settings);

// The ten fields of :WAVeform:PREamble? for the client's format.
std::string preamble(const Waveform &waveform, const ClientSettings &settings);
// The points as an IEEE 488.2 definite-length block (ASCii: comma-separated
// volts, not a block).
std::string dataBlock(const Waveform &waveform, const ClientSettings &settings);
// "#<n><length>" and the bytes.
std::string definiteBlock(const std::string &bytes);

}  // namespace server
