#pragma once
// Naming and opening a unit, and the transfers to the instrument's driver.

#include <cstdint>
#include <span>
#include <string>

#include "scopelink/link/driver_seam.h"

namespace scope::link {

using Handle = void *;

enum class Direction : uint8_t { HostToDevice = 0, DeviceToHost = 1 };

// Vendor request codes.
inline constexpr uint8_t kRequestMemory = 0xA2;
inline constexpr uint8_t kRequestTransferSize = 0xB2;
inline constexpr uint8_t kRequestLinkMode = 0xB3;
inline constexpr uint8_t kRequestRelay = 0xE4;
inline constexpr uint8_t kRequestFlashWrite = 0xF0;
inline constexpr uint8_t kRequestFlashRead = 0xF1;

inline constexpr std::size_t kVendorBlockSize = 10;
inline constexpr uint32_t kMaxTransferSize = 512;

enum class LinkMode : uint8_t { Mode1 = 1, Mode2, Mode3, Mode4, Mode5, Mode6 };

// "ORVEX-0" to "ORVEX-3" for units 0 to 3; empty for every other index.
std::string deviceName(uint16_t unit);

// Opens "\\.\" + name; nullptr when there is no such device object.
Handle openDevice(const std::string &name);
Handle openUnit(uint16_t unit);
void closeDevice(Handle handle);

// A device-to-host transfer counts as done only when the driver call succeeds
// and moves at least the bytes its caller goes on to use. A shorter answer is
// a failed transfer whatever the driver's flag says: the bytes it left out
// would otherwise be taken for the instrument's.

// One vendor request, carried out by the platform's worker while the caller
// waits (on Linux the calling thread itself). Nonzero on success; 0 on
// failure, for a null handle, or when no worker starts. A read succeeds only
// when all `length` bytes arrive: the memory records and flash chunks use
// every byte they ask for.
uint32_t vendorRequest(Handle handle, uint8_t request, uint16_t value, Direction direction,
                       void *data, uint32_t length);
uint32_t bulkWrite(Handle handle, std::span<const uint8_t> packet);
// Nonzero when the read succeeds and moves at least `used` bytes into the
// buffer; a shorter read fails. The caller zero-fills the buffer first.
uint32_t bulkRead(Handle handle, std::span<uint8_t> buffer, uint32_t used);

// First answer byte of the 0xB2 query; 0 when the unit cannot be opened or the
// request fails or leaves that byte out. The rest of the answer is not used.
uint8_t queryTransferSize(uint16_t unit);
// The bulk read size that the query's answer selects: 512 or 64 bytes.
uint32_t transferSize(uint16_t unit);
// Sends the link-mode pattern, repeats the 0xB2 query and gives its first byte
// (0 as queryTransferSize gives it). A code outside 1 to 6 has no pattern: 0,
// and nothing is opened or sent.
uint8_t selectLinkMode(uint16_t unit, LinkMode mode);

// Probes "ORVEX-<unit>" for any unit 0 to 65535: 1 when it opens, else 0.
uint16_t searchDevice(uint16_t unit);

}  // namespace scope::link
