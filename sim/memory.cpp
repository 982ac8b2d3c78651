/*
 * Holds the unit's stored data and serves requests on it. The level table is kept as raw bytes,
 * high byte first, so byte requests and the 16-bit view of levelTable and setLevelTable share one
 * store. Requests check address and length before copying, and a refused one changes nothing.
 * FlashCounter separately supplies chunk numbers to pass to readChunk and writeChunk.
 */
#include "sim/memory.h"

#include <algorithm>

namespace scope::sim {
namespace {

// Uses the layout that channelLevelPair and triggerLevelPair index, so the two must change
// together. Channel 1 at range 2 fills entries 22 and 23 with 440 and 3690.
constexpr LevelTable makeFactoryTable() {
    LevelTable table{};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        for (std::size_t range = 0; range < 9; ++range) {
            const std::size_t first = channel * 18 + range * 2;
            table[first] = static_cast<uint16_t>(160 + 120 * range + 40 * channel);
            table[first + 1] = static_cast<uint16_t>(3900 - 90 * range - 30 * channel);
        }
    }
    for (std::size_t first : {36u, 38u, 42u}) {
        table[first] = 300;
        table[first + 1] = 3700;
    }
    // Entries 40 and 41 belong to none of the pairs that those two functions return.
    table[40] = 10000;
    table[41] = 10000;
    return table;
}

constexpr LevelTable kFactoryTable = makeFactoryTable();

}  // namespace

const LevelTable &factoryLevelTable() { return kFactoryTable; }

Memory::Memory(uint8_t address) : deviceAddress(address), flash(SCOPESIM_FLASH_SIZE, kUnwritten) {
    // Filled first so that any bytes past the table's entries read as unwritten.
    levelRecord.fill(kUnwritten);
    setLevelTable(kFactoryTable);
}

LevelTable Memory::levelTable() const {
    LevelTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Bytes 0x01 and 0x2C make 300.
        table[i] = static_cast<uint16_t>(levelRecord[2 * i] << 8 | levelRecord[2 * i + 1]);
    }
    return table;
}

void Memory::setLevelTable(std::span<const uint16_t> entries) {
    // Surplus entries are ignored, and a short span leaves the remaining entries as they were.
    const std::size_t count = std::min(entries.size(), std::size_t{SCOPESIM_LEVEL_ENTRIES});
    for (std::size_t i = 0; i < count; ++i) {
        levelRecord[2 * i] = static_cast<uint8_t>(entries[i] >> 8);
        levelRecord[2 * i + 1] = static_cast<uint8_t>(entries[i]);
    }
}

bool Memory::read(uint16_t address, std::span<uint8_t> out) const {
    switch (address) {
    case kLevelTableAddress:
        // A shorter read is allowed and gives the leading bytes; the other two records demand
        // their exact length.
        if (out.size() > levelRecord.size()) return false;
        std::copy_n(levelRecord.begin(), out.size(), out.begin());
        return true;
    case kDeviceAddressAddress:
        if (out.size() != 1) return false;
        out[0] = deviceAddress;
        return true;
    case kCalDataAddress:
        if (out.size() != calData.size()) return false;
        std::copy(calData.begin(), calData.end(), out.begin());
        return true;
    default: return false;
    }
}

bool Memory::write(uint16_t address, std::span<const uint8_t> in) {
    switch (address) {
    case kLevelTableAddress:
        // A shorter write replaces the leading bytes and keeps the rest.
        if (in.size() > levelRecord.size()) return false;
        std::copy(in.begin(), in.end(), levelRecord.begin());
        return true;
    case kDeviceAddressAddress:
        if (in.size() != 1) return false;
        deviceAddress = in[0];
        return true;
    case kCalDataAddress:
        if (in.size() != calData.size()) return false;
        std::copy(in.begin(), in.end(), calData.begin());
        return true;
    default: return false;
    }
}

bool Memory::readChunk(uint32_t chunk, std::span<uint8_t> out) const {
    // The chunk number is checked before it is multiplied into an offset, which keeps the copy
    // inside the image.
    if (chunk >= kFlashChunks || out.size() != kFlashChunk) return false;
    std::copy_n(flash.data() + chunk * kFlashChunk, kFlashChunk, out.begin());
    return true;
}

bool Memory::writeChunk(uint32_t chunk, std::span<const uint8_t> in) {
    if (chunk >= kFlashChunks || in.size() != kFlashChunk) return false;
    std::copy(in.begin(), in.end(), flash.data() + chunk * kFlashChunk);
    return true;
}

uint32_t FlashCounter::take(bool read) {
    // After reads of chunks 0 and 1, a write takes chunk 0, and a read after that starts at 0
    // again.
    if (read != reading_) next_ = 0;
    reading_ = read;
    const uint32_t chunk = next_;
    next_ = (next_ + 1) % kFlashChunks;
    return chunk;
}

}  // namespace scope::sim
