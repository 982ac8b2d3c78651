#pragma once
// The simulated clock: nanoseconds that stop at SCOPESIM_CLOCK_LIMIT, far
// enough below the 64-bit limit that every time a capture derives from the
// clock (trigger search, post-trigger fill, sample times) stays representable.

#include <cstdint>

#include "scope/sim.h"
#include "sim/signal.h"

namespace scope::sim {

inline constexpr Nanoseconds kClockLimit = static_cast<Nanoseconds>(SCOPESIM_CLOCK_LIMIT);

// Where a poll on the stopped clock lets a capture run to: later than any
// trigger search or record can reach from the limit, and still half the
// limit away from overflowing.
inline constexpr Nanoseconds kBeyondClockLimit = kClockLimit + kClockLimit / 2;

// `now` moved on by a pause of `by` (>= 0), stopping at the limit.
constexpr Nanoseconds clockAfter(Nanoseconds now, Nanoseconds by) {
    return by >= kClockLimit - now ? kClockLimit : now + by;
}

}  // namespace scope::sim
