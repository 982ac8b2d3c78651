/*
 * Decodes what the wire programs into the front end and models its converter. Relay states and
 * range steps combine into a volt/div index, which selects the pair of levels that
 * positionFromWord uses to turn an offset word into a position. rawSample goes the other way from
 * the host's expansion, finding the raw value that best yields a displayed one.
 */
#include "sim/front_end.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace scope::sim {
namespace {

constexpr double kDefaultPosition = 128.0;

// The first relay takes precedence, whatever the state of the second.
int decade(const FrontEnd &frontEnd, RelaySlot below3, RelaySlot below6) {
    if (frontEnd.relays[below3]) return 0;
    if (frontEnd.relays[below6]) return 1;
    return 2;
}

// Integer division drops the fraction towards zero. About centre 128, raw 188 becomes 60 * 64 / 60
// + 128 = 192.
int expanded(int raw, int centre) { return (raw - centre) * 64 / 60 + centre; }

}  // namespace

std::optional<RelayWrite> decodeRelayByte(uint8_t byte) {
    if (byte == 0) return RelayWrite{RelayWrite::Kind::Closing};
    if (std::popcount(byte) == 1) {
        return RelayWrite{RelayWrite::Kind::Slot, static_cast<uint8_t>(std::countr_zero(byte)), 0};
    }
    // 0xF7 has bit 3 alone cleared and switches slot 3 on; 0xFF has none cleared and is refused.
    const auto cleared = static_cast<uint8_t>(~byte);
    if (std::popcount(cleared) == 1) {
        return RelayWrite{RelayWrite::Kind::Slot, static_cast<uint8_t>(std::countr_zero(cleared)),
                          1};
    }
    return std::nullopt;
}

LevelPair channelLevelPair(int channel, int voltIndex) {
    // Each channel takes 18 entries, two per index: channel 1 at index 4 uses entries 26 and 27.
    const auto first = static_cast<std::size_t>(channel * 18 + voltIndex * 2);
    return {first, first + 1};
}

LevelPair triggerLevelPair(int source) {
    if (source == 0) return {36, 37};
    if (source == 1) return {38, 39};
    return {42, 43};
}

double positionFromWord(uint16_t word, std::span<const uint16_t> table,
                        std::span<const uint16_t> factory, LevelPair pair) {
    double bottom = table[pair.atBottom];
    double top = table[pair.atTop];
    // Equal levels would make the division below divide by zero.
    if (bottom == top) {
        bottom = factory[pair.atBottom];
        top = factory[pair.atTop];
    }
    if (bottom == top) return kDefaultPosition;
    // The word counts sixteenths of a level. With levels 300 and 3700, word 32000 is level 2000
    // and gives position 127.5.
    const double level = word / 16.0;
    return 255.0 - (level - bottom) * 255.0 / (top - bottom);
}

double clampToConverter(double value) {
    // Written as a negation so that NaN, which fails the comparison, also gives 0.
    if (!(value >= 0.0)) return 0.0;
    return value > 255.0 ? 255.0 : value;
}

uint8_t rawSample(double display, int expansionCentre) {
    const double estimate = expansionCentre + (display - expansionCentre) * 60.0 / 64.0;
    // Clipped in double before any integer step: beyond the converter's range
    // (or for NaN) the nearest sample is its end.
    if (!(estimate >= 0.0)) return 0;
    if (estimate > 255.0) return 255;
    // The truncation in expanded can shift the best match off the estimate, so its neighbours are
    // tried too. With the estimate in 0..255, at least one candidate is in range and best is set.
    const int first = static_cast<int>(std::floor(estimate)) - 1;
    int best = -1;
    double bestError = 0.0;
    for (int candidate = first; candidate <= first + 3; ++candidate) {
        if (candidate < 0 || candidate > 255) continue;
        const double error = std::abs(expanded(candidate, expansionCentre) - display);
        if (best < 0 || error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    return static_cast<uint8_t>(best);
}

int FrontEnd::voltIndex(int channel) const {
    // Two bits per channel, CH1 lowest; a step of 3 counts as 2, which keeps the index within 0 to
    // 8.
    const int steps = channel == 0 ? rangeSteps & 3 : (rangeSteps >> 2) & 3;
    const int step = steps > 2 ? 2 : steps;
    const int dec = channel == 0 ? decade(*this, kCh1Below3, kCh1Below6)
                                 : decade(*this, kCh2Below3, kCh2Below6);
    return dec * 3 + step;
}

bool FrontEnd::acCoupled(int channel) const { return relays[channel == 0 ? kCh1Ac : kCh2Ac] != 0; }

}  // namespace scope::sim
