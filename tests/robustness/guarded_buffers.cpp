/*
 * Puts each buffer and its two guard zones into one vector and keeps a second copy of the starting
 * bytes. The checks keep no state of their own: they compare storage with the guard value or that
 * copy at the moment they are called, so they tell something only after the call under test.
 * Outputs are joined in the order of adding, without their guards.
 */
#include "tests/robustness/guarded_buffers.h"

#include <algorithm>

namespace scope::robustness {

void *GuardedBuffers::add(const void *bytes, std::size_t size, bool readOnly) {
    // A deque leaves its earlier elements in place as it grows, and no storage is resized after
    // this method, so pointers already handed out stay valid.
    Region &region = regions_.emplace_back();
    const auto *first = static_cast<const uint8_t *>(bytes);
    region.storage.assign(kGuardBytes, kGuardByte);
    region.storage.insert(region.storage.end(), first, first + size);
    region.storage.insert(region.storage.end(), kGuardBytes, kGuardByte);
    region.initial.assign(region.data(), region.data() + size);
    region.readOnly = readOnly;
    return region.storage.data() + kGuardBytes;
}

bool GuardedBuffers::guardsIntact() const {
    const auto isGuard = [](uint8_t byte) { return byte == kGuardByte; };
    return std::all_of(regions_.begin(), regions_.end(), [&](const Region &region) {
        const auto end = region.storage.end();
        return std::all_of(region.storage.begin(), region.storage.begin() + kGuardBytes,
                           isGuard) &&
               std::all_of(end - kGuardBytes, end, isGuard);
    });
}

bool GuardedBuffers::inputsUnchanged() const {
    return std::all_of(regions_.begin(), regions_.end(), [](const Region &region) {
        return !region.readOnly ||
               std::equal(region.initial.begin(), region.initial.end(), region.data());
    });
}

bool GuardedBuffers::unchanged(const void *data) const {
    for (const Region &region : regions_) {
        // Only the exact start of a buffer matches; an address inside one ends in false, just like
        // changed contents.
        if (region.data() != data) continue;
        return std::equal(region.initial.begin(), region.initial.end(), region.data());
    }
    return false;
}

std::vector<uint8_t> GuardedBuffers::outputs() const {
    std::vector<uint8_t> bytes;
    for (const Region &region : regions_) {
        if (!region.readOnly) bytes.insert(bytes.end(), region.data(),
                                           region.data() + region.initial.size());
    }
    return bytes;
}

// Same order and lengths as outputs(), so the two results can be compared directly.
std::vector<uint8_t> GuardedBuffers::initialOutputs() const {
    std::vector<uint8_t> bytes;
    for (const Region &region : regions_) {
        if (!region.readOnly) bytes.insert(bytes.end(), region.initial.begin(),
                                           region.initial.end());
    }
    return bytes;
}

}  // namespace scope::robustness
