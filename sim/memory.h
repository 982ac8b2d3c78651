#pragma once
// The unit's non-volatile memory: level table, device address, calibration
// bytes and flash image, as the 0xA2, 0xF0 and 0xF1 requests reach them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "scope/sim.h"

namespace scope::sim {

// The simulator's own record addresses and factory table, kept apart from
// scopelink and common/instrument.h on purpose (see unit.cpp).
inline constexpr uint16_t kLevelTableAddress = 8;
inline constexpr uint16_t kDeviceAddressAddress = 10;
inline constexpr uint16_t kCalDataAddress = 96;
inline constexpr uint32_t kFlashChunk = 64;
inline constexpr uint32_t kFlashChunks = SCOPESIM_FLASH_SIZE / kFlashChunk;
inline constexpr uint8_t kUnwritten = 0xFF;

using LevelTable = std::array<uint16_t, SCOPESIM_LEVEL_ENTRIES>;

const LevelTable &factoryLevelTable();

struct Memory {
    std::array<uint8_t, SCOPESIM_LEVEL_RECORD_SIZE> levelRecord{};
    uint8_t deviceAddress = 0;
    std::array<uint8_t, 2> calData{kUnwritten, kUnwritten};
    std::vector<uint8_t> flash;

    explicit Memory(uint8_t address);

    LevelTable levelTable() const;
    void setLevelTable(std::span<const uint16_t> entries);

    // One 0xA2 request: false for an unknown address or a length the record
    // does not have.
    bool read(uint16_t address, std::span<uint8_t> out) const;
    bool write(uint16_t address, std::span<const uint8_t> in);

    bool readChunk(uint32_t chunk, std::span<uint8_t> out) const;
    bool writeChunk(uint32_t chunk, std::span<const uint8_t> in);
};

// Where the next flash chunk request lands. The unit cannot tell the host's
// handles apart, so it keeps one counter: each chunk request takes the
// current chunk and moves it on, the last chunk wraps to 0, and a request in
// the other direction than the one before starts again at chunk 0. It is not
// kept across a power cycle.
class FlashCounter {
public:
    uint32_t take(bool read);

private:
    uint32_t next_ = 0;
    bool reading_ = false;  // at chunk 0 either direction starts at 0
};

}  // namespace scope::sim
