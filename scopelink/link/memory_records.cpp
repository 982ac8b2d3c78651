#include "scopelink/link/memory_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/bytes.h"
#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"

namespace scope::link {
namespace {

// Reads and writes share one request code and differ in direction; the memory address travels as
// the request's value.
uint32_t readMemory(Handle handle, uint16_t address, void *data, uint32_t length) {
    return vendorRequest(handle, kRequestMemory, address, Direction::DeviceToHost, data, length);
}

uint32_t writeMemory(Handle handle, uint16_t address, void *data, uint32_t length) {
    return vendorRequest(handle, kRequestMemory, address, Direction::HostToDevice, data, length);
}

// The count is both the number of words and the number of bytes transferred, so the bound keeps
// the staging buffer from overflowing. A null pointer passes with count 0, and a request of length
// 0 is then still sent.
bool levelCountFits(const void *words, uint32_t count) {
    return count <= kLevelStagingSize && (words || count == 0);
}

// An empty optional (unit not opened) and a flag of 0 both become 0; any other flag becomes 1.
uint16_t asStatus(std::optional<uint32_t> flag) { return flag.value_or(0) ? 1 : 0; }

}  // namespace

uint16_t getChannelLevel(uint16_t unit, uint16_t *words, uint32_t count) {
    if (!levelCountFits(words, count)) return 0;
    return asStatus(withDevice(unit, [&](Handle handle) {
        std::array<uint8_t, kLevelStagingSize> staging{};
        const uint32_t ok = readMemory(handle, kAddressLevelTable, staging.data(), count);
        // The unit holds one byte per level, so the copy widens each into a 16-bit word. After a
        // failed request the caller's words stay as they were.
        if (ok) std::copy_n(staging.begin(), count, words);
        return ok;
    }));
}

uint16_t setChannelLevel(uint16_t unit, const uint16_t *words, uint32_t count) {
    if (!levelCountFits(words, count)) return 0;
    return asStatus(withDevice(unit, [&](Handle handle) {
        std::array<uint8_t, kLevelStagingSize> staging{};
        // Keeps the low byte of a word: 0x0123 is sent as 0x23.
        for (uint32_t i = 0; i < count; ++i) staging[i] = static_cast<uint8_t>(words[i]);
        return writeMemory(handle, kAddressLevelTable, staging.data(), count);
    }));
}

std::optional<CalibrationBytes> readCalibration(uint16_t unit) {
    std::array<uint8_t, 2> bytes{};
    if (!withDevice(unit, [&](Handle handle) {
             return readMemory(handle, kAddressCalibration, bytes.data(), bytes.size());
         }).value_or(0))
        return std::nullopt;
    return CalibrationBytes{bytes[0], bytes[1]};
}

uint16_t writeCalibration(uint16_t unit, CalibrationBytes calibration) {
    std::array<uint8_t, 2> bytes{calibration.first, calibration.second};
    return asStatus(withDevice(unit, [&](Handle handle) {
        return writeMemory(handle, kAddressCalibration, bytes.data(), bytes.size());
    }));
}

std::optional<uint8_t> readDeviceAddress(uint16_t unit) {
    uint8_t address = 0;
    if (!withDevice(unit, [&](Handle handle) {
             return readMemory(handle, kAddressDevice, &address, 1);
         }).value_or(0))
        return std::nullopt;
    return address;
}

uint32_t writeDeviceAddress(uint16_t unit, uint8_t address) {
    return withDevice(
               unit,
               [&](Handle handle) { return writeMemory(handle, kAddressDevice, &address, 1); })
        .value_or(0);
}

uint32_t writeFlash(uint16_t unit, const uint8_t *image) {
    if (!image) return 0;
    return withDevice(unit,
                      [&](Handle handle) {
                          uint32_t last = 0;
                          std::array<uint8_t, kFlashChunkSize> chunk{};
                          for (uint32_t j = 0; j < kFlashChunkCount; ++j) {
                              std::memcpy(chunk.data(), image + j * kFlashChunkSize, chunk.size());
                              last = vendorRequest(handle, kRequestFlashWrite, kFlashRequestValue,
                                                   Direction::HostToDevice, chunk.data(),
                                                   chunk.size());
                          }
                          return last;
                      })
        .value_or(0);
}

uint32_t readFlash(uint16_t unit, uint8_t *buffer) {
    if (!buffer) return 0;
    return withDevice(
               unit,
               [&](Handle handle) {
                   // Each chunk lands in the caller's buffer only when all of it
                   // arrived; a failed or short one leaves those bytes as they were.
                   std::array<uint8_t, kFlashChunkSize> chunk{};
                   for (uint32_t j = 0; j < kFlashChunkCount; ++j) {
                       if (vendorRequest(handle, kRequestFlashRead, kFlashRequestValue,
                                         Direction::DeviceToHost, chunk.data(), chunk.size()))
                           std::memcpy(buffer + j * kFlashChunkSize, chunk.data(), chunk.size());
                   }
                   return 1u;
               })
        .value_or(0);
}

}  // namespace scope::link

using namespace scope;
using namespace scope::link;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL dsoGetChannelLevel(uint32_t unit, uint16_t *words, uint32_t count) {
    const scope::link::DriverUse driverInUse;
    return getChannelLevel(low16(unit), words, low16(count));
}

SCOPE_API uint16_t SCOPE_CALL dsoSetChannelLevel(uint32_t unit, const uint16_t *words,
                                                 uint32_t count) {
    const scope::link::DriverUse driverInUse;
    return setChannelLevel(low16(unit), words, low16(count));
}

SCOPE_API uint16_t SCOPE_CALL dsoGetCalData(uint32_t unit, uint16_t *first, uint16_t *second) {
    const scope::link::DriverUse driverInUse;
    // Both pointers are checked before the unit is opened, and both outputs are written only after
    // a successful read.
    if (!first || !second) return 0;
    const auto bytes = readCalibration(low16(unit));
    if (!bytes) return 0;
    *first = bytes->first;
    *second = bytes->second;
    return 1;
}

SCOPE_API uint16_t SCOPE_CALL dsoSetCalData(uint32_t unit, uint32_t first, uint32_t second) {
    const scope::link::DriverUse driverInUse;
    // The casts keep the low byte of each value: 0x1FF is written as 0xFF.
    return writeCalibration(low16(unit),
                            {static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
}

SCOPE_API uint16_t SCOPE_CALL dsoGetDeviceAddress(uint32_t unit, uint16_t *address) {
    const scope::link::DriverUse driverInUse;
    if (!address) return 0;
    const auto value = readDeviceAddress(low16(unit));
    if (!value) return 0;
    *address = *value;
    return 1;
}

SCOPE_API uint16_t SCOPE_CALL dsoSetDeviceAddress(uint32_t unit, const void *address) {
    const scope::link::DriverUse driverInUse;
    if (!address) return 0;
    // Reads a single byte through the pointer, whatever type the caller has there.
    return writeDeviceAddress(low16(unit), *static_cast<const uint8_t *>(address)) == 1 ? 1 : 0;
}

SCOPE_API uint32_t SCOPE_CALL dsoGetDeviceID(uint32_t unit, uint16_t *id) {
    const scope::link::DriverUse driverInUse;
    // The ID is the device address record under a second export. The inner export's DriverUse
    // nests in this one, so it gets the same table.
    return dsoGetDeviceAddress(unit, id);
}

SCOPE_API uint32_t SCOPE_CALL dsoSetDeviceID(uint32_t unit, uint32_t id) {
    const scope::link::DriverUse driverInUse;
    // Writes the same byte as dsoSetDeviceAddress but takes it by value, so 0x0105 stores 0x05 and
    // changes what both getters return.
    return writeDeviceAddress(low16(unit), static_cast<uint8_t>(id));
}

SCOPE_API uint32_t SCOPE_CALL dsoWriteFlash(uint32_t unit, const uint8_t *image) {
    const scope::link::DriverUse driverInUse;
    return writeFlash(low16(unit), image);
}

SCOPE_API uint32_t SCOPE_CALL dsoReadFlash(uint32_t unit, uint8_t *buffer) {
    const scope::link::DriverUse driverInUse;
    return readFlash(low16(unit), buffer);
}
}
