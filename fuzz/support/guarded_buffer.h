#pragma once
// A caller buffer of exactly the size a call is documented to use, in the
// kit's guarded buffer. The buffers live for one call: at the end of it the
// destructor aborts if a guard zone changed (under AddressSanitizer a read
// past an end is reported where it happens).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "tests/kit/guarded_buffer.h"

namespace scope::fuzz {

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
        : count_(count), name_(name), buffer_(count * sizeof(T)) {}
    ~GuardedBuffer() {
        if (const char *what = buffer_.breach()) fail(what, name_);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    T *data() { return reinterpret_cast<T *>(buffer_.data()); }
    std::size_t size() const { return count_; }
    std::span<T> span() { return {data(), count_}; }
    // The buffer's bytes, to compare its contents before and after a call.
    std::vector<uint8_t> bytes() const { return buffer_.bytes(); }

private:
    std::size_t count_;
    const char *name_;
    test::GuardedBuffer buffer_;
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
