#pragma once
// The period of a repeating signal in a record, robust to noise: rising
// crossings of the signal's middle (or, when they give none, falling ones)
// with a hysteresis taken from its own swing, after as much smoothing as the
// noise needs.

#include <optional>
#include <span>

namespace demo {

// The period in samples, or empty when the record shows no stable period:
// fewer than three crossings, periods that disagree, or a fit too loose to
// be right within a fraction of a per cent.
std::optional<double> stablePeriod(std::span<const double> values);

}  // namespace demo
