#pragma once
// The three ways the exports talk to a unit. No export opens, selects, writes
// and closes by hand; each goes through one of these.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "scopelink/link/device_link.h"

namespace scope::link {

// Command shape: link mode 1, open, one bulk write, close. When a follow-up
// link mode is given it is selected after the write, while the handle is still
// open. Empty when the unit cannot be opened; otherwise the write's flag.
std::optional<uint32_t> sendCommand(uint16_t unit, std::span<const uint8_t> packet,
                                    std::optional<LinkMode> linkModeWhileOpen = std::nullopt);

// One answer of a query: the zero-filled buffer and the transfer size read into it.
struct QueryAnswer {
    std::array<uint8_t, kMaxTransferSize> bytes{};
    uint32_t size = 0;
};

// Query shape: the command shape with the request packet (its flag is not
// examined), then the transfer-size query and one bulk read of 512 or 64 bytes
// into a zero-filled answer, of which the caller uses the first `usedBytes`.
// A read that fails or brings fewer bytes than that leaves the answer all
// zeros. Empty when either open fails.
std::optional<QueryAnswer> queryDevice(uint16_t unit, std::span<const uint8_t> request,
                                       uint32_t usedBytes);

// Memory-record shape: open the unit, run the transfers, close it. Empty when
// the unit cannot be opened.
template <class Transfers>
auto withDevice(uint16_t unit, Transfers &&transfers)
    -> std::optional<decltype(transfers(Handle{}))> {
    Handle handle = openUnit(unit);
    if (!handle) return std::nullopt;
    auto result = std::forward<Transfers>(transfers)(handle);
    closeDevice(handle);
    return result;
}

}  // namespace scope::link
