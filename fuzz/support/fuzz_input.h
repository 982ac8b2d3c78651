#pragma once
// The fuzzer's byte string read front to back as a stream of choices. Every
// read is defined past the end (zeros), so any input is a valid program.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace scope::fuzz {

// 32-bit argument slots where the libraries draw lines: unit and index
// limits, record and buffer sizes, the 16-bit wrap and the sign bit.
inline constexpr std::array<uint32_t, 40> kSlotEdges{
    0u,      1u,      2u,      3u,       4u,       5u,          7u,          8u,
    9u,      10u,     11u,     24u,      25u,      36u,         37u,         38u,
    42u,     44u,     88u,     99u,      100u,     101u,        127u,        128u,
    255u,    256u,    300u,    4096u,    8192u,    8193u,       10240u,      32768u,
    0x7FFFu, 0x8000u, 0xFFFFu, 0x10000u, 0x10003u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

// 16-bit record fields: the domains of timebase, position, mode and record
// length codes, and just beyond them.
inline constexpr std::array<uint16_t, 28> kWordEdges{
    0,  1,  2,  3,  4,   5,   8,   9,   10,  11,  12,  24,     25,     26,
    36, 37, 38, 99, 100, 101, 127, 128, 255, 256, 300, 0x7FFF, 0x8000, 0xFFFF};

// Reals at the edges of arithmetic: zeros, non-finite values, the extremes
// and values just past the integer ranges that conversions truncate into.
inline constexpr std::array<double, 20> kRealEdges{0.0,
                                                   -0.0,
                                                   1.0,
                                                   -1.0,
                                                   0.5,
                                                   1e-300,
                                                   std::numeric_limits<double>::denorm_min(),
                                                   std::numeric_limits<double>::quiet_NaN(),
                                                   std::numeric_limits<double>::infinity(),
                                                   -std::numeric_limits<double>::infinity(),
                                                   std::numeric_limits<double>::max(),
                                                   std::numeric_limits<double>::lowest(),
                                                   2147483648.0,
                                                   -2147483649.0,
                                                   4294967296.0,
                                                   9.3e18,
                                                   1e9,
                                                   1000.0,
                                                   -1000.0,
                                                   1e12};

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return position_ >= size_; }
    std::size_t remaining() const { return exhausted() ? 0 : size_ - position_; }

    uint8_t byte() { return exhausted() ? 0 : data_[position_++]; }
    bool flag() { return (byte() & 1) != 0; }
    // A choice among `count` (at least 1) alternatives.
    uint32_t below(uint32_t count) { return count <= 256 ? byte() % count : u32() % count; }

    uint16_t u16() {
        const auto low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | uint32_t{u16()} << 16;
    }
    uint64_t u64() {
        const uint64_t low = u32();
        return low | uint64_t{u32()} << 32;
    }

    // A 32-bit argument: mostly an edge value or a small number, else raw.
    uint32_t slot() {
        const auto kind = byte();
        if (kind < 0x90) return kSlotEdges[kind % kSlotEdges.size()];
        if (kind < 0xD0) return byte();
        return u32();
    }
    // A 16-bit record field.
    uint16_t word() {
        const auto kind = byte();
        if (kind < 0x80) return kWordEdges[kind % kWordEdges.size()];
        if (kind < 0xE0) return byte();
        return u16();
    }
    double real() {
        const auto kind = byte();
        if (kind < 0x80) return kRealEdges[kind % kRealEdges.size()];
        if (kind < 0xC0) return static_cast<double>(static_cast<int16_t>(u16()));
        return std::bit_cast<double>(u64());
    }

    // Copies up to out.size() bytes of the input and zero-fills the rest.
    void fill(std::span<uint8_t> out) {
        const std::size_t n = out.size() < remaining() ? out.size() : remaining();
        if (n) std::memcpy(out.data(), data_ + position_, n);
        std::memset(out.data() + n, 0, out.size() - n);
        position_ += n;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A small deterministic generator for bulk content (answer bytes, sample
// records) that the input seeds but need not spell out byte for byte.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }

private:
    uint64_t state_;
};

}  // namespace scope::fuzz
