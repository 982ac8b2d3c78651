#include "scopelink/link/call_shapes.h"

#include <cassert>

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

std::optional<QueryAnswer> queryDevice(uint16_t unit, std::span<const uint8_t> request,
                                       uint32_t usedBytes) {
    if (!sendCommand(unit, request)) return std::nullopt;
    const uint32_t size = transferSize(unit);
    assert(size <= kMaxTransferSize && usedBytes <= size);
    return withDevice(unit, [&](Handle handle) {
        QueryAnswer answer;
        answer.size = size;
        // What a failed or short read left in the buffer is no answer.
        if (!bulkRead(handle, std::span(answer.bytes).first(size), usedBytes)) answer.bytes.fill(0);
        return answer;
    });
}

}  // namespace scope::link
