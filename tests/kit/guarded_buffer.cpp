/*
 * Puts each caller buffer between two zones of a fixed byte, so that a later comparison shows
 * writes outside it. GuardedBuffer fills and checks one allocation; GuardedBuffers holds several
 * with a copy of what they started with and compares the two on request. Under AddressSanitizer
 * the zones are also poisoned, and the poison has to be lifted whenever this code itself reads
 * them.
 */
#include "tests/kit/guarded_buffer.h"

#include <algorithm>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCOPE_KIT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SCOPE_KIT_ASAN 1
#endif
#ifdef SCOPE_KIT_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace scope::test {

// For size 10 the allocation is 138 bytes: guard at 0 to 63, data at 64 to 73, guard at 74 to 137.
// Poisoning comes last, after the fill has written the guards.
GuardedBuffer::GuardedBuffer(std::size_t size, const void *initial)
    : size_(size), storage_(new uint8_t[kGuardBytes * 2 + size]) {
    std::memset(storage_.get(), kGuardByte, kGuardBytes * 2 + size);
    if (initial) {
        std::memcpy(data(), initial, size);
    } else {
        std::memset(data(), 0, size);
    }
    poison(true);
}

// The zones are unpoisoned before storage_ is freed, since the heap may hand the same memory out
// again.
GuardedBuffer::~GuardedBuffer() { poison(false); }

const char *GuardedBuffer::breach() const {
    const auto isGuard = [](uint8_t byte) { return byte == kGuardByte; };
    const uint8_t *front = storage_.get();
    const uint8_t *back = data() + size_;
    poison(false);
    const char *what = !std::all_of(front, front + kGuardBytes, isGuard) ? "write before the buffer"
                       : !std::all_of(back, back + kGuardBytes, isGuard) ? "write past the buffer"
                                                                         : nullptr;
    poison(true);
    return what;
}

void GuardedBuffer::poison([[maybe_unused]] bool on) const {
#ifdef SCOPE_KIT_ASAN
    uint8_t *front = storage_.get();
    uint8_t *back = storage_.get() + kGuardBytes + size_;
    if (on) {
        ASAN_POISON_MEMORY_REGION(front, kGuardBytes);
        ASAN_POISON_MEMORY_REGION(back, kGuardBytes);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(front, kGuardBytes);
        ASAN_UNPOISON_MEMORY_REGION(back, kGuardBytes);
    }
#endif
}

// A Region cannot be copied or moved, so it is built in place in the deque, which does not
// relocate its elements as it grows.
void *GuardedBuffers::add(const void *bytes, std::size_t size, bool readOnly) {
    return regions_.emplace_back(bytes, size, readOnly).buffer.data();
}

bool GuardedBuffers::guardsIntact() const {
    return std::all_of(regions_.begin(), regions_.end(),
                       [](const Region &region) { return region.buffer.guardsIntact(); });
}

bool GuardedBuffers::inputsUnchanged() const {
    return std::all_of(regions_.begin(), regions_.end(),
                       [](const Region &region) { return !region.readOnly || region.unchanged(); });
}

bool GuardedBuffers::unchanged(const void *data) const {
    for (const Region &region : regions_) {
        if (region.buffer.data() == data) return region.unchanged();
    }
    // A pointer this object did not hand out counts as changed.
    return false;
}

std::vector<uint8_t> GuardedBuffers::outputs() const {
    std::vector<uint8_t> bytes;
    for (const Region &region : regions_) {
        if (region.readOnly) continue;
        const auto now = region.buffer.bytes();
        bytes.insert(bytes.end(), now.begin(), now.end());
    }
    return bytes;
}

// Walks the regions as outputs() does, so the two results have the same length and compare byte
// for byte.
std::vector<uint8_t> GuardedBuffers::initialOutputs() const {
    std::vector<uint8_t> bytes;
    for (const Region &region : regions_) {
        if (!region.readOnly)
            bytes.insert(bytes.end(), region.initial.begin(), region.initial.end());
    }
    return bytes;
}

}  // namespace scope::test
