#pragma once
// Values a caller's sample buffer may hold before a read: anything of 16 bits,
// an earlier record's samples (0 to 255), and values a little beyond that
// range, as a buffer expanded and scaled again and again holds.
#include <cstdint>
#include <random>

namespace scope::test {

inline uint16_t callerWord(std::mt19937 &rng) {
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0: return static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(0, 0xFFFF)(rng));
    case 1: return static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(0, 255)(rng));
    default: return static_cast<uint16_t>(std::uniform_int_distribution<int>(-1100, 1400)(rng));
    }
}

}  // namespace scope::test
