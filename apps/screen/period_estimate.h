#pragma once
// The period of a repeating signal in a record, robust to noise: one period
// fitted to the rising and the falling crossings of the signal's middle
// together (or to the falling ones first, when the rising ones give none),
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
