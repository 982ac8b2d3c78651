/*
 * Chains separately opened steps into commands and queries: selecting a link mode, writing, asking
 * for the transfer size and reading open the unit anew.
 */
#include "scopelink/link/call_shapes.h"

namespace scope::link {

std::optional<uint32_t> sendCommand(uint16_t unit, std::span<const uint8_t> packet,
                                    std::optional<LinkMode> linkModeWhileOpen) {
    selectLinkMode(unit, LinkMode::Mode1);
    return withDevice(unit, [&](Handle handle) {
        const uint32_t written = bulkWrite(handle, packet);
        if (linkModeWhileOpen) selectLinkMode(unit, *linkModeWhileOpen);
        return written;
    });
}

std::optional<QueryAnswer> queryDevice(uint16_t unit, std::span<const uint8_t> request) {
    // Only a failed open ends the query here; a write that gave flag 0 still goes on to the read.
    if (!sendCommand(unit, request)) return std::nullopt;
    const uint32_t size = transferSize(unit);
    return withDevice(unit, [&](Handle handle) {
        QueryAnswer answer;
        answer.size = size;
        bulkRead(handle, std::span(answer.bytes).first(size));
        return answer;
    });
}

}  // namespace scope::link
