#pragma once
// A caller buffer of exactly the size a call is documented to use, between
// two canary zones. The buffers live for one call: at the end of it the
// destructor aborts if a canary byte changed;
// under AddressSanitizer the zones are poisoned too, so that a read past the
// end is reported where it happens, not only a write.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/support/fuzz_input.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCOPE_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SCOPE_FUZZ_ASAN 1
#endif
#ifdef SCOPE_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "fuzz/support/fuzz_input.h"

namespace scope::fuzz {

inline constexpr std::size_t kCanaryBytes = 64;
inline constexpr uint8_t kCanary = 0xA5;

[[noreturn]] inline void fail(const char *what, const char *detail) {
    std::fprintf(stderr, "fuzz finding: %s (%s)\n", what, detail);
    std::fflush(stderr);
    std::abort();
}

template <class T>
class GuardedBuffer {
public:
    // `name` names the call and argument in a report, e.g. "dsoReadFlash buffer".
    GuardedBuffer(std::size_t count, const char *name)
        : count_(count), name_(name), storage_(kCanaryBytes * 2 + count * sizeof(T), kCanary) {
        std::memset(storage_.data() + kCanaryBytes, 0, count * sizeof(T));
        poison(true);
    }
    ~GuardedBuffer() {
        check();
        poison(false);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    T *data() { return reinterpret_cast<T *>(storage_.data() + kCanaryBytes); }
    std::size_t size() const { return count_; }
    std::span<T> span() { return {data(), count_}; }

    // The buffer's bytes, to compare its contents before and after a call.
    std::vector<uint8_t> bytes() const {
        const uint8_t *begin = storage_.data() + kCanaryBytes;
        return {begin, begin + count_ * sizeof(T)};
    }

    void check() {
        poison(false);
        for (std::size_t i = 0; i < kCanaryBytes; ++i) {
            if (storage_[i] != kCanary) fail("write before the buffer", name_);
            if (storage_[storage_.size() - 1 - i] != kCanary) fail("write past the buffer", name_);
        }
        poison(true);
    }

private:
    void poison([[maybe_unused]] bool on) {
#ifdef SCOPE_FUZZ_ASAN
        uint8_t *front = storage_.data();
        uint8_t *back = storage_.data() + kCanaryBytes + count_ * sizeof(T);
        if (on) {
            ASAN_POISON_MEMORY_REGION(front, kCanaryBytes);
            ASAN_POISON_MEMORY_REGION(back, kCanaryBytes);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(front, kCanaryBytes);
            ASAN_UNPOISON_MEMORY_REGION(back, kCanaryBytes);
        }
#endif
    }

    std::size_t count_;
    const char *name_;
    std::vector<uint8_t> storage_;
};

// Sample content for a buffer of 16-bit words: what the input asks for, from
// flat lines and ramps to edges of the 16-bit range.
inline void fillSamples(FuzzInput &in, std::span<uint16_t> words) {
    const auto kind = in.below(6);
    const uint16_t value = in.word();
    SplitMix random(in.u32());
    for (std::size_t i = 0; i < words.size(); ++i) {
        switch (kind) {
        case 0: words[i] = value; break;
        case 1: words[i] = static_cast<uint16_t>((i * (value | 1u)) & 0xFF); break;
        case 2: words[i] = random.byte(); break;
        case 3: words[i] = static_cast<uint16_t>(random.next()); break;
        case 4: words[i] = (i / ((value & 0x3FFu) + 1u)) % 2 ? 200 : 50; break;
        default: words[i] = 0; break;
        }
    }
}

// Now and then a null pointer instead of the buffer.
template <class T>
T *orNull(FuzzInput &input, GuardedBuffer<T> &buffer) {
    return input.below(16) == 0 ? nullptr : buffer.data();
}

}  // namespace scope::fuzz
