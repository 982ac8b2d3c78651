#pragma once
// Little-endian byte packing for command packets and answers.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace scope {

inline void putLe16(std::span<uint8_t> out, std::size_t at, uint32_t value) {
    assert(at + 2 <= out.size());
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void putLe32(std::span<uint8_t> out, std::size_t at, uint32_t value) {
    putLe16(out, at, value);
    putLe16(out, at + 2, value >> 16);
}

inline uint16_t getLe16(std::span<const uint8_t> in, std::size_t at) {
    assert(at + 2 <= in.size());
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

// The low half of a 32-bit argument slot.
inline uint16_t low16(uint32_t slot) { return static_cast<uint16_t>(slot); }

}  // namespace scope
